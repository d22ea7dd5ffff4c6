#include "app/main_window.h"
#include "app/message_dialog.h"
#include "grading/file_naming.h"
#include "grading/grading_worker.h"
#include "storage/database_manager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>

namespace {

// How many identifiers the failure message spells out before it only counts.
constexpr int MAX_NAMED = 3;

}  // namespace

void MainWindow::start_grading()
{
    // Start is disabled while a run goes on; a call from elsewhere must not begin a second one.
    if (!btn_run->isEnabled())
        return;

    if (files_to_process.isEmpty()) {
        show_message(this, QStringLiteral("No Files"), QStringLiteral("Please add files to grade first."),
                     QStringLiteral("warning"));
        return;
    }
    const QString course_code = txt_course_code->text().trimmed();
    const QString lecturer = txt_lecturer->text().trimmed();
    if (course_code.isEmpty()) {
        show_message(this, QStringLiteral("Input Required"), QStringLiteral("Please enter a Course Code."),
                     QStringLiteral("warning"));
        return;
    }
    if (lecturer.isEmpty()) {
        show_message(this, QStringLiteral("Input Required"), QStringLiteral("Please enter a Lecturer Name."),
                     QStringLiteral("warning"));
        return;
    }

    btn_run->setEnabled(false);
    progress_bar->setValue(0);
    progress_bar->show();
    results_table->setRowCount(0);
    results_data.clear();
    btn_batch->hide();
    btn_csv->hide();
    unsaved_results.clear();
    closing = false;

    if (worker) {
        // The previous run's thread has emitted its last signal; let it end before it goes.
        worker->wait();
        delete worker;
    }
    worker = new GradingWorker(files_to_process, txt_rubric->toPlainText(), course_code, this);
    connect(worker, &GradingWorker::progress, this, &MainWindow::update_progress);
    connect(worker, &GradingWorker::result_ready, this, &MainWindow::add_result);
    connect(worker, &QThread::finished, this, &MainWindow::grading_finished);
    worker->start();
}

void MainWindow::update_progress(int current, int total)
{
    if (total <= 0)
        return;
    progress_bar->setValue(static_cast<int>(static_cast<double>(current) / total * 100));
}

void MainWindow::add_result(const QString& filename, const GradingResult& result, const QString& filepath)
{
    const int row = append_result_row();
    results_data.insert(row, ResultEntry{filepath, filename, result, result.course_code});
    const QString student = student_identifier(filename);
    try {
        DatabaseManager::save_result(result.course_code, student, result.grade, result.feedback, result.breakdown);
    } catch (const DatabaseError& error) {
        // The row and the run results keep the result, so receipts and the grade sheet still have it.
        unsaved_results.append({student, error.reason});
    }
    fill_result_row(row, student, result);
}

void MainWindow::grading_finished()
{
    btn_run->setEnabled(true);
    progress_bar->hide();
    if (closing)
        return;

    btn_nav_results->click();
    btn_batch->show();
    btn_csv->show();
    if (unsaved_results.isEmpty()) {
        show_message(this, QStringLiteral("Complete"),
                     QStringLiteral("Grading process finished. Results saved to database."), QStringLiteral("info"));
    } else {
        show_message(this, QStringLiteral("Database Error"), unsaved_results_message(), QStringLiteral("error"));
    }
}

// Short enough for the message box: who was not stored, and the database's reason.
QString MainWindow::unsaved_results_message() const
{
    const QString reason = unsaved_results.first().second;
    if (unsaved_results.size() == 1) {
        return QStringLiteral("Grading finished, but the result of %1 was not saved: %2.")
            .arg(unsaved_results.first().first, reason);
    }
    QStringList names;
    for (int i = 0; i < unsaved_results.size() && i < MAX_NAMED; ++i)
        names.append(unsaved_results.at(i).first);
    QString listed = names.join(QStringLiteral(", "));
    if (unsaved_results.size() > MAX_NAMED)
        listed += QStringLiteral(" and %1 more").arg(unsaved_results.size() - MAX_NAMED);
    return QStringLiteral("Grading finished, but %1 results were not saved (%2): %3.")
        .arg(QString::number(unsaved_results.size()), listed, reason);
}

void MainWindow::stop_worker()
{
    if (!worker)
        return;
    closing = true;
    if (worker->isRunning()) {
        // The file being marked is finished; the pause after it is cut short.
        worker->requestInterruption();
        worker->wait();
    }
    // Results the worker sent before it stopped are still queued for this window: store and show
    // them now rather than drop them with the window.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}
