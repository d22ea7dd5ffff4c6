#include "zip_fixture.h"

#include "io/zip_handles.h"

#include <QFile>
#include <QSet>
#include <QStringList>

#include <sys/stat.h>
#include <zip.h>

#include <tuple>

ZipFixture& ZipFixture::add(const QString& name, const QByteArray& content)
{
    entries_.append({name, content, Kind::File});
    return *this;
}

ZipFixture& ZipFixture::add_stored(const QString& name, const QByteArray& content)
{
    entries_.append({name, content, Kind::Stored});
    return *this;
}

ZipFixture& ZipFixture::add_folder(const QString& name)
{
    entries_.append({name, QByteArray(), Kind::Folder});
    return *this;
}

ZipFixture& ZipFixture::add_symlink(const QString& name, const QByteArray& target)
{
    entries_.append({name, target, Kind::Symlink});
    return *this;
}

ZipFixture& ZipFixture::add_encrypted(const QString& name, const QByteArray& content)
{
    entries_.append({name, content, Kind::Encrypted});
    return *this;
}

ZipFixture& ZipFixture::add_unflagged(const QString& name, const QByteArray& content)
{
    entries_.append({name, content, Kind::Unflagged});
    return *this;
}

// libzip flags every non-ASCII name as UTF-8; the flag (bit 11 of the general purpose bits) is
// cleared afterwards in the local and the central header of each unflagged entry.
bool ZipFixture::clear_utf8_flags(const QString& path) const
{
    QSet<QByteArray> names;
    for (const Entry& e : entries_) {
        if (e.kind == Kind::Unflagged)
            names.insert(e.name.toUtf8());
    }
    if (names.isEmpty())
        return true;
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = f.readAll();
    const auto u16 = [&](int at) { return int(quint8(bytes[at])) | int(quint8(bytes[at + 1])) << 8; };
    for (const auto& header :
         {std::make_tuple(QByteArray("PK\x03\x04"), 6, 26, 30), std::make_tuple(QByteArray("PK\x01\x02"), 8, 28, 46)}) {
        const QByteArray& signature = std::get<0>(header);
        for (int at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4)) {
            const int length = u16(at + std::get<2>(header));
            if (names.contains(bytes.mid(at + std::get<3>(header), length)))
                bytes[at + std::get<1>(header) + 1] = char(quint8(bytes[at + std::get<1>(header) + 1]) & ~0x08);
        }
    }
    f.seek(0);
    return f.write(bytes) == bytes.size();
}

bool ZipFixture::write(const QString& path) const
{
    int error = 0;
    ZipArchive zip(zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!zip) {
        qWarning("cannot create %s: error %d", qPrintable(path), error);
        return false;
    }
    for (const Entry& e : entries_) {
        const QByteArray name = e.name.toUtf8();
        zip_int64_t index = -1;
        if (e.kind == Kind::Folder) {
            index = zip_dir_add(zip.get(), name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* source =
                zip_source_buffer(zip.get(), e.content.constData(), zip_uint64_t(e.content.size()), 0);
            index =
                source ? zip_file_add(zip.get(), name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
            if (index < 0)
                zip_source_free(source);
        }
        if (index < 0) {
            qWarning("cannot add %s: %s", name.constData(), zip_strerror(zip.get()));
            return false;
        }
        const auto i = zip_uint64_t(index);
        if (e.kind == Kind::Stored)
            zip_set_file_compression(zip.get(), i, ZIP_CM_STORE, 0);
        if (e.kind == Kind::Symlink &&
            zip_file_set_external_attributes(zip.get(), i, 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFLNK | 0777) << 16) != 0)
            return false;
        if (e.kind == Kind::Encrypted && zip_file_set_encryption(zip.get(), i, ZIP_EM_AES_256, "secret") != 0) {
            qWarning("cannot encrypt %s: %s", name.constData(), zip_strerror(zip.get()));
            return false;
        }
    }
    if (zip_close(zip.get()) != 0) {
        qWarning("cannot write %s: %s", qPrintable(path), zip_strerror(zip.get()));
        return false;
    }
    zip.release();  // closed
    return clear_utf8_flags(path);
}

ZipContent read_zip(const QString& path)
{
    ZipContent out;
    int error = 0;
    ZipArchive zip(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error));
    if (!zip)
        return out;
    const zip_int64_t n = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        out.names.append(QString::fromUtf8(zip_get_name(zip.get(), zip_uint64_t(i), 0)));
        QByteArray bytes;
        const ZipFile f(zip_fopen_index(zip.get(), zip_uint64_t(i), 0));
        char buf[4096];
        zip_int64_t got = 0;
        while (f && (got = zip_fread(f.get(), buf, sizeof buf)) > 0)
            bytes.append(buf, int(got));
        out.contents.append(bytes);
    }
    return out;
}
