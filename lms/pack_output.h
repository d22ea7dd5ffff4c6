#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTemporaryFile;

// The files of one return pack, staged beside their final names (hidden: ".{name}.XXXXXX") and put
// in place together at the end, all or nothing: a failure on the way leaves the folder as it was,
// the previous pack's files included.
class PackOutput
{
public:
    // `names` are all the files a pack of this kind may hold, in the order they are listed. Throws
    // LmsError when `folder` is not a folder that can be written. Staging files that an earlier pack
    // into this folder left behind (it crashed, or the machine stopped) are removed.
    PackOutput(const QString& folder, const QStringList& names);
    ~PackOutput();
    PackOutput(const PackOutput&) = delete;
    PackOutput& operator=(const PackOutput&) = delete;

    struct ZipMember {
        QString name;       // entry name, UTF-8 flagged
        QString file_path;  // read when the zip is written
    };

    void add_file(const QString& name, const QByteArray& bytes);
    // Writes the zip now, into a staging file; throws LmsError when a member cannot be read.
    void add_zip(const QString& name, const std::vector<ZipMember>& members);

    // Puts every staged file in place, replacing files of those names, and takes away a file of the
    // pack's names that this pack does not hold (an earlier pack's, which would now mislead). Throws
    // LmsError when that cannot be done whole; every file of the folder is then as it was. Returns
    // the paths put in place, in the order of `names`.
    QStringList commit();

    QString path(const QString& name) const;

    // For tests: every rename of a commit goes through `call` instead of renameat2(2), with the
    // same paths and flags; it returns 0, or -1 with errno set. nullptr restores the system's.
    using RenameCall = int (*)(const char* from, const char* to, unsigned int flags);
    static void set_rename_call(RenameCall call);

private:
    std::unique_ptr<QTemporaryFile> staging_file(const QString& name) const;
    void remove_leftovers() const;

    QString folder_;
    QStringList names_;
    std::vector<std::pair<QString, std::unique_ptr<QTemporaryFile>>> staged_;
};
