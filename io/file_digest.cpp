#include "io/file_digest.h"

#include "io/file_descriptor.h"
#include "io/sha256.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

QString FileDigest::hex() const
{
    return known() ? QString::fromLatin1(sha256.toHex()) : QString();
}

FileDigest FileDigest::from_hex(const QString& hex, qint64 size)
{
    FileDigest digest;
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    // fromHex skips what is not a digit: only a digest of exactly 64 digits is taken.
    if (hex.size() != 64 || bytes.size() != 32 || QString::fromLatin1(bytes.toHex()) != hex.toLower() || size < 0)
        return digest;
    digest.sha256 = bytes;
    digest.size = size;
    return digest;
}

FileDigest digest_file(const QString& path)
{
    const FileDescriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file)
        return {};
    struct stat info {
    };
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    Sha256 hash;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    qint64 size = 0;
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return {};
        if (got == 0)
            break;
        hash.add(buffer.constData(), size_t(got));
        size += got;
    }
    FileDigest digest;
    digest.sha256 = hash.result();
    if (digest.sha256.isEmpty())
        return {};
    digest.size = size;
    return digest;
}
