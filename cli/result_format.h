#pragma once

#include "grading/grading_result.h"
#include "reports/class_audit.h"
#include "submission/submission_input.h"

#include <QString>

// {"file": ..., "student": ..., "grade": N, "feedback": ..., "breakdown": [[category, marks, comment], ...]}
// on one line, ASCII only; a file from a submissions zip also gets "name" and "origin" after them.
QString json_line(const SubmissionInput& input, const GradingResult& result);

// `line`, a JSON object of one result, with the result's "evidence" as its last member.
QString with_evidence(const QString& line, const GradingResult& result);

// {"summary": {...}}: the class audit as one JSON object on one line, ASCII only (see --help).
QString audit_json(const ClassAudit& audit);

// The explanation of one result under its table row: evidence_text indented, then a blank line.
QStringList explanation_lines(const GradingResult& result);

// The window's summary of the result (result_summary_lines) on one line, joined with "; ".
QString lost_marks(const GradingResult& result);

// The readable table: a header, then one row per file, under the input's shown name ("1234567 ·
// Anna Müller" for a file from an LMS download). `student_width` fits the longest of them.
QString table_header(int student_width);
QString table_row(const SubmissionInput& input, const GradingResult& result, int student_width);
