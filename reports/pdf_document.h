#pragma once

#include <hpdf.h>

#include <QByteArray>
#include <QString>

#include <memory>

// The one owner of a libharu document inside reports/; libharu stays private to this library.
struct PdfDocumentFree {
    void operator()(HPDF_Doc_Rec* pdf) const { HPDF_Free(pdf); }
};
using PdfDocument = std::unique_ptr<HPDF_Doc_Rec, PdfDocumentFree>;

// libharu reports an error through its handler and then returns a failure status; it never
// unwinds. The first error is kept, as later ones tend to follow from it.
struct HaruErrors {
    HPDF_STATUS code = HPDF_OK;
    HPDF_STATUS detail = 0;
};

// The error handler for HPDF_New, with a HaruErrors as its user data.
void HPDF_STDCALL record_haru_error(HPDF_STATUS code, HPDF_STATUS detail, void* user_data);

// "PDF writer error 0x1025 (detail 0)".
QString haru_error_text(const HaruErrors& errors);

// Marks the document as this program's (reports/program_files.h).
void mark_as_program_pdf(HPDF_Doc pdf);

// The finished document's bytes. Empty, with `failure` set, when libharu cannot write them all.
QByteArray document_bytes(HPDF_Doc pdf, const HaruErrors& errors, QString& failure);

// A fill or stroke colour.
struct Colour {
    HPDF_REAL r, g, b;
};

constexpr Colour rgb(unsigned hex)
{
    return {((hex >> 16) & 0xFF) / 255.0f, ((hex >> 8) & 0xFF) / 255.0f, (hex & 0xFF) / 255.0f};
}

// The colours the receipt and the class summary share, so they read as one set of documents.
constexpr Colour NAVY = rgb(0x1A237E);
constexpr Colour WHITE = rgb(0xFFFFFF);
constexpr Colour BLACK = rgb(0x000000);
constexpr Colour SLATE = rgb(0x455A64);
