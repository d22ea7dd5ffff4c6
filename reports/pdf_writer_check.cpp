#include "reports/pdf_writer_check.h"

#include "reports/pdf_document.h"

QByteArray write_check_pdf()
{
    const PdfDocument pdf(HPDF_New(nullptr, nullptr));
    if (!pdf)
        throw PdfWriterError(QStringLiteral("libharu cannot create a document"));
    HPDF_Page page = HPDF_AddPage(pdf.get());
    HPDF_Font font = HPDF_GetFont(pdf.get(), "Helvetica", "WinAnsiEncoding");
    if (!page || !font || HPDF_Page_SetFontAndSize(page, font, 12) != HPDF_OK)
        throw PdfWriterError(QStringLiteral("libharu cannot use the Helvetica font"));
    QString failure;
    const QByteArray bytes = document_bytes(pdf.get(), HaruErrors(), failure);
    if (!failure.isEmpty() || bytes.isEmpty())
        throw PdfWriterError(QStringLiteral("libharu cannot write a document"));
    return bytes;
}
