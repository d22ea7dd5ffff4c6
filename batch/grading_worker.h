#pragma once

#include "grading/grading_result.h"
#include "grading/marking_scheme.h"
#include "submission/submission_input.h"

#include <QString>
#include <QThread>
#include <QVector>

// The background half of the window's grading run: marks its own copy of the queue in order and
// hands each result to the GUI thread through queued signals. Shares nothing with the window.
class GradingWorker : public QThread
{
    Q_OBJECT

public:
    // Pause after each file, so rows visibly arrive one at a time.
    static constexpr int DEFAULT_PAUSE_MS = 200;

    // `assessment`: its title; empty for the course's unnamed one.
    GradingWorker(const QVector<SubmissionInput>& inputs, const MarkingScheme& scheme, const QString& course_code,
                  const QString& assessment, int pause_ms = DEFAULT_PAUSE_MS, QObject* parent = nullptr);

    const QVector<SubmissionInput> inputs;
    const MarkingScheme scheme;
    const QString course_code;
    const QString assessment;
    const int pause_ms;

signals:
    // The result of inputs[index], with the run's course code and assessment attached.
    void result_ready(int index, const GradingResult& result);
    void progress(int current, int total);
    // The end of the run is QThread::finished, emitted once run() has returned after the last pause.

protected:
    void run() override;
};
