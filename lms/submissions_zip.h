#pragma once

#include "lms/submission_name.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTemporaryDir;

// One DOCX or PDF file taken out of a submissions zip.
struct Submission {
    QString identifier;  // student_key(origin)
    QString path;        // the extracted copy, under a generated name
    SubmissionOrigin origin;
    QDateTime modified;  // the entry's time in the zip (an LMS writes the submission's); invalid if none
};

// An entry that is not marked, and why.
struct SkippedEntry {
    QString entry_name;
    QString reason;
};

// The files of a "Download all submissions" (Moodle), "Download Submissions" (Canvas), "Assignment
// File Download" (Blackboard Learn: a .txt per attempt, which names the student) or assignment
// download (Brightspace: index.html and a folder per submission) zip, or of any zip of DOCX and PDF
// files, extracted into a private folder that lives as long as this object. Of several Blackboard
// attempts or Brightspace submissions of one student, only the latest is taken; the others are
// skipped, with why.
class SubmissionsZip
{
public:
    // What a hostile zip could otherwise make the reader inflate.
    struct Limits {
        qint64 entry_cap = qint64(256) * 1024 * 1024;  // bytes inflated per entry
        qint64 total_cap = qint64(4) * 1024 * 1024 * 1024;
        qint64 max_entries = 100000;
    };

    // Reads and extracts `zip_path`; the private folder goes under `temp_parent` (the system's
    // temporary folder when empty). Throws LmsError when the zip cannot be read, is damaged,
    // inflates beyond `limits.total_cap`, or mixes an LMS's naming with other names. A zip with
    // no DOCX or PDF file is not an error: it gives no submissions, and the caller says so.
    static SubmissionsZip open(const QString& zip_path, const Limits& limits, const QString& temp_parent = QString());
    static SubmissionsZip open(const QString& zip_path) { return open(zip_path, Limits()); }

    SubmissionsZip(SubmissionsZip&&) noexcept;
    SubmissionsZip& operator=(SubmissionsZip&&) noexcept;
    ~SubmissionsZip();

    LmsKind kind() const { return kind_; }
    // What the zip was recognised as, for the lecturer: "a Moodle submissions download (a folder
    // per participant)", "a Canvas submissions download", "a Blackboard submissions download (a
    // .txt file per attempt)", "a zip of files from no LMS".
    QString kind_description() const;
    // In the zip's order.
    const std::vector<Submission>& submissions() const { return submissions_; }
    const std::vector<SkippedEntry>& skipped() const { return skipped_; }
    // Identifiers of students with more than one DOCX/PDF file, in order of first appearance.
    QStringList identifiers_with_several_files() const;
    QString folder() const;

private:
    SubmissionsZip();

    std::unique_ptr<QTemporaryDir> dir_;
    LmsKind kind_ = LmsKind::None;
    bool moodle_folders_ = false;
    std::vector<Submission> submissions_;
    std::vector<SkippedEntry> skipped_;
};
