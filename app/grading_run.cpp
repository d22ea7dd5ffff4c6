#include "app/grading_run.h"

#include "batch/result_store.h"
#include "grading/docx_reader.h"
#include "grading/pdf_text_extractor.h"
#include "reports/result_summary.h"
#include "submission/several_files.h"
#include "ui/background_queue.h"
#include "ui/message_dialog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <utility>

namespace {

// How many identifiers the failure message spells out before it only counts.
constexpr int MAX_NAMED = 3;
// How many unmarked files the "Complete" dialog lists before it only counts.
constexpr int MAX_UNMARKED_LISTED = 5;
// After a refusal, results arriving within this time are not tried: a locked database costs the
// saves one wait per interval, not one per result.
constexpr int RETRY_INTERVAL_MS = 1000;

// Which assessment a result is stored under: its course and title.
QString assessment_key(const GradingResult& result)
{
    return result.course_code + QLatin1Char('\n') + result.assessment;
}

}  // namespace

GradingRun::GradingRun(int pause_ms, QObject* parent)
    : QObject(parent)
    , pause_ms_(pause_ms)
    , saver_(new BackgroundQueue(this))
{
    saver_->setObjectName(QStringLiteral("saver"));
}

GradingRun::~GradingRun()
{
    stop();
    // The save under way ends first; its outcome is not delivered, so it is made again below.
    delete saver_;
    // Nobody is left to ask: what was not stored is tried once more, in order, with one short wait
    // at most. Saving an assessment or a result twice changes nothing.
    for (const UnsavedResult& entry : std::as_const(to_store_)) {
        const GradingResult& result = entry.marked.result;
        const QString key = assessment_key(result);
        if (!entry.run->saved.contains(key)) {
            try {
                DatabaseManager::save_assessment({result.course_code, result.assessment, entry.run->scheme},
                                                 DatabaseManager::GUI_BUSY_TIMEOUT_MS);
            } catch (const DatabaseError&) {
                break;
            }
            entry.run->saved.insert(key);
        }
        if (!store_result(entry.marked, result.assessment, entry.run->scheme, DatabaseManager::GUI_BUSY_TIMEOUT_MS)
                 .isEmpty())
            break;
    }
}

void GradingRun::open_database(std::function<void(const DatabaseOpened&)> then)
{
    saver_->post(
        [] {
            DatabaseOpened opened;
            try {
                DatabaseManager::init_db();
            } catch (const NewerDatabaseError& error) {
                opened.error = error.text;
                opened.newer = true;
            } catch (const DatabaseError& error) {
                opened.error = error.text;
            }
            return opened;
        },
        std::move(then));
}

bool GradingRun::start(const QVector<SubmissionInput>& inputs, const MarkingScheme& scheme, const QString& course_code,
                       const QString& assessment)
{
    if (running_)
        return false;
    results_.clear();
    store_.clear();
    // The earlier run's results still to be stored keep their own scheme.
    run_scheme_ = std::make_shared<RunScheme>(RunScheme{scheme, {}});
    // An earlier run's results the database refused stay, first in line.
    for (UnsavedResult& entry : to_store_)
        entry.index = -1;
    stopped_ = false;
    running_ = true;
    worker_finished_ = false;

    if (worker_) {
        // The previous run's thread has emitted its last signal; let it end before it goes.
        worker_->wait();
        delete worker_;
    }
    worker_ = new GradingWorker(inputs, scheme, course_code, assessment, pause_ms_, this);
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
    const int index = results_.size() - 1;
    const QString& student = marked.input.student;
    // A student's earlier file handed in later than this one keeps counting: this one is not stored.
    if (store_.takes(marked)) {
        // Within the retry interval it is not tried: it shares the refusal of the ones before it.
        to_store_.append({marked, index, refused_recently() ? refusal_ : QString(), run_scheme_});
        save_next();
    }
    emit result_added(index, student, marked.result);
    if (has_other_files(index))
        emit counting_changed(student);
}

bool GradingRun::use_file(int index)
{
    if (index < 0 || index >= results_.size() || !is_stored(results_.at(index).result))
        return false;
    const QString student = results_.at(index).input.student;
    for (int i = 0; i < results_.size(); ++i) {
        if (results_.at(i).input.student == student)
            results_[i].chosen = i == index;
    }
    if (store_.replace_with(results_.at(index))) {
        to_store_.append({results_.at(index), index, refused_recently() ? refusal_ : QString(), run_scheme_});
        save_next();
    }
    emit counting_changed(student);
    return true;
}

bool GradingRun::has_other_files(int index) const
{
    if (index < 0 || index >= results_.size())
        return false;
    const QString& student = results_.at(index).input.student;
    for (int i = 0; i < results_.size(); ++i) {
        if (i != index && results_.at(i).input.student == student)
            return true;
    }
    return false;
}

bool GradingRun::counts(int index) const
{
    return counting_files(results_).contains(index);
}

bool GradingRun::refused_recently() const
{
    return refused_.isValid() && !refused_.hasExpired(RETRY_INTERVAL_MS);
}

