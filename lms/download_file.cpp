#include "lms/download_file.h"

#include "io/file_descriptor.h"
#include "lms/lms_error.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

QString quoted(const QString& s)
{
    return QStringLiteral("\u201C") + s + QStringLiteral("\u201D");
}

QString capitalised(const QString& what)
{
    return QStringLiteral("The ") + what + QLatin1Char(' ');
}

QString system_reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString size_text(qint64 bytes)
{
    constexpr qint64 MIB = 1024 * 1024;
    if (bytes >= 1024 * MIB)
        return QString::number(double(bytes) / double(1024 * MIB), 'f', 1) + QStringLiteral(" GiB");
    return QString::number(double(bytes) / double(MIB), 'f', 1) + QStringLiteral(" MiB");
}

// The problem with a file of this kind and size, or empty.
QString kind_problem(const QString& path, const QString& what, const struct stat& info)
{
    const QString named = capitalised(what) + quoted(path);
    if (S_ISDIR(info.st_mode))
        return named + QStringLiteral(" is a folder, not a file.");
    if (!S_ISREG(info.st_mode))
        return named + QStringLiteral(" is not a regular file (a pipe, a device or a socket).");
    if (info.st_size > DOWNLOAD_FILE_CAP)
        return named + QStringLiteral(" is ") + size_text(info.st_size) + QStringLiteral("; a ") + what +
               QStringLiteral(" is never near that big (at most ") +
               QString::number(DOWNLOAD_FILE_CAP / (1024 * 1024)) + QStringLiteral(" MiB is read).");
    return QString();
}

}  // namespace

QString download_file_problem(const QString& path, const QString& what)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return capitalised(what) + quoted(path) + QStringLiteral(" does not exist.");
        return QStringLiteral("Cannot read the ") + what + QLatin1Char(' ') + quoted(path) + QStringLiteral(" (") +
               system_reason(errno) + QStringLiteral(").");
    }
    return kind_problem(path, what, info);
}

QByteArray read_download_file(const QString& path, const QString& what)
{
    const auto cannot_read = [&](int error) {
        return LmsError(QStringLiteral("Cannot read the ") + what + QLatin1Char(' ') + path + QStringLiteral(" (") +
                        system_reason(error) + QLatin1Char(')'));
    };
    // O_NONBLOCK: opening a FIFO returns at once, and fstat then tells what was opened.
    FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw LmsError(capitalised(what) + quoted(path) + QStringLiteral(" does not exist."));
        throw cannot_read(errno);
    }
    struct stat info;
    if (::fstat(fd.get(), &info) != 0)
        throw cannot_read(errno);
    const QString problem = kind_problem(path, what, info);
    if (!problem.isEmpty())
        throw LmsError(problem);
    // Read to the cap and one byte over: a file that grows meanwhile is still refused.
    QByteArray bytes;
    bytes.resize(int(std::min<qint64>(info.st_size, DOWNLOAD_FILE_CAP)) + 1);
    qint64 total = 0;
    for (;;) {
        if (total == bytes.size()) {
            if (total > DOWNLOAD_FILE_CAP)
                throw LmsError(capitalised(what) + quoted(path) + QStringLiteral(" grew past ") +
                               QString::number(DOWNLOAD_FILE_CAP / (1024 * 1024)) +
                               QStringLiteral(" MiB while it was read."));
            bytes.resize(int(std::min<qint64>(total * 2, DOWNLOAD_FILE_CAP + 1)));
        }
        const ssize_t got = ::read(fd.get(), bytes.data() + total, size_t(bytes.size() - total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw cannot_read(errno);
        }
        if (got == 0)
            break;
        total += got;
    }
    bytes.truncate(int(total));
    return bytes;
}
