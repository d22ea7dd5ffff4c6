#include "floor.h"

#include "grading/xml_handles.h"
#include "io/zip_handles.h"

#include <QFile>
#include <QRectF>

#include <libxml/parser.h>
#include <poppler-qt5.h>
#include <zip.h>

#include <memory>

namespace {

long long scan_part(zip_t* zip, const char* name)
{
    ZipFile file(zip_fopen(zip, name, 0));
    if (!file)
        return -1;
    static thread_local char buffer[64 * 1024];
    long long tags = 0;
    zip_int64_t n;
    while ((n = zip_fread(file.get(), buffer, sizeof buffer)) > 0) {
        for (zip_int64_t i = 0; i < n; ++i)
            tags += buffer[i] == '<';
    }
    return n < 0 ? -1 : tags;
}

long long parse_part(zip_t* zip, const char* name)
{
    ZipFile file(zip_fopen(zip, name, 0));
    if (!file)
        return -1;
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.serror = [](void*, xmlErrorPtr) {};
    XmlParser parser(xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, name));
    if (!parser)
        return -1;
    static thread_local char buffer[64 * 1024];
    long long total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
        if (n < 0 || xmlParseChunk(parser.get(), buffer, int(n), n == 0) != 0)
            return -1;
        total += n;
        if (n == 0)
            return total;
    }
}

}  // namespace

long long parser_only_docx(const QString& path)
{
    int error = 0;
    ZipArchive zip(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error));
    if (!zip)
        return -1;
    const long long document = parse_part(zip.get(), "word/document.xml");
    const long long styles = parse_part(zip.get(), "word/styles.xml");
    return document < 0 || styles < 0 ? -1 : document + styles;
}

long long floor_docx(const QString& path)
{
    int error = 0;
    ZipArchive zip(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error));
    if (!zip)
        return -1;
    const long long document = scan_part(zip.get(), "word/document.xml");
    const long long styles = scan_part(zip.get(), "word/styles.xml");
    return document < 0 ? -1 : document + std::max(0LL, styles);
}

long long floor_pdf(const QString& path)
{
    const std::unique_ptr<Poppler::Document> document(Poppler::Document::load(path));
    if (!document || document->isLocked())
        return -1;
    long long characters = 0;
    for (int i = 0; i < document->numPages(); ++i) {
        const std::unique_ptr<Poppler::Page> page(document->page(i));
        if (page)
            characters += page->text(QRectF()).size();
    }
    return characters;
}

long long floor_file(const QString& path)
{
    if (path.endsWith(QLatin1String(".docx"), Qt::CaseInsensitive))
        return floor_docx(path);
    if (path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        return floor_pdf(path);
    return 0;
}
