#include "app/export_actions.h"

#include "app/file_dialogs.h"
#include "app/message_dialog.h"
#include "grading/file_naming.h"
#include "reports/class_exports.h"
#include "reports/class_standing.h"
#include "reports/receipt.h"

#include <QApplication>
#include <QFileInfo>
#include <QVector>

namespace {

QVector<ClassResult> class_results(const QVector<ResultEntry>& results)
{
    QVector<ClassResult> batch;
    batch.reserve(results.size());
    for (const ResultEntry& entry : results)
        batch.append({student_identifier(entry.filename), entry.course, entry.data});
    return batch;
}

QVector<int> class_grades(const QVector<ResultEntry>& results)
{
    QVector<int> grades;
    grades.reserve(results.size());
    for (const ResultEntry& entry : results)
        grades.append(entry.data.grade);
    return grades;
}

// A batch of a few hundred receipts takes a moment on the GUI thread.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

QPair<QString, QString> calculate_stats(const QVector<ResultEntry>& results, int grade)
{
    return {class_position(grade, class_grades(results)), achievement_level(grade)};
}

void save_single_receipt(QWidget* parent, const QVector<ResultEntry>& results, int row, const QString& lecturer)
{
    if (row < 0 || row >= results.size())
        return;
    // A copy: the dialog below runs an event loop, in which a running grading can add results.
    const ResultEntry entry = results.at(row);
    const QPair<QString, QString> stats = calculate_stats(results, entry.data.grade);
    const QString student = student_identifier(entry.filename);

    const QString path = FileDialogs::get_save_file_name(
        parent, QStringLiteral("Save Receipt"), student + QLatin1String(".pdf"), QStringLiteral("PDF Files (*.pdf)"));
    if (path.isEmpty())
        return;
    try {
        generate_receipt(path, student, entry.data.grade, entry.data.breakdown, entry.course, lecturer, stats.first,
                         stats.second);
    } catch (const ReceiptError& error) {
        show_message(parent, QStringLiteral("Error"), error.text, QStringLiteral("error"));
        return;
    }
    show_message(parent, QStringLiteral("Success"), QStringLiteral("Receipt saved to %1").arg(path));
}

void batch_export_receipts(QWidget* parent, const QVector<ResultEntry>& results, const QString& lecturer)
{
    if (results.isEmpty())
        return;
    const QString folder =
        FileDialogs::get_existing_directory(parent, QStringLiteral("Select Folder for All Receipts"));
    if (folder.isEmpty())
        return;

    const QVector<ClassResult> batch = class_results(results);
    int count = 0;
    // The folder was chosen in the dialog: one that has gone since is not made again.
    if (QFileInfo(folder).isDir()) {
        const WaitCursor busy;
        try {
            count = batch.size() - write_class_receipts(folder, lecturer, batch).size();
        } catch (const ReceiptFolderError&) {
            count = 0;
        }
    }
    show_message(parent, QStringLiteral("Batch Complete"),
                 QStringLiteral("Generated %1 receipts in:\n%2").arg(QString::number(count), folder));
}

void export_csv(QWidget* parent, const QVector<ResultEntry>& results)
{
    if (results.isEmpty())
        return;
    const QString path = FileDialogs::get_save_file_name(
        parent, QStringLiteral("Export CSV"), QStringLiteral("grades.csv"), QStringLiteral("CSV Files (*.csv)"));
    if (path.isEmpty())
        return;

    try {
        save_class_grade_sheet(path, class_results(results));
    } catch (const GradeSheetError& error) {
        show_message(parent, QStringLiteral("Error"), error.text, QStringLiteral("error"));
        return;
    }
    show_message(parent, QStringLiteral("Success"), QStringLiteral("CSV exported successfully."));
}
