#pragma once

#include "grading/grading_result.h"

#include <QStringList>

// What cost marks in a result: one line per breakdown entry whose comment says "Lost" or whose
// marks deduct ("-"), as "• Category: comment"; the single line "Perfect formatting." when none.
// The window shows the lines one under another, the command-line table joins them with "; ".
QStringList lost_marks_lines(const GradingResult& result);
