/*
 * Writes what a marking run leaves behind: stored results, the grade sheet, the receipts and the
 * LMS return pack. Exceptions from the storage, export and LMS calls are caught here and come back
 * as text, where an empty value means success. The grade sheet and the receipts are fed from the
 * same batch, turned into class results first. The pack takes its receipts from a folder; when the
 * request names one, they have to be there already, since only the private folder is filled here.
 */
#include "cli/batch_outputs.h"

#include "lms/lms_error.h"
#include "reports/class_exports.h"
#include "storage/database_manager.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

QString open_results_database()
{
    try {
        DatabaseManager::check_writable();
    } catch (const DatabaseError& error) {
        return error.text;
    }
    return QString();
}

QString store_result(const QString& course, const MarkedFile& marked)
{
    const GradingResult& result = marked.result;
    try {
        DatabaseManager::save_result(course, marked.student, result.grade, result.feedback, result.breakdown);
    } catch (const DatabaseError& error) {
        return error.reason;
    }
    return QString();
}

namespace {

QVector<ClassResult> class_results(const QString& course, const QVector<MarkedFile>& batch)
{
    QVector<ClassResult> results;
    results.reserve(batch.size());
    for (const MarkedFile& marked : batch)
        results.append({marked.student, course, marked.result});
    return results;
}

}  // namespace

QString write_batch_grade_sheet(const QString& path, const QVector<MarkedFile>& batch)
{
    try {
        save_class_grade_sheet(path, class_results(QString(), batch));
    } catch (const GradeSheetError& error) {
        return error.text;
    }
    return QString();
}

QStringList write_batch_receipts(const QString& folder, const QString& course, const QString& lecturer,
                                 const QVector<MarkedFile>& batch)
{
    QStringList lines;
    QStringList inputs;
    for (const MarkedFile& marked : batch)
        inputs.append(marked.file);
    try {
        for (const ReceiptFailure& failure :
             write_class_receipts(folder, lecturer, class_results(course, batch), inputs))
            lines.append(QStringLiteral("the receipt of %1 was not written: %2").arg(failure.student, failure.reason));
    } catch (const ReceiptFolderError& error) {
        // A folder error comes back as a line like a failed receipt, so an empty list means that
        // all were written; write_lms_pack relies on that.
        lines.append(error.text);
    }
    return lines;
}

LmsPackReport write_lms_pack(const LmsPackRequest& request, const QVector<MarkedFile>& batch,
                             const QVector<SubmissionOrigin>& origins)
{
    LmsPackReport report;
    // The pack's own receipts live only until they are zipped.
    QTemporaryDir private_receipts;
    QString folder = request.receipts;
    if (folder.isEmpty()) {
        if (!private_receipts.isValid()) {
            report.error = QStringLiteral("cannot make a temporary folder for the receipts: %1")
                               .arg(private_receipts.errorString());
            return report;
        }
        folder = private_receipts.path();
        const QStringList failures = write_batch_receipts(folder, request.course, request.lecturer, batch);
        // A pack lacking a receipt is not written: the first failure becomes the error and the
        // rest are dropped.
        if (!failures.isEmpty()) {
            report.error = failures.first();
            return report;
        }
    }
    // One entry per student, the last file's, as the database and the receipt file keep it: the
    // earlier files' receipts were replaced by the later one of the same name.
    std::vector<MarkedSubmission> marked;
    // Maps a student to the index of its entry in marked. Files of S1, S2, S1 give two entries: S1
    // at 0, replaced by the third file, and S2 at 1, so the order of first appearance is kept.
    QHash<QString, size_t> entry_of;
    const QDir receipts(folder);
    for (int i = 0; i < batch.size(); ++i) {
        // The path has to follow the receipt writer's naming, the student's identifier plus .pdf.
        MarkedSubmission m{origins.at(i), batch.at(i).result,
                           receipts.filePath(batch.at(i).student + QLatin1String(".pdf"))};
        const auto found = entry_of.constFind(batch.at(i).student);
        if (found != entry_of.constEnd()) {
            marked[found.value()] = m;
        } else {
            entry_of.insert(batch.at(i).student, marked.size());
            marked.push_back(m);
        }
    }
    // Made like the receipts' folder when missing; taken away again when the pack fails.
    const bool made = !QFileInfo::exists(request.folder) && QDir().mkpath(request.folder);
    try {
        const PackOutcome outcome = request.kind == LmsKind::Moodle
                                        ? moodle::write_pack(marked, request.moodle, request.folder)
                                        : canvas::write_pack(marked, request.canvas, request.folder);
        report.notes = outcome.notes;
        report.files = outcome.files;
    } catch (const LmsError& error) {
        report.error = error.text;
        // rmdir removes an empty folder only, so files already written there keep it in place;
        // parent folders that mkpath made stay too.
        if (made)
            QDir().rmdir(request.folder);
    }
    return report;
}
