#include "app/grading_run.h"

#include "batch/result_store.h"
#include "grading/docx_reader.h"
#include "grading/pdf_text_extractor.h"
#include "reports/result_summary.h"
#include "submission/several_files.h"
#include "ui/message_dialog.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

// How many identifiers the failure message spells out before it only counts.
constexpr int MAX_NAMED = 3;
// How many unmarked files the "Complete" dialog lists before it only counts.
constexpr int MAX_UNMARKED_LISTED = 5;

}  // namespace

GradingRun::GradingRun(int pause_ms, QObject* parent)
    : QObject(parent)
    , pause_ms_(pause_ms)
{
}

GradingRun::~GradingRun()
{
    stop();
}

bool GradingRun::start(const QVector<SubmissionInput>& inputs, const QString& rubric, const QString& course_code)
{
    if (running_)
        return false;
    results_.clear();
    unsaved_results_.clear();
    stopped_ = false;
    running_ = true;

    if (worker_) {
        // The previous run's thread has emitted its last signal; let it end before it goes.
        worker_->wait();
        delete worker_;
    }
    worker_ = new GradingWorker(inputs, rubric, course_code, pause_ms_, this);
    connect(worker_, &GradingWorker::progress, this, &GradingRun::on_progress);
    connect(worker_, &GradingWorker::result_ready, this, &GradingRun::on_result);
    connect(worker_, &QThread::finished, this, &GradingRun::on_worker_finished);
    worker_->start();
    return true;
}

void GradingRun::stop()
{
    if (!worker_)
        return;
    stopped_ = true;
    if (worker_->isRunning()) {
        // The file being read is stopped too (a PDF helper killed, a DOCX read cut off), so a window
        // closes at once whatever the file holds. Aborting again while waiting catches a read that
        // began just after the first abort.
        worker_->requestInterruption();
        do {
            PdfTextExtractor::abort_all();
            DocxReader::abort_all();
        } while (!worker_->wait(50));
    }
    // Results the worker sent before it stopped are still queued: store and announce them now
    // rather than drop them with the run.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void GradingRun::on_progress(int current, int total)
{
    if (total <= 0)
        return;
    emit progress(static_cast<int>(static_cast<double>(current) / total * 100));
}

void GradingRun::on_result(int index, const GradingResult& result)
{
    add_result({worker_->inputs.at(index), result});
}

void GradingRun::add_result(const MarkedSubmission& marked)
{
    results_.append(marked);
    UnsavedResult entry{marked, QString()};
    // Earlier refusals first, so a later result of the same student still replaces an earlier one.
    if (!retry_unsaved()) {
        entry.reason = unsaved_results_.last().reason;
        unsaved_results_.append(entry);
    } else if (!save(entry)) {
        // The entry stays in results_, so receipts and the grade sheet still have the result.
        unsaved_results_.append(entry);
    }
    emit result_added(results_.size() - 1, marked.input.student, marked.result);
}

bool GradingRun::save(UnsavedResult& entry)
{
    // On the GUI thread: a lock held by another program must not freeze the window.
    entry.reason = store_result(entry.marked, DatabaseManager::GUI_BUSY_TIMEOUT_MS);
    return entry.reason.isEmpty();
}

bool GradingRun::retry_unsaved()
{
    while (!unsaved_results_.isEmpty()) {
        if (!save(unsaved_results_.first()))
            return false;
        unsaved_results_.removeFirst();
    }
    return true;
}

int GradingRun::total_files() const
{
    return worker_ ? worker_->inputs.size() : 0;
}

void GradingRun::on_worker_finished()
{
    retry_unsaved();
    running_ = false;
    emit finished();
}

QString GradingRun::unsaved_results_message() const
{
    if (unsaved_results_.isEmpty())
        return QString();
    const QString reason = unsaved_results_.first().reason;
    if (unsaved_results_.size() == 1) {
        return QStringLiteral("Grading finished, but the result of %1 was not saved: %2.")
            .arg(unsaved_results_.first().marked.input.student, reason);
    }
    QStringList names;
    for (int i = 0; i < unsaved_results_.size() && i < MAX_NAMED; ++i)
        names.append(unsaved_results_.at(i).marked.input.student);
    QString listed = names.join(QStringLiteral(", "));
    if (unsaved_results_.size() > MAX_NAMED)
        listed +=
            QStringLiteral(" and ") + QString::number(unsaved_results_.size() - MAX_NAMED) + QStringLiteral(" more");
    return QStringLiteral("Grading finished, but %1 results were not saved (%2): %3.")
        .arg(QString::number(unsaved_results_.size()), listed, reason);
}

QString GradingRun::completion_message() const
{
    QString text = QStringLiteral("Grading process finished. Results saved to database.");

    QStringList unmarked;
    for (const MarkedSubmission& entry : results_) {
        if (!entry.result.marked())
            unmarked.append(entry.input.file_name + QStringLiteral(": ") + unmarked_reason(entry.result));
    }
    if (!unmarked.isEmpty()) {
        text += QStringLiteral("\n\nCould not be marked:");
        for (int i = 0; i < unmarked.size() && i < MAX_UNMARKED_LISTED; ++i)
            text += QLatin1Char('\n') + unmarked.at(i);
        if (unmarked.size() > MAX_UNMARKED_LISTED)
            text += QStringLiteral("\nand ") + QString::number(unmarked.size() - MAX_UNMARKED_LISTED) +
                    QStringLiteral(" more");
    }

    // One record per student: a second file of the same student replaced the first one's result.
    QStringList repeated;
    for (const SeveralFiles& several : students_with_several_files(results_)) {
        QStringList names;
        for (const int i : several.files)
            names.append(results_.at(i).input.file_name);
        repeated.append(several.student + QStringLiteral(": ") + names.join(QStringLiteral(", ")) +
                        QStringLiteral("; the result of ") + names.last() + QStringLiteral(" was kept"));
    }
    if (!repeated.isEmpty())
        text += QStringLiteral("\n\nMore than one file for a student:\n") + repeated.join(QLatin1Char('\n'));
    return text;
}

void report_run_end(QWidget* parent, GradingRun& run)
{
    while (run.has_unsaved()) {
        const QString answer = ask_choice(parent, QStringLiteral("Database Error"), run.unsaved_results_message(),
                                          {QStringLiteral("Retry"), QStringLiteral("OK")}, QStringLiteral("error"));
        if (answer != QLatin1String("Retry"))
            return;
        run.retry_unsaved();
    }
    show_message(parent, QStringLiteral("Complete"), run.completion_message(), QStringLiteral("info"));
}
