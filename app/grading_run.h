#pragma once

#include "batch/grading_worker.h"
#include "submission/marked_submission.h"

#include <QObject>
#include <QString>
#include <QVector>

class QWidget;

// The latest grading run: its worker thread, the results the worker sent (entry i is row i of the
// results page), their saving to the database and the saves the database refused.
class GradingRun : public QObject
{
    Q_OBJECT

public:
    // `pause_ms`: the worker's pause after each file (GradingWorker).
    explicit GradingRun(int pause_ms = GradingWorker::DEFAULT_PAUSE_MS, QObject* parent = nullptr);
    ~GradingRun() override;

    // Marks a copy of `inputs` in the background, replacing the previous run's results. Refused
    // (false) while a run goes on.
    bool start(const QVector<SubmissionInput>& inputs, const QString& rubric, const QString& course_code);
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
    // Tries the results the database refused once more, in the order they came; true when none is
    // left. Stops at the first refusal, so a locked database costs one wait, not one per result.
    bool retry_unsaved();
    bool has_unsaved() const { return !unsaved_results_.isEmpty(); }

    // The "Complete" text: the closing sentence, then the files that could not be marked (at most
    // five, then how many more) and the students with more than one file (whose result was kept).
    QString completion_message() const;

    // A result, kept, stored, then announced. Public so that results can be fed in without a thread.
    void add_result(const MarkedSubmission& marked);

signals:
    void progress(int percent);
    void result_added(int index, const QString& student, const GradingResult& result);
    void finished();

private:
    void on_result(int index, const GradingResult& result);
    void on_progress(int current, int total);
    void on_worker_finished();

    const int pause_ms_;
    GradingWorker* worker_ = nullptr;
    MarkedBatch results_;
    // A result the database refused, kept to be tried again when the next result arrives and when
    // the run ends. Reported once, at the end, so a failing database cannot stack dialogs over the run.
    struct UnsavedResult {
        MarkedSubmission marked;
        QString reason;  // the database's latest refusal
    };
    bool save(UnsavedResult& entry);

    QVector<UnsavedResult> unsaved_results_;
    bool running_ = false;
    bool stopped_ = false;
};

// The window's end of a run: "Complete" with completion_message(), or, while results are still not
// stored, a "Database Error" naming them and offering "Retry" until they are stored or the user
// lets them go ("OK"; they stay in the run's results for receipts and the grade sheet).
void report_run_end(QWidget* parent, GradingRun& run);
