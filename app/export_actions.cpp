#include "app/main_window.h"

#include "app/file_dialogs.h"
#include "app/message_dialog.h"
#include "grading/file_naming.h"
#include "reports/class_standing.h"
#include "reports/grade_sheet.h"
#include "reports/receipt.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QVector>

namespace {

// The lecturer's name as typed, untrimmed, at the moment of export.
QString lecturer_name(const QLineEdit* field)
{
    return field ? field->text() : QString();
}

QVector<int> class_grades(const QMap<int, ResultEntry>& results)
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

QPair<QString, QString> MainWindow::calculate_stats(int current_grade) const
{
    return {class_position(current_grade, class_grades(results_data)), achievement_level(current_grade)};
}

void MainWindow::save_single_receipt(int row)
{
    const auto found = results_data.constFind(row);
    if (found == results_data.constEnd())
        return;
    // A copy: the dialog below runs an event loop, in which a running grading can add results.
    const ResultEntry entry = found.value();
    const QPair<QString, QString> stats = calculate_stats(entry.data.grade);
    const QString lecturer = lecturer_name(txt_lecturer);
    const QString student = student_identifier(entry.filename);

    const QString path = FileDialogs::get_save_file_name(
        this, QStringLiteral("Save Receipt"), student + QLatin1String(".pdf"), QStringLiteral("PDF Files (*.pdf)"));
    if (path.isEmpty())
        return;
    try {
        generate_receipt(path, student, entry.data.grade, entry.data.breakdown, entry.course, lecturer, stats.first,
                         stats.second);
    } catch (const ReceiptError& error) {
        show_message(this, QStringLiteral("Error"), error.text, QStringLiteral("error"));
        return;
    }
    show_message(this, QStringLiteral("Success"), QStringLiteral("Receipt saved to %1").arg(path));
}

void MainWindow::batch_export_receipts()
{
    if (results_data.isEmpty())
        return;
    const QString folder = FileDialogs::get_existing_directory(this, QStringLiteral("Select Folder for All Receipts"));
    if (folder.isEmpty())
        return;

    const QString lecturer = lecturer_name(txt_lecturer);
    const QMap<int, ResultEntry> entries = results_data;
    const QVector<int> grades = class_grades(entries);
    int count = 0;
    {
        const WaitCursor busy;
        for (const ResultEntry& entry : entries) {
            const QString student = student_identifier(entry.filename);
            const int grade = entry.data.grade;
            try {
                generate_receipt(QDir(folder).filePath(student + QLatin1String(".pdf")), student, grade,
                                 entry.data.breakdown, entry.course, lecturer, class_position(grade, grades),
                                 achievement_level(grade));
                ++count;
            } catch (const ReceiptError&) {
                // Counted out: the closing message gives the number actually written.
            }
        }
    }
    show_message(this, QStringLiteral("Batch Complete"),
                 QStringLiteral("Generated %1 receipts in:\n%2").arg(QString::number(count), folder));
}

void MainWindow::export_csv()
{
    if (results_data.isEmpty())
        return;
    const QString path = FileDialogs::get_save_file_name(
        this, QStringLiteral("Export CSV"), QStringLiteral("grades.csv"), QStringLiteral("CSV Files (*.csv)"));
    if (path.isEmpty())
        return;

    QVector<GradeSheetRow> rows;
    rows.reserve(results_data.size());
    for (const ResultEntry& entry : qAsConst(results_data))
        rows.append({student_identifier(entry.filename), entry.data.grade});
    try {
        save_grade_sheet(path, rows);
    } catch (const GradeSheetError& error) {
        show_message(this, QStringLiteral("Error"), error.text, QStringLiteral("error"));
        return;
    }
    show_message(this, QStringLiteral("Success"), QStringLiteral("CSV exported successfully."));
}
