#include "reports/file_output.h"

#include "io/file_descriptor.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

QString replace_file(const QString& path, const QByteArray& bytes)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    QByteArray part;
    FileDescriptor file;
    for (int attempt = 0; attempt < 16 && !file; ++attempt) {
        // Short and fixed in length: a final name near the system's limit still has a temporary one.
        part = folder + "/.brinmoor-" + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".part";
        file = FileDescriptor(::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!file && errno != EEXIST)
            return qt_error_string(errno);
    }
    if (!file)
        return QStringLiteral("no free name for a temporary file");
    const auto fail = [&part](int error) {
        ::unlink(part.constData());
        return qt_error_string(error);
    };
    const QString reason = write_all(file.get(), bytes);
    if (!reason.isEmpty()) {
        file.close();
        ::unlink(part.constData());
        return reason;
    }
    // The last word on a write that did not reach the disk can come from close().
    if (!file.close())
        return fail(errno);
    // rename() replaces the target in one step (POSIX).
    if (::rename(part.constData(), QFile::encodeName(path).constData()) != 0)
        return fail(errno);
    return QString();
}

QString write_all(int fd, const QByteArray& bytes)
{
    for (qint64 done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return qt_error_string(n < 0 ? errno : EIO);
        done += n;
    }
    return QString();
}
