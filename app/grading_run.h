#pragma once

#include "batch/grading_worker.h"
#include "batch/result_store.h"
#include "storage/database_manager.h"
#include "submission/marked_submission.h"
#include "submission/review_rules.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class BackgroundQueue;
class QWidget;

// The latest grading run: its worker thread, the results the worker sent (entry i is row i of the
// results page), their saving to the database and the saves the database refused. Saves run on a
// thread of their own, one at a time in the order the results came (so a later result of a student
// still replaces an earlier one); the GUI thread never waits for the database.
class GradingRun : public QObject
{
    Q_OBJECT

public:
    // `pause_ms`: the worker's pause after each row (GradingWorker, which shortens it for a large
    // class). `jobs`: the files marked at once; 0 for the CPUs the process may run on.
    explicit GradingRun(int pause_ms = GradingWorker::DEFAULT_PAUSE_MS, QObject* parent = nullptr, int jobs = 0);
    // Stops the run, and stores what has not been stored yet while it waits at most once.
    ~GradingRun() override;

    // How long each save waits for another program's lock before it counts as refused.
    void set_busy_timeout_ms(int ms) { busy_timeout_ms_ = ms; }

    // How opening the results database went: empty, or DatabaseError::text; `newer` when the file
    // is of a newer program's layout (NewerDatabaseError).
    struct DatabaseOpened {
        QString error;
        bool newer = false;
    };
    // Opens the results database (DatabaseManager::init_db: its layout made or upgraded, a newer one
    // refused) on the saves' thread, so that every save waits behind it and the GUI thread never
    // does; `then` is called with the outcome, before the outcome of any save posted later.
    void open_database(std::function<void(const DatabaseOpened&)> then);

    // Marks a copy of `inputs` by `scheme` in the background, replacing the previous run's results
    // (results an earlier run could not store are kept, to be stored first, each with its own run's
    // assessment and scheme). Each result is stored under `course_code` and `assessment` (its
    // title; empty: the course's unnamed one) with `scheme`, which is saved as the assessment's
    // before the first of them. Refused (false) while a run goes on.
    bool start(const QVector<SubmissionInput>& inputs, const MarkingScheme& scheme, const QString& course_code,
               const QString& assessment = QString());
    // Optional: handed to the worker of each run started after it (GradingWorker::read_text), so
    // that work on each file's text runs on the marking threads, beside the marking; `index` is into
    // that run's inputs, which is also the row its result takes. Empty: the texts are not kept.
    void set_read_text(std::function<void(int index, const QString& text)> read_text)
    {
        read_text_ = std::move(read_text);
    }

    // Optional: the fingerprints kept with results().at(index) when it is stored (its file's, taken
    // as it was marked); asked on the GUI thread as the save is posted. Empty: none are kept.
    void set_fingerprints(std::function<StoredFingerprints(int index)> fingerprints)
    {
        fingerprints_ = std::move(fingerprints);
    }

    // From start() until the worker has finished and the saves of its results have been tried.
    bool is_running() const { return running_; }

    // Cuts the run short at once, stopping the file being read (which gets no result); what the
    // worker already sent is still stored and reported through result_added, but the run ends
    // without its closing report.
    void stop();
    bool stopped() const { return stopped_; }

    // Entry i is row i of the results page.
    const MarkedBatch& results() const { return results_; }
    GradingWorker* worker() const { return worker_; }
    // How many files the run was given (0 before the first run).
    int total_files() const;

    // What the database has not yet stored, short enough for a message box; empty if nothing.
    QString unsaved_results_message() const;
    // The results not stored yet, in the order they came; a save under way counts until it is done.
    bool has_unsaved() const { return !to_store_.isEmpty(); }
    MarkedBatch unsaved_results() const;
    // Who they are ("k1, k2, k3 and 2 more") and the database's latest refusal.
    QString unsaved_names() const;
    QString unsaved_reason() const;
    // A save is under way: has_unsaved() may still change.
    bool saving() const { return saving_; }
    // Tries the results not stored once more, in the order they came, and calls `then` once that is
    // done (at once when there is nothing to store). Stops at the first refusal, so a locked
    // database costs one wait, not one per result.
    void retry_unsaved(std::function<void()> then = {});
    // Calls `then` once no save is under way (at once when none is).
    void when_saved(std::function<void()> then);
    // Lets the results not stored go (the lecturer chose so, or has them in a file).
    void discard_unsaved() { to_store_.clear(); }

    // The "Complete" text: the closing sentence, then the files that could not be marked (at most
    // five, then how many more), the students with more than one file (whose result was kept) and
    // the students whose changed file reset the lecturer's review of their result.
    QString completion_message() const;
    // The students of the latest run whose stored result was adjusted, reviewed or released, and
    // whose file, marked again, had changed: their review went back to Marked (review_rules.h
    // `remark`). In the order they were stored.
    const QStringList& reset_students() const { return reset_students_; }

    // A result, kept, handed to the saves when it is the one of its student's files that counts so
    // far (submission/several_files.h), then announced. Public so that results can be fed in
    // without a thread.
    void add_result(const MarkedSubmission& marked);

    // The lecturer's choice: results().at(index) is the one of its student's files that counts,
    // stored in place of the one stored before. False when there is no such result.
    bool use_file(int index);
    // Whether results().at(index) is one of several files of its student, and whether it counts.
    bool has_other_files(int index) const;
    bool counts(int index) const;

signals:
    void progress(int percent);
    // The lecturer's part of results().at(index) is now as stored (a review step, or marking again
    // keeping what was stored).
    void review_changed(int index);
    // Whether the assessment of the results uses the marking workflow, as stored.
    void workflow_changed(bool on);
    void result_added(int index, const QString& student, const GradingResult& result);
    // results().at(index) is in the database.
    void result_stored(int index);
    // Which of `student`'s files counts has changed (a later file, or the lecturer's choice).
    void counting_changed(const QString& student);
    void finished();

private:
    void on_result(int index, const MarkedSubmission& marked);
    void on_progress(int current, int total);
    void on_worker_finished();

