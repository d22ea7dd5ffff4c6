#include "batch/grading_worker.h"

#include "batch/batch_marker.h"

#include <algorithm>

int GradingWorker::row_pace_ms(int files, int pause_ms)
{
    if (files <= 0 || pause_ms <= 0)
        return std::max(pause_ms, 0);
    return std::min(pause_ms, MAX_PACING_MS / files);
}

GradingWorker::GradingWorker(const QVector<SubmissionInput>& inputs, const MarkingScheme& scheme,
                             const QString& course_code, const QString& assessment, int pause_ms, int jobs,
                             QObject* parent)
    : QThread(parent)
    , inputs(inputs)
    , scheme(scheme)
    , course_code(course_code)
    , assessment(assessment)
    , pause_ms(pause_ms)
    , jobs(jobs > 0 ? jobs : usable_cpu_count())
    , pace_ms(row_pace_ms(inputs.size(), pause_ms))
{
    qRegisterMetaType<MarkedSubmission>();
}

void GradingWorker::run()
{
    const int total = inputs.size();
    clock_.start();
    latest_row_ms_ = -1;
    const auto deliver = [&](int index, const MarkedSubmission& delivered) {
        // The pause runs from the previous row, so that files slower to mark than the pace are not
        // kept waiting on top; meanwhile the marking threads go on with the files after it.
        pace_from_latest_row(pace_ms);
        if (isInterruptionRequested())
            return;
        MarkedSubmission marked = delivered;
        marked.result.course_code = course_code;
        marked.result.assessment = assessment;
        emit result_ready(index, marked);
        emit progress(index + 1, total);
        latest_row_ms_ = clock_.elapsed();
    };
    // Stopped, no file is begun and nothing more is delivered: a file being read then may give the
    // stop itself (its read cut short) as its result, not the file's.
    mark_batch(inputs, scheme, jobs, deliver, read_text, [this] { return isInterruptionRequested(); });
    if (!isInterruptionRequested())
        pace_from_latest_row(pace_ms);
}

void GradingWorker::pace_from_latest_row(qint64 ms)
{
    if (latest_row_ms_ < 0)
        return;
    const qint64 until = latest_row_ms_ + ms;
    for (qint64 now = clock_.elapsed(); now < until && !isInterruptionRequested(); now = clock_.elapsed())
        msleep(static_cast<unsigned long>(std::min<qint64>(20, until - now)));
}
