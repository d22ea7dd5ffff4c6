#pragma once

#include "cli/cli_options.h"
#include "grading/grading_result.h"
#include "lms/submission_name.h"
#include "lms/submissions_zip.h"

#include <QString>
#include <QStringList>

#include <vector>

// One file to mark: a file named on the command line, or one taken out of a submissions zip.
struct InputFile {
    QString path;     // what is marked
    QString shown;    // the results' "file": as given, or "{zip as given}/{entry name}"
    QString student;  // the identifier results are stored, receipted and listed under
    QString display;  // the table's STUDENT column: "1234567 · Anna Müller"
    bool from_zip = false;
    QString zip;  // as given
    SubmissionOrigin origin;
};

// The command line's files with every ".zip" expanded to its submissions. The zips' extracted
// files live as long as this object.
struct ExpandedInputs {
    std::vector<SubmissionsZip> zips;
    std::vector<InputFile> files;
    QStringList messages;  // for standard error: skipped entries, students with more than one file
    QString error;         // a zip that cannot be read or holds nothing to mark; nothing is marked then
};
ExpandedInputs expand_inputs(const QStringList& arguments);

// The LMS an --lms-out run writes the return pack for, or a usage error (set in `error`) when the
// inputs are not the download of one LMS, or the options are those of the other LMS.
LmsKind lms_pack_kind(const CliOptions& options, const ExpandedInputs& inputs, QString& error);

// A result line as json_line and table_row write it, for any input: a file from a zip is listed
// under its LMS key, and its JSON line gains "name" and "origin" after the usual members.
QString input_json_line(const InputFile& input, const GradingResult& result);
QString input_table_row(const InputFile& input, const GradingResult& result, int student_width);
