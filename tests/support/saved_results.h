#pragma once

#include "storage/database_manager.h"
#include "submission/marked_submission.h"

#include <QString>

// A marked result made by hand for the student under `student`, with what a test gives it.
inline MarkedSubmission marked_result(const QString& student, int grade, const QString& feedback,
                                      const Breakdown& breakdown)
{
    MarkedSubmission marked;
    marked.input.student = student;
    marked.input.display = student;
    marked.result.grade = grade;
    marked.result.feedback = feedback;
    marked.result.breakdown = breakdown;
    return marked;
}

// Saves such a result in the course's unnamed assessment, marked by the default scheme, as a run
// without an assessment stores its results.
inline void save_marked(const QString& course, const QString& student, int grade, const QString& feedback,
                        const Breakdown& breakdown, int busy_timeout_ms = DatabaseManager::BUSY_TIMEOUT_MS)
{
    DatabaseManager::save_result(course, QString(), marked_result(student, grade, feedback, breakdown),
                                 default_scheme(), busy_timeout_ms);
}
