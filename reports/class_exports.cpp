#include "reports/class_exports.h"

#include "reports/class_standing.h"
#include "reports/program_files.h"
#include "reports/receipt.h"
#include "reports/result_summary.h"
#include "submission/several_files.h"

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

QVector<int> class_grades(const MarkedBatch& batch)
{
    QVector<int> grades;
    for (const int i : counting_files(batch)) {
        const MarkedSubmission& entry = batch.at(i);
        if (entry.result.marked())
            grades.append(final_grade(entry));
    }
    return grades;
}

ReceiptReview receipt_review(const MarkedSubmission& entry, bool workflow)
{
    ReceiptReview review;
    review.adjustment = adjustment(entry);
    if (review.adjustment)
        review.reason = entry.review.reason;
    review.comment = entry.review.comment;
    review.provisional = is_provisional(entry, workflow);
    return review;
}

void write_receipt(const QString& path, const MarkedSubmission& entry, const QString& lecturer,
                   const QVector<int>& grades)
{
    write_receipt(path, entry, lecturer, grades, false);
}

void write_receipt(const QString& path, const MarkedSubmission& entry, const QString& lecturer,
                   const QVector<int>& grades, bool workflow)
{
    const GradingResult& result = entry.result;
    const ReceiptAssessment assessment = receipt_assessment(result.assessment, result.evidence.marked_by());
    const ReceiptReview review = receipt_review(entry, workflow);
    if (!result.marked()) {
        generate_not_marked_receipt(path, entry.input.student, unmarked_reason(result), result.breakdown,
                                    result.course_code, lecturer, assessment, review);
        return;
    }
    const int grade = final_grade(entry);
    generate_receipt(path, entry.input.student, grade, result.breakdown, result.course_code, lecturer,
                     class_position(grade, grades), achievement_level(grade), assessment, review);
}

QVector<ReceiptFailure> write_class_receipts(const QString& folder, const QString& lecturer, const MarkedBatch& batch)
{
    return write_class_receipts(folder, lecturer, batch, ExportWorkflow());
}

QVector<ReceiptFailure> write_class_receipts(const QString& folder, const QString& lecturer, const MarkedBatch& batch,
                                             const ExportWorkflow& workflow)
{
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw ReceiptFolderError(QStringLiteral("cannot create the folder '%1'").arg(folder));
    QStringList submissions;
    for (const MarkedSubmission& entry : batch)
        submissions.append(entry.input.path);
    const KeptFiles kept(submissions);
    const QVector<int> grades = class_grades(batch);

    QVector<ReceiptFailure> failures;
    const QDir dir(folder);
    for (const int i : counting_files(batch)) {
        const MarkedSubmission& entry = batch.at(i);
        if (!leaves_program(entry, workflow))
            continue;
        const QString& student = entry.input.student;
        const QString path = dir.filePath(student + QLatin1String(".pdf"));
        // A submission of this batch, or any other document that is not one of our receipts.
        if (kept.contains(path) || would_replace_a_document(path)) {
            failures.append(
                {student, QStringLiteral("it would replace the submission '%1'").arg(QDir::cleanPath(path)), path});
            continue;
        }
        try {
            write_receipt(path, entry, lecturer, grades, workflow.on);
        } catch (const ReceiptError& error) {
            failures.append({student, error.text, path});
        }
    }
    return failures;
}

QVector<GradeSheetRow> class_grade_sheet_rows(const MarkedBatch& batch)
{
    return class_grade_sheet_rows(batch, ExportWorkflow());
}

QVector<GradeSheetRow> class_grade_sheet_rows(const MarkedBatch& batch, const ExportWorkflow& workflow)
{
    QVector<GradeSheetRow> rows;
    for (const int i : counting_files(batch)) {
        const MarkedSubmission& entry = batch.at(i);
        if (!leaves_program(entry, workflow))
            continue;
        if (entry.result.marked())
            rows.append({entry.input.student, final_grade(entry)});
        else
            rows.append({entry.input.student, std::nullopt});
    }
    return rows;
}

void save_class_grade_sheet(const QString& path, const MarkedBatch& batch)
{
    save_grade_sheet(path, class_grade_sheet_rows(batch));
}

void save_class_grade_sheet(const QString& path, const MarkedBatch& batch, const ExportWorkflow& workflow)
{
    save_grade_sheet(path, class_grade_sheet_rows(batch, workflow));
}
