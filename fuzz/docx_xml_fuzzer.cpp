// libFuzzer target: the bytes are word/document.xml, packed uncompressed into a DOCX with a fixed
// styles part, so that mutations reach the XML handlers instead of breaking the deflate stream.
#include "grading/assignment_grader.h"
#include "grading/docx_reader.h"

#include <QByteArray>
#include <QStringList>

#include <zlib.h>

#include <cstdint>
#include <cstdlib>

namespace {

const QByteArray STYLES = "<?xml version=\"1.0\"?><w:styles xmlns:w=\"http://schemas.openxmlformats.org/"
                          "wordprocessingml/2006/main\"><w:style w:type=\"paragraph\" w:default=\"1\" "
                          "w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style><w:style w:type=\"paragraph\" "
                          "w:styleId=\"ListBullet\"><w:name w:val=\"List Bullet\"/></w:style></w:styles>";

void put16(QByteArray& out, unsigned v)
{
    out.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
}
void put32(QByteArray& out, unsigned long v)
{
    put16(out, unsigned(v & 0xffff));
    put16(out, unsigned((v >> 16) & 0xffff));
}

// A zip of stored members, written by hand: local headers, then the central directory.
QByteArray stored_zip(const QVector<QPair<QByteArray, QByteArray>>& members)
{
    QByteArray zip;
    QByteArray directory;
    for (const auto& [name, data] : members) {
        const unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()));
        const unsigned long offset = static_cast<unsigned long>(zip.size());
        put32(zip, 0x04034b50);
        put16(zip, 20);
        put16(zip, 0);
        put16(zip, 0);  // stored
        put32(zip, 0);  // time and date
        put32(zip, crc);
        put32(zip, static_cast<unsigned long>(data.size()));
        put32(zip, static_cast<unsigned long>(data.size()));
        put16(zip, unsigned(name.size()));
        put16(zip, 0);
        zip += name + data;
        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, static_cast<unsigned long>(data.size()));
        put32(directory, static_cast<unsigned long>(data.size()));
        put16(directory, unsigned(name.size()));
        put32(directory, 0);  // extra and comment lengths
        put32(directory, 0);  // disk, internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, offset);
        directory += name;
    }
    const unsigned long directory_offset = static_cast<unsigned long>(zip.size());
    zip += directory;
    put32(zip, 0x06054b50);
    put32(zip, 0);
    put16(zip, unsigned(members.size()));
    put16(zip, unsigned(members.size()));
    put32(zip, static_cast<unsigned long>(directory.size()));
    put32(zip, directory_offset);
    put16(zip, 0);
    return zip;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const MarkingScheme scheme = [] {
        MarkingScheme s;
        s.content.keywords = QStringList{QStringLiteral("economy"), QStringLiteral("list")};
        return s;
    }();
    const QByteArray document(reinterpret_cast<const char*>(data), int(size));
    const QByteArray docx = stored_zip({{"word/styles.xml", STYLES}, {"word/document.xml", document}});
    DocxReader reader = DocxReader::from_bytes(docx);
    const GradingResult result = mark_docx(reader, scheme);
    if (result.grade < 0 || result.grade > 100 || result.breakdown.isEmpty())
        std::abort();
    return 0;
}
