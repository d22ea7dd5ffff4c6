#pragma once

#include "grading/grading_result.h"

#include <QString>

// `text` as a JSON string literal, ASCII only: non-ASCII as lower-case \u escapes (surrogate pairs
// above U+FFFF), controls in the JSON manner.
QString json_string(const QString& text);

// The stored form of a breakdown: [["cat", "marks", "comment"], ...] with ", " between elements.
QString breakdown_json(const Breakdown& breakdown);