    // A run's scheme, shared by its results until each is stored, and the assessments (course and
    // title, joined by a line feed) already saved with it.
    struct RunScheme {
        MarkingScheme scheme;
        QSet<QString> saved;
    };
    struct SaveOutcome {
        bool assessment_saved = false;
        QString reason;  // the database's refusal; empty when stored
        StoreOutcome stored;
    };
    // Starts the next save when there is one to start, or else settles.
    void save_next();
    void on_saved(const SaveOutcome& outcome);
    // No save under way: the run may end, and whoever waited for the saves is told.
    void settle();
    bool refused_recently() const;

    const int pause_ms_;
    const int jobs_;
    std::function<void(int, const QString&)> read_text_;
    std::function<StoredFingerprints(int)> fingerprints_;
    int busy_timeout_ms_ = DatabaseManager::WINDOW_BUSY_TIMEOUT_MS;
    GradingWorker* worker_ = nullptr;
    BackgroundQueue* saver_ = nullptr;
    MarkedBatch results_;
    CountingStore store_;  // which of each student's files the database has
    // A result not stored yet. One the database refused is tried again when the next result arrives
    // (once the retry interval is over) and when the run ends; reported once, at the end, so a
    // failing database cannot stack dialogs over the run.
    struct UnsavedResult {
        MarkedSubmission marked;
        int index = -1;                  // in results_; -1 for an earlier run's
        QString reason;                  // the database's latest refusal; empty while not yet tried
        std::shared_ptr<RunScheme> run;  // of the run that marked it
    };
    // The latest run's; before the first, results fed in through add_result are stored by the
    // default scheme.
    std::shared_ptr<RunScheme> run_scheme_ = std::make_shared<RunScheme>(RunScheme{default_scheme(), {}});
    QVector<UnsavedResult> to_store_;  // the first is the one being saved
    bool saving_ = false;
    bool retry_asked_ = false;  // the next save starts even within the retry interval
    QElapsedTimer refused_;     // since the latest refusal; invalid when the latest save worked
    QString refusal_;
    std::vector<std::function<void()>> after_saves_;
    bool running_ = false;
    bool worker_finished_ = false;
    bool stopped_ = false;
    QStringList reset_students_;

    // Results read back from the database.
public:
    // Shows `stored` as the results of a run that has finished: they replace the results, each
    // announced through result_added, in order. Nothing is saved (they are stored already) and no
    // worker starts; results an earlier run could not store stay, to be stored first. Refused
    // (false) while a run goes on. `workflow`: whether their assessment uses the marking workflow,
    // read with them.
    bool show_stored(const MarkedBatch& stored, bool workflow = false);

    // The lecturer's review of the results. Each step goes to the database on the saves' thread,
    // after every save posted before it, so the GUI thread never waits and a result is never changed
    // before it is stored; results() then takes the review as the database kept it, and nothing the
    // database refused. `then` is called on the GUI thread once it is done.

    // Why results().at(index) cannot be reviewed now, in a sentence naming the student; empty when
    // it can: it is stored, its run has ended, and it is the one of its student's files that counts.
    QString review_refusal(int index) const;

    struct ReviewDone {
        QString error;          // the database failed (locked, read-only): nothing was stored
        ReviewOutcome outcome;  // otherwise what it did: refused (outcome.refused) or stored
    };
    void review(int index, const ReviewRequest& request, std::function<void(const ReviewDone&)> then);
    // The same step on several results, one after another; stops at the first database failure.
    void review_each(const QVector<int>& indices, const ReviewRequest& request,
                     std::function<void(const QVector<ReviewDone>&)> then);

    struct ReleaseDone {
        QString error;
        ReleaseOutcome outcome;
    };
    // Releases the results of `students` (each the counting file's) in one transaction; the
    // database turns the assessment's workflow on with it.
    void release(const QStringList& students, std::function<void(const ReleaseDone&)> then);

    // Whether the assessment of the results uses the marking workflow, as read when the run started
    // (or with the stored results shown) or as the lecturer has set it since.
    bool workflow() const { return workflow_; }
    // Turns it on or off; `then` gets the database's refusal, empty when stored.
    void set_workflow(bool on, std::function<void(const QString&)> then);

    struct HistoryRead {
        QString error;
        QVector<HistoryEntry> entries;
    };
    void read_history(int index, std::function<void(const HistoryRead&)> then);

    // A review stored elsewhere (the graded assessments page) for the student's result of that
    // course and assessment: the result shown for it takes it.
    void adopt_review(const QString& course_code, const QString& assessment, const QString& student,
                      const Review& review);

private:
    // Whether results().at(index) is still the one a step was asked for: the same run's, the same student.
    bool still_shown(int index, int generation, const QString& student) const;
    // Reads whether the assessment uses the workflow; workflow_changed tells.
    void read_workflow(const QString& course_code, const QString& assessment);
    void take_review(int index, const Review& review);

    bool workflow_ = false;
    int generation_ = 0;  // a new run or stored results shown: the rows are others
};

// The window's end of a run: "Complete" with completion_message(), or, while results are still not
// stored, a "Database Error" naming them and offering "Retry" until they are stored or the user
// lets them be ("OK"; they stay in the run's results for receipts and the grade sheet, and closing
// the window asks about them).
void report_run_end(QWidget* parent, GradingRun& run);
