#pragma once

#include "grading/grading_result.h"

#include <QString>

// {"file": ..., "student": ..., "grade": N, "feedback": ..., "breakdown": [[category, marks, comment], ...]}
// on one line, ASCII only.
QString json_line(const QString& file, const GradingResult& result);

// What lost marks, in a few words: the entries that fell short ("Content 23/40") and deductions
// ("Format Penalty -40"), or the feedback when the file was not marked by the DOCX rules.
QString lost_marks(const GradingResult& result);

// The readable table: a header, then one row per file. `student_width` fits the longest identifier.
QString table_header(int student_width);
QString table_row(const QString& file, const GradingResult& result, int student_width);
