#include "app/grading_run.h"

#include "app/message_dialog.h"
#include "app/submission_identities.h"
#include "grading/docx_reader.h"
#include "grading/file_naming.h"
#include "grading/grading_worker.h"
#include "grading/pdf_text_extractor.h"
#include "reports/result_summary.h"
#include "storage/database_manager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHash>

namespace {

// How many identifiers the failure message spells out before it only counts.
constexpr int MAX_NAMED = 3;
// How many unmarked files the "Complete" dialog lists before it only counts.
constexpr int MAX_UNMARKED_LISTED = 5;

}  // namespace

GradingRun::GradingRun(QObject* parent)
    : QObject(parent)
{
}

GradingRun::~GradingRun()
{
    stop();
}

bool GradingRun::start(const QStringList& files, const QString& rubric, const QString& course_code)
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
    worker_ = new GradingWorker(files, rubric, course_code, this);
    connect(worker_, &GradingWorker::progress, this, &GradingRun::on_progress);
    connect(worker_, &GradingWorker::result_ready, this, &GradingRun::add_result);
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

void GradingRun::add_result(const QString& filename, const GradingResult& result, const QString& filepath)
{
    ResultEntry added{filepath, filename, result, result.course_code, student_identifier(filename), QString(), {}};
    if (identities_) {
        added.student = identities_->identifier(filepath);
        added.origin = identities_->origin(filepath);
        if (added.origin)
            added.filename = QFileInfo(added.origin->original_name).fileName();
    }
    added.display = identities_ ? identities_->display(filepath) : added.student;
    const QString student = added.student;
    results_.append(added);
    UnsavedResult entry{student, result, QString()};
    // Earlier refusals first, so a later result of the same student still replaces an earlier one.
    if (!retry_unsaved()) {
        entry.reason = unsaved_results_.last().reason;
        unsaved_results_.append(entry);
    } else if (!save(entry)) {
        // The entry stays in results_, so receipts and the grade sheet still have the result.
        unsaved_results_.append(entry);
    }
    emit result_added(results_.size() - 1, student, result);
}

bool GradingRun::save(UnsavedResult& entry)
{
    const GradingResult& result = entry.result;
    try {
        // On the GUI thread: a lock held by another program must not freeze the window.
        DatabaseManager::save_result(result.course_code, entry.student, result.grade, result.feedback, result.breakdown,
                                     DatabaseManager::GUI_BUSY_TIMEOUT_MS);
    } catch (const DatabaseError& error) {
        entry.reason = error.reason;
        return false;
    }
    return true;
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
    return worker_ ? worker_->files.size() : 0;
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
            .arg(unsaved_results_.first().student, reason);
    }
    QStringList names;
    for (int i = 0; i < unsaved_results_.size() && i < MAX_NAMED; ++i)
        names.append(unsaved_results_.at(i).student);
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
    for (const ResultEntry& entry : results_) {
        const QStringList summary = result_summary_lines(entry.data);
        if (summary.size() == 1 && summary.first().startsWith(QLatin1String("Could not be marked: ")))
            unmarked.append(entry.filename + QStringLiteral(": ") + unmarked_reason(entry.data));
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
    QStringList students;
    QHash<QString, QStringList> files;
    for (const ResultEntry& entry : results_) {
        const QString& student = entry.student;
        if (!files.contains(student))
            students.append(student);
        files[student].append(entry.filename);
    }
    QStringList repeated;
    for (const QString& student : students) {
        const QStringList& names = files.value(student);
        if (names.size() > 1) {
            repeated.append(student + QStringLiteral(": ") + names.join(QStringLiteral(", ")) +
                            QStringLiteral("; the result of ") + names.last() + QStringLiteral(" was kept"));
        }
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