void GradingRun::save_next()
{
    if (saving_)
        return;
    if (to_store_.isEmpty() || (refused_recently() && !retry_asked_)) {
        settle();
        return;
    }
    retry_asked_ = false;
    saving_ = true;
    // The earliest first, so a later result of the same student still replaces an earlier one. Its
    // assessment is saved with its run's scheme before the run's first result is stored.
    const UnsavedResult& first = to_store_.constFirst();
    const MarkedSubmission marked = first.marked;
    const std::shared_ptr<RunScheme> run = first.run;
    const QString key = assessment_key(marked.result);
    const bool save_assessment = !run->saved.contains(key);
    saver_->post(
        [marked, scheme = run->scheme, save_assessment, timeout = busy_timeout_ms_] {
            SaveOutcome outcome;
            if (save_assessment) {
                try {
                    DatabaseManager::save_assessment({marked.result.course_code, marked.result.assessment, scheme},
                                                     timeout);
                } catch (const DatabaseError& error) {
                    outcome.reason = error.reason;
                    return outcome;
                }
                outcome.assessment_saved = true;
            }
            outcome.reason = store_result(marked, marked.result.assessment, scheme, timeout);
            return outcome;
        },
        [this, run, key](const SaveOutcome& outcome) {
            if (outcome.assessment_saved)
                run->saved.insert(key);
            on_saved(outcome);
        });
}

void GradingRun::on_saved(const SaveOutcome& outcome)
{
    saving_ = false;
    const QString& reason = outcome.reason;
    if (reason.isEmpty()) {
        refused_.invalidate();
        const int index = to_store_.takeFirst().index;
        if (index >= 0)
            emit result_stored(index);
    } else {
        refused_.start();
        refusal_ = reason;
        // The entry stays in results_, so receipts and the grade sheet still have the result; those
        // after it wait with it.
        to_store_.first().reason = reason;
        for (UnsavedResult& entry : to_store_) {
            if (entry.reason.isEmpty())
                entry.reason = reason;
        }
    }
    save_next();
}

void GradingRun::settle()
{
    // Taken first: what these calls ask for waits for the next time.
    const std::vector<std::function<void()>> waiting = std::exchange(after_saves_, {});
    if (running_ && worker_finished_) {
        running_ = false;
        emit finished();
    }
    for (const std::function<void()>& then : waiting)
        then();
}

void GradingRun::retry_unsaved(std::function<void()> then)
{
    retry_asked_ = true;
    if (then)
        after_saves_.push_back(std::move(then));
    save_next();
}

void GradingRun::when_saved(std::function<void()> then)
{
    if (!saving_) {
        then();
        return;
    }
    after_saves_.push_back(std::move(then));
}

MarkedBatch GradingRun::unsaved_results() const
{
    MarkedBatch batch;
    for (const UnsavedResult& entry : to_store_)
        batch.append(entry.marked);
    return batch;
}

int GradingRun::total_files() const
{
    return worker_ ? worker_->inputs.size() : 0;
}

void GradingRun::on_worker_finished()
{
    // The end of the run tries the refused results once more before it is reported.
    worker_finished_ = true;
    retry_asked_ = true;
    save_next();
}

QString GradingRun::unsaved_names() const
{
    QStringList names;
    for (int i = 0; i < to_store_.size() && i < MAX_NAMED; ++i)
        names.append(to_store_.at(i).marked.input.student);
    QString listed = names.join(QStringLiteral(", "));
    if (to_store_.size() > MAX_NAMED)
        listed += QStringLiteral(" and ") + QString::number(to_store_.size() - MAX_NAMED) + QStringLiteral(" more");
    return listed;
}

QString GradingRun::unsaved_reason() const
{
    return to_store_.isEmpty() ? QString() : to_store_.constFirst().reason;
}

QString GradingRun::unsaved_results_message() const
{
    if (to_store_.isEmpty())
        return QString();
    if (to_store_.size() == 1) {
        return QStringLiteral("Grading finished, but the result of %1 was not saved: %2.")
            .arg(to_store_.constFirst().marked.input.student, unsaved_reason());
    }
    return QStringLiteral("Grading finished, but %1 results were not saved (%2): %3.")
        .arg(QString::number(to_store_.size()), unsaved_names(), unsaved_reason());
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
                        QStringLiteral("; the result of ") + results_.at(several.counts).input.file_name +
                        QStringLiteral(" counts"));
    }
    if (!repeated.isEmpty())
        text += QStringLiteral("\n\nMore than one file for a student (the one handed in last counts; to use another, "
                               "right-click its row and choose \u201CUse this file\u201D):\n") +
                repeated.join(QLatin1Char('\n'));
    return text;
}

void report_run_end(QWidget* parent, GradingRun& run)
{
    if (!run.has_unsaved()) {
        show_message(parent, QStringLiteral("Complete"), run.completion_message(), QStringLiteral("info"));
        return;
    }
    const QString answer = ask_choice(parent, QStringLiteral("Database Error"), run.unsaved_results_message(),
                                      {QStringLiteral("Retry"), QStringLiteral("OK")}, QStringLiteral("error"));
    if (answer != QLatin1String("Retry"))
        return;
    // Asked again once the retry is done, unless the window has gone meanwhile, or a new run has
    // started, whose end reports what is still not stored.
    const QPointer<QWidget> guard(parent);
    run.retry_unsaved([guard, had_parent = parent != nullptr, &run] {
        if ((guard || !had_parent) && !run.is_running())
            report_run_end(guard, run);
    });
}

// Results read back from the database.

bool GradingRun::show_stored(const MarkedBatch& stored)
{
    if (running_)
        return false;
    results_.clear();
    // The database has these already; an earlier run's choices of counting files no longer apply.
    store_.clear();
    // Results the database refused stay first in line, no longer rows of the results page.
    for (UnsavedResult& entry : to_store_)
        entry.index = -1;
    for (const MarkedSubmission& marked : stored) {
        results_.append(marked);
        emit result_added(results_.size() - 1, marked.input.student, marked.result);
    }
    return true;
}
