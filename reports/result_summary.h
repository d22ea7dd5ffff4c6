#pragma once

#include "grading/grading_result.h"

#include <QString>
#include <QStringList>

// Why a file could not be marked: the comment of its Error entry ("File format not supported" for
// a type the grader does not read). Empty when the file was marked.
QString unmarked_reason(const GradingResult& result);

// The summary of a result, the same in the window and the command-line table:
// - "Could not be marked: {reason}" for a file that could not be marked;
// - otherwise one line per lost mark (BreakdownEntry::is_lost_mark), as "• Category: comment";
// - when none: "Formatting not checked (PDF)" for a PDF result (its formatting is never looked at),
//   else "Perfect formatting.".
// The window shows the lines one under another, the command-line table joins them with "; ".
QStringList result_summary_lines(const GradingResult& result);
