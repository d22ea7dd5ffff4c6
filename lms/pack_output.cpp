#include "lms/pack_output.h"

#include "io/zip_handles.h"
#include "lms/lms_error.h"
#include "reports/file_output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <zip.h>

#include <cstdio>

PackOutput::PackOutput(const QString& folder)
    : folder_(folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        throw LmsError(QStringLiteral("The folder %1 does not exist").arg(folder));
    if (!info.isWritable())
        throw LmsError(QStringLiteral("The folder %1 cannot be written to").arg(folder));
}

PackOutput::~PackOutput() = default;  // staged files not put in place are removed

QString PackOutput::path(const QString& name) const
{
    return QDir(folder_).filePath(name);
}

void PackOutput::add_file(const QString& name, const QByteArray& bytes)
{
    auto staging = std::make_unique<QTemporaryFile>(path(QStringLiteral(".") + name + QStringLiteral(".XXXXXX")));
    if (!staging->open())
        throw LmsError(QStringLiteral("Cannot write %1 (%2)").arg(path(name), staging->errorString()));
    // Written through the descriptor: a buffered write cut short by a full disk can pass unnoticed.
    const QString reason = write_all(staging->handle(), bytes);
    if (!reason.isEmpty())
        throw LmsError(QStringLiteral("Cannot write %1 (%2)").arg(path(name), reason));
    staging->close();
    QFile::setPermissions(staging->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                   QFileDevice::ReadGroup | QFileDevice::ReadOther);
    files_.emplace_back(name, std::move(staging));
}

void PackOutput::add_zip(const QString& name, const std::vector<ZipMember>& members)
{
    if (members.empty())
        throw LmsError(QStringLiteral("There are no receipts to put in %1").arg(name));
    for (const ZipMember& m : members) {
        QFile probe(m.file_path);
        if (!probe.open(QIODevice::ReadOnly))
            throw LmsError(QStringLiteral("Cannot read the receipt %1 (%2)").arg(m.file_path, probe.errorString()));
    }
    auto staging = std::make_unique<QTemporaryFile>(path(QStringLiteral(".") + name + QStringLiteral(".XXXXXX")));
    if (!staging->open())
        throw LmsError(QStringLiteral("Cannot write %1 (%2)").arg(path(name), staging->errorString()));
    staging->close();
    const QString staged = staging->fileName();

    int error_code = 0;
    ZipArchive zip(zip_open(QFile::encodeName(staged).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error_code));
    if (!zip)
        throw LmsError(
            QStringLiteral("Cannot write %1 (libzip error %2)").arg(path(name), QString::number(error_code)));
    const auto fail = [&](const QString& what) {
        return LmsError(QStringLiteral("Cannot write %1: %2 (%3)")
                            .arg(path(name), what, QString::fromUtf8(zip_strerror(zip.get()))));
    };
    for (const ZipMember& m : members) {
        ZipSource source(zip_source_file(zip.get(), QFile::encodeName(m.file_path).constData(), 0, -1));
        if (!source)
            throw fail(m.file_path);
        const zip_int64_t index = zip_file_add(zip.get(), m.name.toUtf8().constData(), source.get(), ZIP_FL_ENC_UTF_8);
        if (index < 0)
            throw fail(m.name);
        source.release();  // the archive owns it now
    }
    // zip_close writes the archive (to a file of its own, renamed over `staged`); on failure the
    // handle stays open and is discarded by its owner.
    if (zip_close(zip.get()) != 0)
        throw fail(QStringLiteral("the archive"));
    zip.release();
    // Staged privately (0600); the pack is for uploading, so it gets the usual mode of a new file.
    QFile::setPermissions(staged, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                      QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    zips_.emplace_back(name, std::move(staging));
}

QStringList PackOutput::commit()
{
    QStringList written;
    // Single files first, the zips last; each rename puts one in place whole.
    for (auto* staged : {&files_, &zips_}) {
        for (auto& [name, staging] : *staged) {
            const QString target = path(name);
            if (std::rename(QFile::encodeName(staging->fileName()).constData(),
                            QFile::encodeName(target).constData()) != 0) {
                for (const QString& done : written)
                    QFile::remove(done);
                throw LmsError(QStringLiteral("Cannot put %1 in place").arg(target));
            }
            staging->setAutoRemove(false);
            written.append(target);
        }
    }
    files_.clear();
    zips_.clear();
    return written;
}
