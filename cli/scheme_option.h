#pragma once

#include "cli/cli_options.h"
#include "grading/marking_scheme.h"

#include <QString>

#include <optional>

// The marking scheme the command line asks for: --scheme's file, checked, else `fallback` (the
// default, or the assessment's stored scheme); --rubric's words, when given, as its keywords.
struct SchemeChoice {
    MarkingScheme scheme;
    QString error;  // why --scheme's file cannot be used; empty when it can
};
SchemeChoice chosen_scheme(const CliOptions& options, const MarkingScheme& fallback = default_scheme());

// The keywords of --rubric put into `scheme`, as the dashboard's keyword box does: its lower-cased
// words. An empty rubric leaves the scheme's own.
MarkingScheme with_rubric(MarkingScheme scheme, const QString& rubric);
