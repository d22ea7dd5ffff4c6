#pragma once

#include "lms/submissions_zip.h"
#include "submission/submission_input.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <vector>

// What one path the lecturer gave holds.
struct IntakeResult {
    enum class Problem {
        None,
        NotFound,    // neither a file, a folder nor a zip: nothing there
        Unreadable,  // a zip that cannot be read, or that mixes an LMS's naming with other names
        Empty,       // a folder or zip without a DOCX or PDF file
    };

    QVector<SubmissionInput> inputs;  // in the order they are marked
    bool zip = false;
    QString zip_description;            // a zip's: what it was recognised as
    std::vector<SkippedEntry> skipped;  // a zip's entries that are not marked
    Problem problem = Problem::None;
    QString error;  // the sentence for the lecturer when there is a problem
};

// What one path holds, read but not yet kept: a zip's extracted files live as long as `zip`, until
// an intake adopts it.
struct OpenedInput {
    IntakeResult result;
    std::optional<SubmissionsZip> zip;
};

// A file is taken as it is (the grader says whether it can mark it); a folder gives its DOCX and
// PDF files, sub-folders included, each folder's files in the file manager's order before its
// sub-folders, hidden files and folders and Word's "~$" owner files left out; a ".zip" gives the
// DOCX and PDF files of a Moodle, Canvas or plain submissions download, under the LMS's own keys.
// Touches no intake, so the window runs it on a thread of its own (a zip or a big folder takes a
// while) and hands the outcome to its intake.
OpenedInput open_input(const QString& path);

// The files of a batch, as the lecturer names them: files, folders and submissions zips. The
// zips' extracted files live as long as the intake.
class SubmissionIntake
{
public:
    // open_input(path), adopted.
    IntakeResult expand_inputs(const QString& path);
    // Keeps what was opened (a zip's extracted files) for as long as the intake lives.
    IntakeResult adopt(OpenedInput&& opened);

    const std::vector<SubmissionsZip>& zips() const { return zips_; }

private:
    std::vector<SubmissionsZip> zips_;
};

// "s2" before "s10", case ignored: the file manager's order, whatever the locale.
int natural_compare(const QString& a, const QString& b);

// Whether the path names a submissions zip, by its extension.
bool is_zip_path(const QString& path);
