#pragma once

#include "grading/grading_result.h"

#include <QString>
#include <QStringList>

// What a student is told about a result, in plain sentences made from its evidence: one for each
// breakdown entry that cost marks ("Your essay has 412 words; the assignment asks for at least
// 500."), a short one saying so when none did, or why the file could not be marked. A result
// without evidence (as read back from the database) gets sentences from its marks alone.
QStringList student_feedback_sentences(const GradingResult& result);

// The sentences joined by a space: the feedback comment a return pack gives the student.
QString student_feedback(const GradingResult& result);
