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

GradingRun::GradingRun(int pause_ms, QObject* parent, int jobs)
    : QObject(parent)
    , pause_ms_(pause_ms)
    , jobs_(jobs)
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
    ++generation_;
    reset_students_.clear();
    // Read before the first save, long before the run's end, when the exports need it.
    workflow_ = false;
    read_workflow(course_code, assessment);
    // Knowing the whole queue, only each student's file that counts is stored: another of their
    // files passing through the database would count as a changed file and reset their review.
    store_ = CountingStore(inputs);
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
    worker_ = new GradingWorker(inputs, scheme, course_code, assessment, pause_ms_, jobs_, this);
    worker_->read_text = read_text_;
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

void GradingRun::on_result(int, const MarkedSubmission& marked)
{
    // With the digest of the bytes marked, so the saves need not read the file again.
    add_result(marked);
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
    const StoredFingerprints prints =
        fingerprints_ && first.index >= 0 ? fingerprints_(first.index) : StoredFingerprints();
    saver_->post(
        [marked, scheme = run->scheme, save_assessment, prints, timeout = busy_timeout_ms_] {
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
            outcome.stored = store_marked(marked, marked.result.assessment, scheme, timeout, prints);
            outcome.reason = outcome.stored.error;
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
        const UnsavedResult saved = to_store_.takeFirst();
        const int index = saved.index;
        const StoreOutcome& stored = outcome.stored;
        if (stored.stored && stored.remark.kind == Remark::Kind::ChangedAndReset && index >= 0 &&
            !reset_students_.contains(saved.marked.input.student))
            reset_students_.append(saved.marked.input.student);
        if (index >= 0 && stored.stored) {
            // What the database has: an unchanged file keeps the lecturer's review.
            results_[index].file = stored.marked.file;
            take_review(index, stored.marked.review);
        }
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
    if (const QString reset = reset_students_text(reset_students_); !reset.isEmpty())
        text += QStringLiteral("\n\n") + reset + QLatin1Char('.');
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

bool GradingRun::show_stored(const MarkedBatch& stored, bool workflow)
{
    if (running_)
        return false;
    results_.clear();
    ++generation_;
    reset_students_.clear();
    workflow_ = workflow;
    emit workflow_changed(workflow_);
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

// The lecturer's review.

namespace {

QString who(const MarkedSubmission& marked)
{
    return marked.input.display.isEmpty() ? marked.input.student : marked.input.display;
}

}  // namespace

QString GradingRun::review_refusal(int index) const
{
    if (index < 0 || index >= results_.size())
        return QStringLiteral("There is no such result.");
    const MarkedSubmission& marked = results_.at(index);
    if (running_)
        return QStringLiteral("The results can be reviewed once the run has ended.");
    if (!is_stored(marked.result))
        return who(marked) + QStringLiteral(": a part of the program is missing, so its file has no result to review.");
    if (!counts(index))
        return who(marked) + QStringLiteral(": another of this student's files counts. To review this one, "
                                            "right-click its row and choose \u201CUse this file\u201D first.");
    for (const UnsavedResult& entry : to_store_) {
        if (entry.marked.input.student == marked.input.student)
            return who(marked) + QStringLiteral(": its result is not stored yet") +
                   (entry.reason.isEmpty() ? QString() : QStringLiteral(" (") + entry.reason + QLatin1Char(')')) +
                   QStringLiteral(". Review it once it is stored.");
    }
    return QString();
}

bool GradingRun::still_shown(int index, int generation, const QString& student) const
{
    return generation == generation_ && index >= 0 && index < results_.size() &&
           results_.at(index).input.student == student;
}

void GradingRun::take_review(int index, const Review& review)
{
    results_[index].review = review;
    emit review_changed(index);
}

void GradingRun::review(int index, const ReviewRequest& request, std::function<void(const ReviewDone&)> then)
{
    review_each({index}, request, [then = std::move(then)](const QVector<ReviewDone>& done) {
        if (then)
            then(done.isEmpty() ? ReviewDone{} : done.constFirst());
    });
}

void GradingRun::review_each(const QVector<int>& indices, const ReviewRequest& request,
                             std::function<void(const QVector<ReviewDone>&)> then)
{
    struct Target {
        int index;
        QString course;
        QString assessment;
        QString student;
    };
    QVector<Target> targets;
    for (const int index : indices) {
        if (index < 0 || index >= results_.size())
            continue;
        const MarkedSubmission& marked = results_.at(index);
        targets.append({index, marked.result.course_code, marked.result.assessment, marked.input.student});
    }
    saver_->post(
        [targets, request, timeout = busy_timeout_ms_] {
            QVector<ReviewDone> done;
            for (const Target& target : targets) {
                ReviewDone one;
                try {
                    one.outcome = DatabaseManager::apply_review(target.course, target.assessment, target.student,
                                                                request, timeout);
                } catch (const DatabaseError& error) {
                    one.error = error.reason;
                    done.append(one);
                    break;
                }
                done.append(one);
            }
            return done;
        },
        [this, targets, generation = generation_, then = std::move(then)](const QVector<ReviewDone>& done) {
            for (int i = 0; i < done.size(); ++i) {
                const Target& target = targets.at(i);
                const ReviewOutcome& outcome = done.at(i).outcome;
                // Refused by the rules, the outcome still holds what is stored: another program's doing
                // is shown too.
                const bool read = done.at(i).error.isEmpty() &&
                                  (outcome.done() || outcome.refusal == ReviewOutcome::Refusal::NotAllowed);
                if (read && still_shown(target.index, generation, target.student))
                    take_review(target.index, outcome.marked.review);
            }
            if (then)
                then(done);
        });
}

void GradingRun::release(const QStringList& students, std::function<void(const ReleaseDone&)> then)
{
    if (results_.isEmpty())
        return;
    const QString course = results_.constFirst().result.course_code;
    const QString assessment = results_.constFirst().result.assessment;
    saver_->post(
        [course, assessment, students, timeout = busy_timeout_ms_] {
            ReleaseDone done;
            try {
                done.outcome = DatabaseManager::release(course, assessment, students, timeout);
            } catch (const DatabaseError& error) {
                done.error = error.reason;
            }
            return done;
        },
        [this, course, assessment, generation = generation_, then = std::move(then)](const ReleaseDone& done) {
            if (done.error.isEmpty() && done.outcome.done() && generation == generation_) {
                const QStringList released = done.outcome.released + done.outcome.already;
                for (const int index : counting_files(results_)) {
                    const MarkedSubmission& marked = results_.at(index);
                    if (marked.result.course_code == course && marked.result.assessment == assessment &&
                        released.contains(marked.input.student) && marked.review.state != Review::State::Released) {
                        Review review = marked.review;
                        review.state = Review::State::Released;
                        take_review(index, review);
                    }
                }
                // Releasing turns the assessment's workflow on.
                if (!workflow_) {
                    workflow_ = true;
                    emit workflow_changed(true);
                }
            }
            if (then)
                then(done);
        });
}

void GradingRun::read_workflow(const QString& course, const QString& assessment)
{
    struct Read {
        bool on = false;
        bool read = false;
    };
    saver_->post(
        [course, assessment, timeout = busy_timeout_ms_] {
            Read read;
            try {
                read.on = DatabaseManager::uses_workflow(course, assessment, timeout);
                read.read = true;
            } catch (const DatabaseError&) {
                // Off, as for an assessment never saved: nothing leaves that the lecturer has not seen.
            }
            return read;
        },
        [this, generation = generation_](const Read& read) {
            if (generation != generation_ || !read.read)
                return;
            workflow_ = read.on;
            emit workflow_changed(workflow_);
        });
}

void GradingRun::set_workflow(bool on, std::function<void(const QString&)> then)
{
    if (results_.isEmpty())
        return;
    const QString course = results_.constFirst().result.course_code;
    const QString assessment = results_.constFirst().result.assessment;
    saver_->post(
        [course, assessment, on, timeout = busy_timeout_ms_] {
            try {
                DatabaseManager::set_workflow(course, assessment, on, timeout);
            } catch (const DatabaseError& error) {
                return error.reason;
            }
            return QString();
        },
        [this, on, generation = generation_, then = std::move(then)](const QString& error) {
            if (error.isEmpty() && generation == generation_)
                workflow_ = on;
            // Told either way, so that the switch shows what is stored.
            if (generation == generation_)
                emit workflow_changed(workflow_);
            if (then)
                then(error);
        });
}

void GradingRun::read_history(int index, std::function<void(const HistoryRead&)> then)
{
    if (index < 0 || index >= results_.size())
        return;
    const MarkedSubmission& marked = results_.at(index);
    saver_->post(
        [course = marked.result.course_code, assessment = marked.result.assessment, student = marked.input.student,
         timeout = busy_timeout_ms_] {
            HistoryRead read;
            try {
                read.entries = DatabaseManager::history(course, assessment, student, timeout);
            } catch (const DatabaseError& error) {
                read.error = error.reason;
            }
            return read;
        },
        std::move(then));
}

void GradingRun::adopt_review(const QString& course_code, const QString& assessment, const QString& student,
                              const Review& review)
{
    for (const int index : counting_files(results_)) {
        const MarkedSubmission& marked = results_.at(index);
        if (marked.input.student == student && marked.result.course_code == course_code &&
            marked.result.assessment == assessment && marked.review != review)
            take_review(index, review);
    }
}
