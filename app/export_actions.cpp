#include "app/export_actions.h"

#include "app/lms_export_dialog.h"
#include "app/unreleased_dialog.h"
#include "reports/class_exports.h"
#include "reports/class_standing.h"
#include "reports/program_files.h"
#include "reports/receipt.h"
#include "submission/several_files.h"
#include "ui/file_dialogs.h"
#include "ui/message_dialog.h"
#include "ui/wait_cursor.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QVector>

#include <algorithm>

namespace {

// A name of the course fit for a folder's name: no separators, no control characters.
QString folder_safe(const QString& text)
{
    QString out;
    for (const QChar c : text.trimmed())
        out += c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control
                   ? QLatin1Char('_')
                   : c;
    return out;
}

// Where the batch's outputs go unless the lecturer says otherwise: a folder of their own beside
// the submissions ("{submissions}/receipts-{course}"), made when it is proposed, so that no
// receipt lands among the students' files. Empty when there is nowhere to put it.
QString outputs_folder(const MarkedBatch& results)
{
    QString beside = FileDialogs::start_folder();
    if (beside.isEmpty() && !results.isEmpty()) {
        const SubmissionInput& first = results.constFirst().input;
        beside = QFileInfo(first.from_zip() ? first.zip : first.path).absolutePath();
    }
    if (beside.isEmpty() || !QFileInfo(beside).isDir())
        return QString();
    const QString course = results.isEmpty() ? QString() : folder_safe(results.constFirst().result.course_code);
    const QString name = course.isEmpty() ? QStringLiteral("receipts") : QStringLiteral("receipts-") + course;
    const QDir dir(beside);
    return dir.exists(name) || dir.mkdir(name) ? dir.filePath(name) : QString();
}

// Whether `path` is one of the batch's own submissions.
bool is_submission(const MarkedBatch& results, const QString& path)
{
    const QString target = QFileInfo(path).absoluteFilePath();
    for (const MarkedSubmission& entry : results) {
        if (QFileInfo(entry.input.path).absoluteFilePath() == target)
            return true;
    }
    return false;
}

// How many receipts that were not written the dialog names before it only counts.
constexpr int MAX_LISTED = 5;

std::function<void(const QUrl&)> default_folder_opener()
{
    return [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

std::function<void(const QUrl&)>& folder_opener()
{
    static std::function<void(const QUrl&)> opener = default_folder_opener();
    return opener;
}

}  // namespace

QPair<QString, QString> calculate_stats(const MarkedBatch& results, int grade)
{
    return {class_position(grade, class_grades(results)), achievement_level(grade)};
}

bool may_write_to(QWidget* parent, const MarkedBatch& results, const QString& path)
{
    if (!is_submission(results, path) && !would_replace_a_document(path))
        return true;
    show_message(parent, QStringLiteral("Error"),
                 path + QStringLiteral(" is a student's document and is left as it is; nothing was written. Choose "
                                       "another name."),
                 QStringLiteral("error"));
    return false;
}

void save_single_receipt(QWidget* parent, const MarkedBatch& results, int row, const QString& lecturer, bool workflow)
{
    if (row < 0 || row >= results.size())
        return;
    // Copies: the dialog below runs an event loop, in which a running grading can add results.
    const MarkedSubmission entry = results.at(row);
    const QVector<int> grades = class_grades(results);
    const QString student = entry.input.student;
    ExportWorkflow chosen;
    if (!ask_export_workflow(parent, QStringLiteral("PDF Receipt"), {entry}, workflow, true, chosen))
        return;

    const QString folder = outputs_folder(results);
    const QString proposed =
        (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + student + QLatin1String(".pdf");
    const QString path = FileDialogs::get_save_file_name(parent, QStringLiteral("Save Receipt"), proposed,
                                                         QStringLiteral("PDF Files (*.pdf)"));
    if (path.isEmpty())
        return;
    if (!may_write_to(parent, results, path))
        return;
    try {
        write_receipt(path, entry, lecturer, grades, workflow);
    } catch (const ReceiptError& error) {
        show_message(parent, QStringLiteral("Error"), error.text, QStringLiteral("error"));
        return;
    }
    show_message(parent, QStringLiteral("Success"), QStringLiteral("Receipt saved to ") + path);
}

void batch_export_receipts(QWidget* parent, const MarkedBatch& results, const QString& lecturer, bool workflow)
{
    if (results.isEmpty())
        return;
    ExportWorkflow chosen;
    if (!ask_export_workflow(parent, QStringLiteral("Generate All Receipts"), results, workflow, true, chosen))
        return;
    const QString folder = FileDialogs::get_existing_directory(parent, QStringLiteral("Select Folder for All Receipts"),
                                                               outputs_folder(results));
    if (folder.isEmpty())
        return;

    // A copy: the dialogs below run an event loop, in which a running grading can add results.
    const MarkedBatch batch = results;
    QVector<ReceiptFailure> failures;
    QString folder_problem;
    // The folder was chosen in the dialog: one that has gone since is not made again.
    if (!QFileInfo(folder).isDir()) {
        folder_problem = QStringLiteral("The folder no longer exists.");
    } else {
        const WaitCursor busy;
        try {
            failures = write_class_receipts(folder, lecturer, batch, chosen);
        } catch (const ReceiptFolderError& error) {
            folder_problem = error.text;
        }
    }
    const int count = folder_problem.isEmpty() ? counting_files(exportable(batch, chosen)).size() - failures.size() : 0;

    // Built by joining, not QString::arg: folder and student names are user text.
    QString text = QStringLiteral("Generated ") + QString::number(count) +
                   (count == 1 ? QStringLiteral(" receipt in:\n") : QStringLiteral(" receipts in:\n")) + folder;
    if (!folder_problem.isEmpty())
        text += QStringLiteral("\n\n") + folder_problem;
    // A student with two files refused twice for the same reason is named once.
    QStringList not_written;
    for (const ReceiptFailure& failure : failures) {
        const QString line = failure.student + QStringLiteral(".pdf: ") + failure.reason;
        if (!not_written.contains(line))
            not_written.append(line);
    }
    if (!not_written.isEmpty()) {
        text += QStringLiteral("\n\nNot written:");
        for (int i = 0; i < not_written.size() && i < MAX_LISTED; ++i)
            text += QLatin1Char('\n') + not_written.at(i);
        if (not_written.size() > MAX_LISTED)
            text +=
                QStringLiteral("\nand ") + QString::number(not_written.size() - MAX_LISTED) + QStringLiteral(" more");
    }
    if (!folder_problem.isEmpty()) {
        show_message(parent, QStringLiteral("Batch Complete"), text);
        return;
    }
    const QString open = QStringLiteral("Open Folder");
    if (ask_choice(parent, QStringLiteral("Batch Complete"), text, {open, QStringLiteral("OK")}) == open)
        folder_opener()(QUrl::fromLocalFile(folder));
}

void set_folder_opener(std::function<void(const QUrl&)> opener)
{
    folder_opener() = opener ? std::move(opener) : default_folder_opener();
}

void export_csv(QWidget* parent, const MarkedBatch& results, bool workflow)
{
    if (results.isEmpty())
        return;
    ExportWorkflow chosen;
    if (!ask_export_workflow(parent, QStringLiteral("Export CSV"), results, workflow, false, chosen))
        return;
    const QString folder = outputs_folder(results);
    const QString path = FileDialogs::get_save_file_name(
        parent, QStringLiteral("Export CSV"),
        folder.isEmpty() ? QStringLiteral("grades.csv") : QDir(folder).filePath(QStringLiteral("grades.csv")),
        QStringLiteral("CSV Files (*.csv)"));
    if (path.isEmpty() || !may_write_to(parent, results, path))
        return;

    try {
        save_class_grade_sheet(path, results, chosen);
    } catch (const GradeSheetError& error) {
        show_message(parent, QStringLiteral("Error"), error.text, QStringLiteral("error"));
        return;
    }
    show_message(parent, QStringLiteral("Success"), QStringLiteral("CSV exported successfully.\n") + path);
}

QString lms_export_label(LmsKind kind)
{
    return kind == LmsKind::None ? QString() : QStringLiteral("Export for ") + lms_label(kind);
}

void export_for_lms(QWidget* parent, const MarkedBatch& results, LmsKind kind, const QString& lecturer, bool workflow)
{
    // A copy: the dialog runs an event loop.
    const MarkedBatch batch = results;
    const bool any = std::any_of(batch.cbegin(), batch.cend(),
                                 [kind](const MarkedSubmission& m) { return m.input.origin.kind == kind; });
    if (!any)
        return;
    run_lms_export(parent, kind, batch, lecturer, workflow);
}
