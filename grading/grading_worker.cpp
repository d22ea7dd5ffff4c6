#include "grading/grading_worker.h"

#include "grading/assignment_grader.h"

#include <QFileInfo>

GradingWorker::GradingWorker(const QStringList& files, const QString& rubric, const QString& course_code,
                             QObject* parent)
    : QThread(parent)
    , files(files)
    , rubric(rubric)
    , course_code(course_code)
{
    qRegisterMetaType<GradingResult>();
}

void GradingWorker::run()
{
    const int total = files.size();
    for (int i = 0; i < total; ++i) {
        if (isInterruptionRequested())
            return;
        const QString& path = files.at(i);
        GradingResult result = AssignmentGrader(path, rubric).analyze();
        // Stopped while this file was read: its result may be the stop itself, not the file's.
        if (isInterruptionRequested())
            return;
        result.course_code = course_code;
        emit result_ready(QFileInfo(path).fileName(), result, path);
        emit progress(i + 1, total);
        // Sleep in slices so a closing window does not wait out the whole pause.
        for (int slept = 0; slept < PAUSE_MS && !isInterruptionRequested(); slept += 20)
            msleep(20);
    }
}
