#include "reports/program_files.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// libharu writes the document information uncompressed, near the start; the end is read too
// for writers that place it after the pages.
QByteArray ends_of_pdf(const QString& path)
{
    constexpr qint64 SPAN = 64 * 1024;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = file.read(SPAN);
    if (!bytes.startsWith("%PDF-"))
        return QByteArray();
    if (file.size() > SPAN && file.seek(std::max(SPAN, file.size() - SPAN)))
        bytes += file.read(SPAN);
    return bytes;
}

bool has_producer(const QByteArray& bytes)
{
    return bytes.contains(QByteArrayLiteral("/Producer (") + PROGRAM_PRODUCER + ')');
}

}  // namespace

bool is_program_pdf(const QString& path)
{
    return has_producer(ends_of_pdf(path));
}

bool is_receipt_file(const QString& path)
{
    const QByteArray bytes = ends_of_pdf(path);
    return has_producer(bytes) && bytes.contains(QByteArrayLiteral("/Keywords (") + RECEIPT_KEYWORD + ')');
}

bool would_replace_a_document(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const QString suffix = info.suffix().toLower();
    return (suffix == QLatin1String("pdf") || suffix == QLatin1String("docx")) && !is_program_pdf(path);
}
