#include "lms/pack_output.h"

#include "io/zip_handles.h"
#include "lms/lms_error.h"
#include "reports/file_output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

PackOutput::RenameCall rename_call = nullptr;

int rename_with(const QString& from, const QString& to, unsigned int flags)
{
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    if (rename_call)
        return rename_call(f.constData(), t.constData(), flags);
    return ::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), flags);
}

// A file system (or kernel) that knows only the plain rename answers its flags so.
bool flags_unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

QString system_reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void set_upload_permissions(const QString& path)
{
    // Staged privately (0600); the pack is for uploading, so it gets the usual mode of a new file.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                    QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

// One rename done by a commit, and the rename that takes it back.
struct Undo {
    QString from;
    QString to;
    unsigned int flags = 0;
};

}  // namespace

void PackOutput::set_rename_call(RenameCall call)
{
    rename_call = call;
}

PackOutput::PackOutput(const QString& folder, const QStringList& names)
    : folder_(folder)
    , names_(names)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        throw LmsError(QStringLiteral("The folder %1 does not exist").arg(folder));
    if (!info.isWritable())
        throw LmsError(QStringLiteral("The folder %1 cannot be written to").arg(folder));
    remove_leftovers();
}

PackOutput::~PackOutput() = default;  // staged files not put in place are removed

QString PackOutput::path(const QString& name) const
{
    return QDir(folder_).filePath(name);
}

// ".moodle-grades.csv.AbC123" (ours) and ".feedback-files.zip.AbC123.xYz789" (libzip's own file
// beside ours while it writes the archive): hidden, and of the pack's own names only.
void PackOutput::remove_leftovers() const
{
    QStringList escaped;
    for (const QString& name : names_)
        escaped.append(QRegularExpression::escape(name));
    const QRegularExpression staging(QStringLiteral("\\A\\.(") + escaped.join(QLatin1Char('|')) +
                                     QStringLiteral(")\\.[A-Za-z0-9]{6}(\\.[A-Za-z0-9]{6})?\\z"));
    const QFileInfoList entries =
        QDir(folder_).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (!entry.isSymLink() && entry.isFile() && staging.match(entry.fileName()).hasMatch())
            QFile::remove(entry.filePath());
    }
}

std::unique_ptr<QTemporaryFile> PackOutput::staging_file(const QString& name) const
{
    auto staging = std::make_unique<QTemporaryFile>(path(QStringLiteral(".") + name + QStringLiteral(".XXXXXX")));
    if (!staging->open())
        throw LmsError(QStringLiteral("Cannot write %1 (%2)").arg(path(name), staging->errorString()));
    return staging;
}

void PackOutput::add_file(const QString& name, const QByteArray& bytes)
{
    std::unique_ptr<QTemporaryFile> staging = staging_file(name);
    // Written through the descriptor: a buffered write cut short by a full disk can pass unnoticed.
    const QString reason = write_all(staging->handle(), bytes);
    if (!reason.isEmpty())
        throw LmsError(QStringLiteral("Cannot write %1 (%2)").arg(path(name), reason));
    staging->close();
    set_upload_permissions(staging->fileName());
    staged_.emplace_back(name, std::move(staging));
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
    std::unique_ptr<QTemporaryFile> staging = staging_file(name);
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
    set_upload_permissions(staged);
    staged_.emplace_back(name, std::move(staging));
}

QStringList PackOutput::commit()
{
    // What is there now: a folder of a pack file's name is never replaced (an exchange would take it).
    QVector<bool> present;
    for (const QString& name : names_) {
        struct stat info;
        const bool there = ::lstat(QFile::encodeName(path(name)).constData(), &info) == 0;
        if (there && S_ISDIR(info.st_mode))
            throw LmsError(QStringLiteral("Cannot put ") + path(name) + QStringLiteral(" in place: it is a folder"));
        present.append(there);
    }

    // Each step is one rename; `undo` takes them back, last first. Where the file system swaps two
    // names in one step (RENAME_EXCHANGE), a previous file is never out of place even for a moment;
    // elsewhere it is moved aside first and put back on failure.
    std::vector<Undo> undo;
    std::vector<std::unique_ptr<QTemporaryFile>> aside;  // the previous files, removed on success
    std::vector<QTemporaryFile*> placed;                 // staged files now at their names
    std::vector<QTemporaryFile*> swapped;                // staged names now holding a previous file
    bool can_exchange = true;
    QString failure;
    int failure_errno = 0;
    const auto step = [&](const QString& from, const QString& to, unsigned int flags, const Undo& back) {
        if (rename_with(from, to, flags) != 0) {
            failure_errno = errno;
            failure = system_reason(failure_errno);
            return false;
        }
        undo.push_back(back);
        return true;
    };
    const auto move_aside = [&](const QString& name) {
        std::unique_ptr<QTemporaryFile> place = staging_file(name);
        place->close();
        const QString target = path(name);
        if (!step(target, place->fileName(), 0, {place->fileName(), target, 0}))
            return false;
        aside.push_back(std::move(place));
        return true;
    };

    QStringList written;
    QString failed_name;
    for (int i = 0; i < names_.size() && failure.isEmpty(); ++i) {
        const QString& name = names_.at(i);
        const QString target = path(name);
        QTemporaryFile* staging = nullptr;
        for (auto& [staged_name, file] : staged_) {
            if (staged_name == name)
                staging = file.get();
        }
        failed_name = target;
        try {
            if (!staging) {
                if (present.at(i))
                    move_aside(name);
                continue;
            }
            const QString from = staging->fileName();
            if (present.at(i) && can_exchange) {
                if (step(from, target, RENAME_EXCHANGE, {from, target, RENAME_EXCHANGE})) {
                    swapped.push_back(staging);
                    written.append(target);
                    continue;
                }
                if (!flags_unsupported(failure_errno))
                    continue;
                can_exchange = false;
                failure.clear();
            }
            if (present.at(i) && !move_aside(name))
                continue;
            if (!step(from, target, 0, {target, from, 0}))
                continue;
            placed.push_back(staging);
            written.append(target);
        } catch (const LmsError& error) {
            failure = error.text;
        }
    }

    if (!failure.isEmpty()) {
        QStringList stuck;
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
            if (rename_with(it->from, it->to, it->flags) != 0)
                stuck.append(it->to + QStringLiteral(" (it is ") + it->from + QStringLiteral(": ") +
                             system_reason(errno) + QLatin1Char(')'));
        }
        if (!stuck.isEmpty())
            throw LmsError(QStringLiteral("Cannot put ") + failed_name + QStringLiteral(" in place (") + failure +
                           QStringLiteral("), and could not put back ") + stuck.join(QStringLiteral(", ")));
        throw LmsError(QStringLiteral("Cannot put ") + failed_name + QStringLiteral(" in place (") + failure +
                       QStringLiteral("); the folder is as it was"));
    }

    for (QTemporaryFile* file : placed)
        file->setAutoRemove(false);
    for (QTemporaryFile* file : swapped)
        file->remove();  // the previous file, now under the staging name
    for (const std::unique_ptr<QTemporaryFile>& file : aside)
        file->remove();
    staged_.clear();
    return written;
}
