#include "app/export_actions.h"

#include "app/lms_export_dialog.h"
#include "reports/class_exports.h"
#include "reports/class_standing.h"
#include "reports/receipt.h"
#include "ui/file_dialogs.h"
#include "ui/message_dialog.h"
#include "ui/wait_cursor.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <QVector>

#include <algorithm>

namespace {

QVector<int> class_grades(const MarkedBatch& results)
{
    QVector<int> grades;
    grades.reserve(results.size());
    for (const MarkedSubmission& entry : results)
        grades.append(entry.result.grade);
    return grades;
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

void save_single_receipt(QWidget* parent, const MarkedBatch& results, int row, const QString& lecturer)
{
    if (row < 0 || row >= results.size())
        return;
    // A copy: the dialog below runs an event loop, in which a running grading can add results.
    const MarkedSubmission entry = results.at(row);
    const QPair<QString, QString> stats = calculate_stats(results, entry.result.grade);
    const QString student = entry.input.student;

    const QString path = FileDialogs::get_save_file_name(
        parent, QStringLiteral("Save Receipt"), student + QLatin1String(".pdf"), QStringLiteral("PDF Files (*.pdf)"));
    if (path.isEmpty())
        return;
    try {
        generate_receipt(path, student, entry.result.grade, entry.result.breakdown, entry.result.course_code, lecturer,
                         stats.first, stats.second);
    } catch (const ReceiptError& error) {
        show_message(parent, QStringLiteral("Error"), error.text, QStringLiteral("error"));
        return;
    }
    show_message(parent, QStringLiteral("Success"), QStringLiteral("Receipt saved to ") + path);
}

void batch_export_receipts(QWidget* parent, const MarkedBatch& results, const QString& lecturer)
{
    if (results.isEmpty())
        return;
    const QString folder =
        FileDialogs::get_existing_directory(parent, QStringLiteral("Select Folder for All Receipts"));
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
            failures = write_class_receipts(folder, lecturer, batch);
        } catch (const ReceiptFolderError& error) {
            folder_problem = error.text;
        }
    }
    const int count = folder_problem.isEmpty() ? batch.size() - failures.size() : 0;

    // Built by joining, not QString::arg: folder and student names are user text.
    QString text = QStringLiteral("Generated ") + QString::number(count) + QStringLiteral(" receipts in:\n") + folder;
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
    const QStringList twice = folder_problem.isEmpty() ? receipts_written_twice(batch, failures) : QStringList();
    if (!twice.isEmpty()) {
        text += QStringLiteral("\n\nWritten more than once (one student, several files; the last file's result "
                               "is kept):\n") +
                twice.join(QLatin1Char('\n'));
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

void export_csv(QWidget* parent, const MarkedBatch& results)
{
    if (results.isEmpty())
        return;
    const QString path = FileDialogs::get_save_file_name(
        parent, QStringLiteral("Export CSV"), QStringLiteral("grades.csv"), QStringLiteral("CSV Files (*.csv)"));
    if (path.isEmpty())
        return;

    try {
        save_class_grade_sheet(path, results);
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

void export_for_lms(QWidget* parent, const MarkedBatch& results, LmsKind kind, const QString& lecturer)
{
    // A copy: the dialog runs an event loop.
    const MarkedBatch batch = results;
    const bool any = std::any_of(batch.cbegin(), batch.cend(),
                                 [kind](const MarkedSubmission& m) { return m.input.origin.kind == kind; });
    if (!any)
        return;
    run_lms_export(parent, kind, batch, lecturer);
}
