#pragma once

#include "cli/cli_options.h"

#include <QString>

#include <functional>

// Runs a review command (--adjust, --comment, --review, --release, --withdraw-release, --history,
// --workflow) on the stored results of the options' course and assessment. `out` takes the lines
// for standard output, `report` the messages for standard error. Returns the exit status: 0 when
// done, EXIT_USAGE when refused (an assessment or student with no result, a step the rules refuse),
// EXIT_FAILED when the database failed. `comment_input` gives the text of `--comment STUDENT -`.
int run_review_command(const CliOptions& options, const std::function<void(const QString&)>& out,
                       const std::function<void(const QString&)>& report,
                       const std::function<QString()>& comment_input);
