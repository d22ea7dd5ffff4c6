#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What a file held when it was read: the SHA-256 of its bytes and their number. Unknown (empty)
// when the file could not be read through, or was not a regular file.
struct FileDigest {
    QByteArray sha256;  // 32 bytes; empty: unknown
    qint64 size = -1;

    bool known() const { return sha256.size() == 32 && size >= 0; }
    // The hexadecimal digest, lower case; empty when unknown.
    QString hex() const;
    static FileDigest from_hex(const QString& hex, qint64 size);
};

inline bool operator==(const FileDigest& a, const FileDigest& b)
{
    return a.known() && b.known() && a.sha256 == b.sha256 && a.size == b.size;
}
inline bool operator!=(const FileDigest& a, const FileDigest& b)
{
    return !(a == b);
}

// Reads `path` through and digests it. The file is opened without blocking and only a regular file
// is read (a FIFO named like a submission would otherwise block for ever); anything else, or a read
// that fails, gives an unknown digest.
FileDigest digest_file(const QString& path);
