#pragma once

#include "grading/grading_result.h"
#include "reports/class_audit.h"
#include "storage/database_manager.h"
#include "submission/marked_submission.h"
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

// The same row with the final mark: "68 (marked 60)" when the lecturer adjusted it.
QString table_row(const MarkedSubmission& marked, int student_width);

// `line`, a JSON object of one stored result, with its "review" as its last member when the
// lecturer has a part in it or the workflow is on: {"final_grade": 68 or null, "reason": ...,
// "comment": ..., "state": "reviewed"}; `line` as it is otherwise.
QString with_review(const QString& line, const MarkedSubmission& marked, bool workflow);

// One stored result after a review command: "S1001  68 (marked 60)  Reviewed" ("not marked" for a
// result with no mark).
QString review_status_line(const MarkedSubmission& marked);

// One row of the history on one line: "{when}  {user}  {student}  {what}  {previous} -> {new}" and
// "  ({reason})"; a value none is "(none)", a comment quoted with its line breaks as "\n".
QString history_line(const HistoryEntry& entry);
// The same as a JSON object: {"when", "user", "student", "what", "previous", "new", "reason"}, none
// as null.
QString history_json(const HistoryEntry& entry);
