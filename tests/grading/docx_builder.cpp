#include "docx_builder.h"

#include "pdf_builder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <zip.h>

#include <algorithm>
#include <memory>

namespace {

struct ZipDiscard {
    void operator()(zip_t* z) const { zip_discard(z); }
};

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

}  // namespace

const char* const DocxBuilder::W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

QByteArray DocxBuilder::document(const QString& body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                          "<w:document xmlns:w=\"%1\" "
                          "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                          "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
                          "xmlns:v=\"urn:schemas-microsoft-com:vml\">"
                          "<w:body>%2</w:body></w:document>")
        .arg(QLatin1String(W_NS), body)
        .toUtf8();
}

QByteArray DocxBuilder::styles(const QString& styles)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                          "<w:styles xmlns:w=\"%1\">%2</w:styles>")
        .arg(QLatin1String(W_NS), styles)
        .toUtf8();
}

QString DocxBuilder::paragraph_style(const QString& id, const QString& name, bool is_default)
{
    return QStringLiteral("<w:style w:type=\"paragraph\"%1 w:styleId=\"%2\"><w:name w:val=\"%3\"/></w:style>")
        .arg(is_default ? QStringLiteral(" w:default=\"1\"") : QString(), escaped(id), escaped(name));
}

QString DocxBuilder::run(const QString& text, const QString& font, int half_points)
{
    QString props;
    if (!font.isEmpty())
        props += QStringLiteral("<w:rFonts w:ascii=\"%1\" w:hAnsi=\"%1\"/>").arg(escaped(font));
    if (half_points > 0)
        props += QStringLiteral("<w:sz w:val=\"%1\"/>").arg(half_points);
    if (!props.isEmpty())
        props = QStringLiteral("<w:rPr>%1</w:rPr>").arg(props);
    return QStringLiteral("<w:r>%1<w:t xml:space=\"preserve\">%2</w:t></w:r>").arg(props, escaped(text));
}

QString DocxBuilder::paragraph(const QString& content, const QString& style_id, int line)
{
    QString props;
    if (!style_id.isEmpty())
        props += QStringLiteral("<w:pStyle w:val=\"%1\"/>").arg(escaped(style_id));
    if (line > 0)
        props += QStringLiteral("<w:spacing w:line=\"%1\" w:lineRule=\"auto\"/>").arg(line);
    if (!props.isEmpty())
        props = QStringLiteral("<w:pPr>%1</w:pPr>").arg(props);
    return QStringLiteral("<w:p>%1%2</w:p>").arg(props, content);
}

QByteArray DocxBuilder::relationships(const QVector<QStringList>& relationships)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
                                 "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    for (int i = 0; i < relationships.size(); ++i) {
        const QStringList& r = relationships.at(i);
        xml +=
            QStringLiteral("<Relationship Id=\"rId%1\" Type=\"%2\" Target=\"%3\"%4/>")
                .arg(i + 1)
                .arg(escaped(r.value(0)), escaped(r.value(1)),
                     r.value(2) == QLatin1String("External") ? QStringLiteral(" TargetMode=\"External\"") : QString());
    }
    return (xml + QStringLiteral("</Relationships>")).toUtf8();
}

QString DocxBuilder::words(int n, const QString& word)
{
    QString text;
    text.reserve(n * (word.size() + 1));
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        text += word;
    }
    return text;
}

DocxBuilder& DocxBuilder::add(const QString& name, const QByteArray& content, bool compress)
{
    for (Part& part : parts_) {
        if (part.name == name) {
            part.content = content;
            part.compress = compress;
            return *this;
        }
    }
    parts_.append({name, content, compress});
    return *this;
}

