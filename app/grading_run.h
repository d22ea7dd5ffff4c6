#pragma once

#include "grading/grading_result.h"
#include "lms/submission_name.h"

#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

class GradingWorker;
class SubmissionIdentities;
class QWidget;

// One result of the latest run: what was marked, its result, and the run's course code.
struct ResultEntry {
    QString filepath;  // full path
    QString filename;  // base name; for a file from a submissions zip, the name it was handed in under
    GradingResult data;
    QString course;
    QString student;  // the identifier it is stored under
    QString display;  // what the results table shows: "1234567 · Anna Müller", else the identifier
    std::optional<SubmissionOrigin> origin;  // for a file from an LMS submissions zip
};

// The latest grading run: its worker thread, the results the worker sent (entry i is row i of the
// results page), their saving to the database and the saves the database refused.
class GradingRun : public QObject
{
    Q_OBJECT

public:
    explicit GradingRun(QObject* parent = nullptr);
    ~GradingRun() override;

    // Who the files belong to; without it, each file belongs to its base name. It must outlive the
    // run.
    void use_identities(const SubmissionIdentities* identities) { identities_ = identities; }

    // Marks a copy of `files` in the background, replacing the previous run's results. Refused
    // (false) while a run goes on.
    bool start(const QStringList& files, const QString& rubric, const QString& course_code);
    bool is_running() const { return running_; }

    // Cuts the run short at once, stopping the file being read (which gets no result); what the
    // worker already sent is still stored and reported through result_added, but the run ends
    // without its closing report.
    void stop();
    bool stopped() const { return stopped_; }

    const QVector<ResultEntry>& results() const { return results_; }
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

    // The worker's result, kept, stored, then announced. Public so that results can be fed in
    // without a thread.
    void add_result(const QString& filename, const GradingResult& result, const QString& filepath);

signals:
    void progress(int percent);
    void result_added(int index, const QString& student, const GradingResult& result);
    void finished();

private:
    void on_progress(int current, int total);
    void on_worker_finished();

    GradingWorker* worker_ = nullptr;
    const SubmissionIdentities* identities_ = nullptr;
    QVector<ResultEntry> results_;
    // A result the database refused, kept to be tried again when the next result arrives and when
    // the run ends. Reported once, at the end, so a failing database cannot stack dialogs over the run.
    struct UnsavedResult {
        QString student;
        GradingResult result;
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
