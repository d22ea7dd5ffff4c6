#pragma once

#include "grading/grading_result.h"

#include <QString>
#include <QStringList>
#include <QThread>

// The background half of a grading run: marks its own copy of the queue in order and hands each
// result to the GUI thread through queued signals. Shares nothing with the window.
class GradingWorker : public QThread
{
    Q_OBJECT

public:
    GradingWorker(const QStringList& files, const QString& rubric, const QString& course_code,
                  QObject* parent = nullptr);

    const QStringList files;
    const QString rubric;
    const QString course_code;

    // Pause after each file, so rows visibly arrive one at a time.
    static constexpr int PAUSE_MS = 200;

signals:
    void result_ready(const QString& filename, const GradingResult& result, const QString& filepath);
    void progress(int current, int total);
    // The end of the run is QThread::finished, emitted once run() has returned after the last pause.

protected:
    void run() override;
};
