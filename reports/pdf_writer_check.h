#pragma once

#include "base/failure.h"

#include <QByteArray>

// The PDF writer failed at one step; the text names it.
class PdfWriterError : public Failure
{
public:
    using Failure::Failure;
};

// A one-page document in Helvetica written by the receipts' PDF writer, for the start-up check
// that libharu works. Throws PdfWriterError: "libharu cannot create a document", "libharu cannot
// use the Helvetica font" or "libharu cannot write a document".
QByteArray write_check_pdf();
