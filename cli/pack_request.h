#pragma once

#include "batch/return_pack.h"
#include "cli/cli_options.h"
#include "submission/submission_input.h"

#include <QString>
#include <QVector>

// The LMS an --lms-out run writes the return pack for, or a usage error (set in `error`) when the
// inputs are not the download of one LMS, or the options are those of another LMS, or the LMS's
// download needs a file or option not given (Brightspace: the grades export).
// `zip_kinds` are the kinds of the submissions zips among the inputs, with their descriptions.
struct ZipKind {
    LmsKind kind = LmsKind::None;
    QString description;
};
LmsKind lms_pack_kind(const CliOptions& options, const QVector<ZipKind>& zip_kinds,
                      const QVector<SubmissionInput>& inputs, QString& error);

// What --lms-out and the options of its LMS ask for.
ReturnPackRequest pack_request(const CliOptions& options, LmsKind kind);
