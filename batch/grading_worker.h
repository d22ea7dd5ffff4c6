#pragma once

#include "grading/marking_scheme.h"
#include "submission/marked_submission.h"
#include "submission/submission_input.h"

#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <QVector>

#include <functional>

// The background half of the window's grading run: marks its own copy of the queue on several
// threads (mark_batch) and hands each result to the GUI thread in queue order through queued
// signals, paced so that rows visibly arrive one at a time. Shares nothing with the window.
class GradingWorker : public QThread
{
    Q_OBJECT

public:
    // The pause after each row, so that the rows of a few files visibly arrive one at a time.
    static constexpr int DEFAULT_PAUSE_MS = 200;
    // What the pauses of a whole run come to at most: a class of hundreds is not kept waiting.
    static constexpr int MAX_PACING_MS = 1000;
    // The pause after each row of a run of `files`: `pause_ms`, shortened so that the run's pauses
    // come to at most MAX_PACING_MS (200 ms for three files; 3 ms each for 300).
    static int row_pace_ms(int files, int pause_ms);

    // `assessment`: its title; empty for the course's unnamed one. `jobs`: the files marked at
    // once; 0 for the CPUs the process may run on (usable_cpu_count), as the command line does.
    GradingWorker(const QVector<SubmissionInput>& inputs, const MarkingScheme& scheme, const QString& course_code,
                  const QString& assessment, int pause_ms = DEFAULT_PAUSE_MS, int jobs = 0, QObject* parent = nullptr);

    const QVector<SubmissionInput> inputs;
    const MarkingScheme scheme;
    const QString course_code;
    const QString assessment;
    const int pause_ms;
    const int jobs;     // at least 1
    const int pace_ms;  // row_pace_ms(inputs.size(), pause_ms): the pause the run keeps after each row

    // Optional, set before start(): called with the text each file was marked from (empty for one
    // not marked), `index` into `inputs`, on the marking threads, several at once, before that
    // file's result_ready; for work on the text that should run beside the marking (similarity
    // fingerprints). A file being read when the run is stopped may reach it and still get no
    // result_ready. Unset, the text is not kept at all.
    std::function<void(int index, const QString& text)> read_text;

signals:
    // The result of inputs[index], with the digest of the file it was marked from (mark_one) and the
    // run's course code and assessment attached. In queue order, each index once.
    void result_ready(int index, const MarkedSubmission& marked);
    void progress(int current, int total);
    // The end of the run is QThread::finished, emitted once run() has returned after the last pause.

protected:
    void run() override;

private:
    // Sleeps until `ms` have passed since the latest row (at once when they have), in slices so
    // that a closing window does not wait out the pause.
    void pace_from_latest_row(qint64 ms);
    QElapsedTimer clock_;
    qint64 latest_row_ms_ = -1;  // on clock_; -1 before the first row
};
