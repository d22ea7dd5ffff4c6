#pragma once

#include "submission/submission_origin.h"

#include <QString>

#include <optional>

// Moodle: "{name}_{id}_assignsubmission_{plugin}" then "/{path}" (a folder, with or without the
// trailing "_" of 4.0 and earlier) or "_{file name}" (flat). Team submissions of students in no
// group: "{name}_assignsubmission_{plugin}...". Nothing when the name is not of that form.
std::optional<SubmissionOrigin> parse_moodle_entry(const QString& entry_name);

// Canvas: "{name}[_LATE]_{user id}_{attachment id}_{display name}" or
// "[LATE_]anon_{anonymous id}_{attachment id}_{display name}", flat; online text and URL
// submissions are "..._{user id}_text.html" and "..._link.html", with no attachment id.
std::optional<SubmissionOrigin> parse_canvas_entry(const QString& entry_name);