bool DocxBuilder::write(const QString& path) const
{
    int error = 0;
    std::unique_ptr<zip_t, ZipDiscard> zip(
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!zip) {
        qWarning("cannot create %s (libzip error %d)", qPrintable(path), error);
        return false;
    }
    for (const Part& part : parts_) {
        zip_source_t* source =
            zip_source_buffer(zip.get(), part.content.constData(), zip_uint64_t(part.content.size()), 0);
        const zip_int64_t index =
            source ? zip_file_add(zip.get(), part.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            zip_source_free(source);
            qWarning("cannot add %s: %s", qPrintable(part.name), zip_strerror(zip.get()));
            return false;
        }
        zip_set_file_compression(zip.get(), zip_uint64_t(index), part.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    if (zip_close(zip.get()) != 0) {
        qWarning("cannot write %s: %s", qPrintable(path), zip_strerror(zip.get()));
        return false;
    }
    zip.release();  // closed
    return true;
}

QByteArray DocxBuilder::bytes() const
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("built.docx"));
    if (!write(path))
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QByteArray build_pdf(const QStringList& pages)
{
    // Objects: 1 catalog, 2 page tree, 3 font, then a page and its content stream per page.
    QVector<QByteArray> objects;
    objects.append("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    for (int i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    objects.append("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>");
    objects.append("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < pages.size(); ++i) {
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                       QByteArray::number(5 + 2 * i) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        QByteArray content = "BT /F1 10 Tf 12 TL 40 760 Td\n";
        for (const QString& line : pages.at(i).split(QLatin1Char('\n'))) {
            QByteArray text = line.toLatin1();
            text.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
            content += "(" + text + ") Tj T*\n";
        }
        content += "ET";
        objects.append(stream("", content));
    }
    return pdf_of(objects);
}

namespace {

void put16(QByteArray& bytes, int at, quint16 value)
{
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
}

void put32(QByteArray& bytes, int at, quint32 value)
{
    put16(bytes, at, quint16(value & 0xFFFF));
    put16(bytes, at + 2, quint16(value >> 16));
}

constexpr int SECTOR = 512;
constexpr quint32 FREE_SECTOR = 0xFFFFFFFF;
constexpr quint32 END_OF_CHAIN = 0xFFFFFFFE;
constexpr quint32 FAT_SECTOR = 0xFFFFFFFD;

}  // namespace

int compound_file_fat_entry(int sector)
{
    return SECTOR + 4 * sector;  // the FAT is sector 0, right after the header
}

QByteArray build_compound_file(const QStringList& streams)
{
    const int entries = 1 + int(streams.size());
    const int directory_sectors = (entries + 3) / 4;
    QByteArray bytes(SECTOR * (2 + directory_sectors), '\0');
    const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    bytes.replace(0, 8, signature, 8);
    put16(bytes, 24, 0x003E);  // minor version
    put16(bytes, 26, 3);       // major version: 512-byte sectors
    put16(bytes, 28, 0xFFFE);  // byte order
    put16(bytes, 30, 9);       // sector shift
    put16(bytes, 32, 6);       // mini sector shift
    put32(bytes, 44, 1);       // FAT sectors
    put32(bytes, 48, 1);       // first directory sector
    put32(bytes, 56, 4096);    // mini stream cutoff
    put32(bytes, 60, END_OF_CHAIN);
    put32(bytes, 68, END_OF_CHAIN);
    put32(bytes, 76, 0);  // the header's list of FAT sectors: sector 0, then none
    for (int i = 1; i < 109; ++i)
        put32(bytes, 76 + 4 * i, FREE_SECTOR);

    for (int i = 0; i < SECTOR / 4; ++i)
        put32(bytes, compound_file_fat_entry(i), FREE_SECTOR);
    put32(bytes, compound_file_fat_entry(0), FAT_SECTOR);
    for (int i = 1; i <= directory_sectors; ++i)
        put32(bytes, compound_file_fat_entry(i), i == directory_sectors ? END_OF_CHAIN : quint32(i + 1));

    QStringList names{QStringLiteral("Root Entry")};
    names += streams;
    for (int i = 0; i < names.size(); ++i) {
        const int at = 2 * SECTOR + 128 * i;
        const QString& name = names.at(i);
        for (int k = 0; k < name.size() && k < 31; ++k)
            put16(bytes, at + 2 * k, name.at(k).unicode());
        put16(bytes, at + 64, quint16((std::min(int(name.size()), 31) + 1) * 2));
        bytes[at + 66] = char(i == 0 ? 5 : 2);  // root storage, or stream
        bytes[at + 67] = 1;                     // black
        put32(bytes, at + 68, FREE_SECTOR);     // no siblings
        put32(bytes, at + 72, FREE_SECTOR);
        put32(bytes, at + 76, i == 0 && names.size() > 1 ? 1 : FREE_SECTOR);
        put32(bytes, at + 116, END_OF_CHAIN);  // empty: no sectors
    }
    return bytes;
}
