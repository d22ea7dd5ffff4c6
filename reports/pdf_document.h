#pragma once

#include <hpdf.h>

#include <memory>

// The one owner of a libharu document inside reports/; libharu stays private to this library.
struct PdfDocumentFree {
    void operator()(HPDF_Doc_Rec* pdf) const { HPDF_Free(pdf); }
};
using PdfDocument = std::unique_ptr<HPDF_Doc_Rec, PdfDocumentFree>;
