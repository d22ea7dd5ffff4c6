#include "grading/self_check.h"

#include "grading/c_handles.h"

#include <hpdf.h>
#include <poppler-qt5.h>

#include <memory>

namespace {

// A deflated archive holding word/document.xml with one paragraph "ok".
const unsigned char TINY_DOCX[] = {
    0x50, 0x4b, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00, 0x08, 0x00, 0x52, 0xab, 0x94, 0x5d, 0xa4, 0x22, 0xfb, 0xf5, 0x6f,
    0x00, 0x00, 0x00, 0x94, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x77, 0x6f, 0x72, 0x64, 0x2f, 0x64, 0x6f, 0x63,
    0x75, 0x6d, 0x65, 0x6e, 0x74, 0x2e, 0x78, 0x6d, 0x6c, 0x45, 0xce, 0x31, 0x0e, 0xc2, 0x30, 0x0c, 0x05, 0xd0, 0xab,
    0xa0, 0x1e, 0x00, 0x57, 0x0c, 0x0c, 0x51, 0xc8, 0x5d, 0x42, 0x12, 0xda, 0x8a, 0x3a, 0xb6, 0x1c, 0xa3, 0xc0, 0xed,
    0xa9, 0xdb, 0xa1, 0xcb, 0xfb, 0xb2, 0xfe, 0x1f, 0xec, 0xbb, 0xcb, 0x94, 0x3e, 0x58, 0xaa, 0x5e, 0xbe, 0xb8, 0xd6,
    0xe6, 0xfa, 0x63, 0x98, 0x55, 0xd9, 0x01, 0xb4, 0x34, 0x17, 0x8c, 0xed, 0x4a, 0x5c, 0xea, 0xd6, 0xbd, 0x48, 0x30,
    0xea, 0x76, 0xca, 0x04, 0x9d, 0x24, 0xb3, 0x50, 0x2a, 0xad, 0x2d, 0x75, 0xc2, 0x15, 0x6e, 0xe3, 0x78, 0x07, 0x8c,
    0x4b, 0x1d, 0x82, 0xef, 0xee, 0x49, 0xf9, 0x67, 0xc9, 0x86, 0x18, 0x1a, 0xe8, 0xed, 0xc1, 0xd2, 0x94, 0x5d, 0xde,
    0x3d, 0xb6, 0x70, 0xfe, 0x11, 0xfe, 0x50, 0x4b, 0x01, 0x02, 0x14, 0x03, 0x14, 0x00, 0x00, 0x00, 0x08, 0x00, 0x52,
    0xab, 0x94, 0x5d, 0xa4, 0x22, 0xfb, 0xf5, 0x6f, 0x00, 0x00, 0x00, 0x94, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x77, 0x6f, 0x72, 0x64, 0x2f,
    0x64, 0x6f, 0x63, 0x75, 0x6d, 0x65, 0x6e, 0x74, 0x2e, 0x78, 0x6d, 0x6c, 0x50, 0x4b, 0x05, 0x06, 0x00, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x01, 0x00, 0x3f, 0x00, 0x00, 0x00, 0x9e, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// A one-page PDF that says "ok" in Helvetica.
const char TINY_PDF[] =
    "%PDF-1.4\n"
    "1 0 obj\n"
    "<< /Type /Catalog /Pages 2 0 R >>\n"
    "endobj\n"
    "2 0 obj\n"
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>\n"
    "endobj\n"
    "3 0 obj\n"
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>\n"
    "endobj\n"
    "4 0 obj\n"
    "<< /Length 32 >>\n"
    "stream\n"
    "BT /F1 12 Tf 20 40 Td (ok) Tj ET\n"
    "endstream\n"
    "endobj\n"
    "5 0 obj\n"
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\n"
    "endobj\n"
    "xref\n"
    "0 6\n"
    "0000000000 65535 f \n"
    "0000000009 00000 n \n"
    "0000000058 00000 n \n"
    "0000000115 00000 n \n"
    "0000000241 00000 n \n"
    "0000000323 00000 n \n"
    "trailer\n"
    "<< /Size 6 /Root 1 0 R >>\n"
    "startxref\n"
    "393\n"
    "%%EOF\n";

struct PdfFree {
    void operator()(HPDF_Doc_Rec* d) const { HPDF_Free(d); }
};

QString check_docx()
{
    ZipError error;
    ZipSource source(zip_source_buffer_create(TINY_DOCX, sizeof TINY_DOCX, 0, &error.error));
    if (!source)
        return QStringLiteral("libzip cannot read from memory: %1")
            .arg(QString::fromUtf8(zip_error_strerror(&error.error)));
    ZipArchive archive(zip_open_from_source(source.get(), ZIP_RDONLY, &error.error));
    if (!archive)
        return QStringLiteral("libzip cannot open an archive: %1")
            .arg(QString::fromUtf8(zip_error_strerror(&error.error)));
    source.release();  // the archive owns it now
    ZipFile member(zip_fopen(archive.get(), "word/document.xml", 0));
    if (!member)
        return QStringLiteral("libzip cannot open an archive member");
    char buffer[512];
    const zip_int64_t n = zip_fread(member.get(), buffer, sizeof buffer);
    if (n <= 0)
        return QStringLiteral("libzip cannot inflate an archive member");

    Parser parser(XML_ParserCreateNS(nullptr, ' '));
    if (!parser)
        return QStringLiteral("libexpat cannot create a parser");
    if (XML_Parse(parser.get(), buffer, static_cast<int>(n), XML_TRUE) != XML_STATUS_OK)
        return QStringLiteral("libexpat cannot parse XML: %1")
            .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser.get()))));
    return QString();
}

QString check_pdf_reading()
{
    const std::unique_ptr<Poppler::Document> document(
        Poppler::Document::loadFromData(QByteArray::fromRawData(TINY_PDF, sizeof TINY_PDF - 1)));
    if (!document || document->isLocked() || document->numPages() != 1)
        return QStringLiteral("poppler cannot load a PDF");
    const std::unique_ptr<Poppler::Page> page(document->page(0));
    if (!page || !page->text(QRectF()).contains(QLatin1String("ok")))
        return QStringLiteral("poppler cannot extract the text of a PDF");
    return QString();
}

QString check_pdf_writing()
{
    std::unique_ptr<HPDF_Doc_Rec, PdfFree> pdf(HPDF_New(nullptr, nullptr));
    if (!pdf)
        return QStringLiteral("libharu cannot create a document");
    HPDF_Page page = HPDF_AddPage(pdf.get());
    HPDF_Font font = HPDF_GetFont(pdf.get(), "Helvetica", "WinAnsiEncoding");
    if (!page || !font || HPDF_Page_SetFontAndSize(page, font, 12) != HPDF_OK)
        return QStringLiteral("libharu cannot use the Helvetica font");
    if (HPDF_SaveToStream(pdf.get()) != HPDF_OK || HPDF_GetStreamSize(pdf.get()) == 0)
        return QStringLiteral("libharu cannot write a document");
    return QString();
}

}  // namespace

QString check_facilities()
{
    for (const auto check : {check_docx, check_pdf_reading, check_pdf_writing}) {
        const QString reason = check();
        if (!reason.isEmpty())
            return reason;
    }
    return QString();
}

QString facility_packages()
{
    return QStringLiteral("libzip4 libexpat1 libpoppler-qt5-1 libhpdf-2.3.0");
}
