#include "batch/grading_worker.h"

#include "grading/assignment_grader.h"

#include <algorithm>

GradingWorker::GradingWorker(const QVector<SubmissionInput>& inputs, const MarkingScheme& scheme,
                             const QString& course_code, const QString& assessment, int pause_ms, QObject* parent)
    : QThread(parent)
    , inputs(inputs)
    , scheme(scheme)
    , course_code(course_code)
    , assessment(assessment)
    , pause_ms(pause_ms)
{
    qRegisterMetaType<GradingResult>();
}

void GradingWorker::run()
{
    const int total = inputs.size();
    for (int i = 0; i < total; ++i) {
        if (isInterruptionRequested())
            return;
        GradingResult result = AssignmentGrader(inputs.at(i).path, scheme).analyze();
        // Stopped while this file was read: its result may be the stop itself, not the file's.
        if (isInterruptionRequested())
            return;
        result.course_code = course_code;
        result.assessment = assessment;
        emit result_ready(i, result);
        emit progress(i + 1, total);
        // Sleep in slices so a closing window does not wait out the whole pause.
        for (int slept = 0; slept < pause_ms && !isInterruptionRequested(); slept += 20)
            msleep(std::min(20, pause_ms - slept));
    }
}
