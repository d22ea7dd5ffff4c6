#pragma once

#include "grading/grading_result.h"

#include <QString>

#include <optional>

// `text` as a JSON string literal, ASCII only: non-ASCII as lower-case \u escapes (surrogate pairs
// above U+FFFF), controls in the JSON manner.
QString json_string(const QString& text);

// The stored form of a breakdown: [["cat", "marks", "comment"], ...] with ", " between elements.
QString breakdown_json(const Breakdown& breakdown);

// A breakdown read back from its stored form, for the records kept before the typed breakdown was:
// their marks text is all there is of the numbers. Under a category, "a/b" is a criterion (a share
// for Content, which the rubric match is), "-n" a deduction, "N/A" not assessed and "n" a score;
// every entry must give its own marks text back. An Error entry is a failure, whatever it says
// ("Not marked", or "0" and "0/100" as earlier versions wrote them), of a file of no supported
// type when it says "0/100" or "File format not supported". nullopt when the text is not that
// form or an entry reads otherwise.
std::optional<Breakdown> read_stored_breakdown(const QString& json);
