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
    if (HPDF_SaveToStream(pdf.get()) != HPDF_OK)
        throw PdfWriterError(QStringLiteral("libharu cannot write a document"));
    const HPDF_UINT32 size = HPDF_GetStreamSize(pdf.get());
    QByteArray bytes(static_cast<int>(size), Qt::Uninitialized);
    HPDF_UINT32 read = size;
    const HPDF_STATUS status = HPDF_ReadFromStream(pdf.get(), reinterpret_cast<HPDF_BYTE*>(bytes.data()), &read);
    if (size == 0 || (status != HPDF_OK && status != HPDF_STREAM_EOF) || read != size)
        throw PdfWriterError(QStringLiteral("libharu cannot write a document"));
    return bytes;
}
