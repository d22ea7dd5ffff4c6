#include "reports/class_exports.h"

#include "reports/class_standing.h"
#include "reports/receipt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <sys/stat.h>

#include <utility>

namespace {

using FileId = std::pair<dev_t, ino_t>;

// The file behind a path, links followed; false when there is none.
bool file_id(const QString& path, FileId& id)
{
    struct stat info {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    id = {info.st_dev, info.st_ino};
    return true;
}

// Files that a receipt must never replace, by device and inode (a link or another spelling of the
// path is the same file), and by resolved path for the odd file system without stable inodes.
class KeptFiles
{
public:
    explicit KeptFiles(const QStringList& paths)
    {
        for (const QString& path : paths) {
            FileId id;
            if (file_id(path, id))
                ids_.append(id);
            const QString canonical = QFileInfo(path).canonicalFilePath();
            if (!canonical.isEmpty())
                canonical_.insert(canonical);
        }
    }

    // Whether `path` is one of the kept files.
    bool contains(const QString& path) const
    {
        FileId id;
        if (!file_id(path, id))
            return false;  // nothing there yet: nothing to replace
        return ids_.contains(id) || canonical_.contains(QFileInfo(path).canonicalFilePath());
    }

private:
    QVector<FileId> ids_;
    QSet<QString> canonical_;
};

}  // namespace

QVector<ReceiptFailure> write_class_receipts(const QString& folder, const QString& lecturer, const MarkedBatch& batch)
{
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw ReceiptFolderError(QStringLiteral("cannot create the folder '%1'").arg(folder));
    QStringList submissions;
    for (const MarkedSubmission& entry : batch)
        submissions.append(entry.input.path);
    const KeptFiles kept(submissions);
    QVector<int> grades;
    grades.reserve(batch.size());
    for (const MarkedSubmission& entry : batch)
        grades.append(entry.result.grade);

    QVector<ReceiptFailure> failures;
    const QDir dir(folder);
    for (const MarkedSubmission& entry : batch) {
        const QString& student = entry.input.student;
        const int grade = entry.result.grade;
        const QString path = dir.filePath(student + QLatin1String(".pdf"));
        if (kept.contains(path)) {
            failures.append(
                {student, QStringLiteral("it would replace the submission '%1'").arg(QDir::cleanPath(path)), path});
            continue;
        }
        try {
            generate_receipt(path, student, grade, entry.result.breakdown, entry.result.course_code, lecturer,
                             class_position(grade, grades), achievement_level(grade));
        } catch (const ReceiptError& error) {
            failures.append({student, error.text, path});
        }
    }
    return failures;
}

QStringList receipts_written_twice(const MarkedBatch& batch, const QVector<ReceiptFailure>& failures)
{
    QHash<QString, int> count;
    for (const MarkedSubmission& entry : batch)
        ++count[entry.input.student];
    for (const ReceiptFailure& failure : failures)
        --count[failure.student];
    QStringList files;
    for (const MarkedSubmission& entry : batch) {
        const QString file = entry.input.student + QLatin1String(".pdf");
        if (count.value(entry.input.student) > 1 && !files.contains(file))
            files.append(file);
    }
    return files;
}

QVector<GradeSheetRow> class_grade_sheet_rows(const MarkedBatch& batch)
{
    QVector<GradeSheetRow> rows;
    rows.reserve(batch.size());
    for (const MarkedSubmission& entry : batch)
        rows.append({entry.input.student, entry.result.grade});
    return rows;
}

void save_class_grade_sheet(const QString& path, const MarkedBatch& batch)
{
    save_grade_sheet(path, class_grade_sheet_rows(batch));
}
