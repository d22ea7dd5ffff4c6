#pragma once

#include "batch/extraction_folders.h"
#include "lms/submissions_zip.h"
#include "submission/submission_input.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <vector>

// Two students' files under one key: the key cannot tell whose result is whose, so neither is
// marked until the lecturer sorts it out.
struct KeyConflict {
    QString student;  // the key
    QString held;     // the file that had the key first, as given
    QString refused;  // the file that met it, as given
    QString message;  // the sentence for the lecturer, naming both
};

// What one path the lecturer gave holds.
struct IntakeResult {
    enum class Problem {
        None,
        NotFound,      // neither a file, a folder nor a zip: nothing there
        Unreadable,    // a zip that cannot be read, or that mixes an LMS's naming with other names
        Empty,         // a folder or zip without a DOCX or PDF file
        AlreadyAdded,  // a zip the intake holds already, by this or another name: not extracted again
    };

    QVector<SubmissionInput> inputs;  // in the order they are marked
    bool zip = false;
    LmsKind zip_kind = LmsKind::None;   // a zip's: the LMS whose download it is
    QString zip_description;            // a zip's: what it was recognised as
    std::vector<SkippedEntry> skipped;  // a zip's entries that are not marked
    // Files left out, each a sentence for the lecturer: the receipts this program wrote.
    QStringList notes;
    // Students refused because two students' files come under one key; none of their files is in
    // `inputs`.
    QVector<KeyConflict> conflicts;
    // Inputs an earlier expand_inputs() gave that a conflict now refuses: take them out of the batch.
    QVector<SubmissionInput> withdrawn;
    Problem problem = Problem::None;
    QString error;  // the sentence for the lecturer when there is a problem
};

// What one path holds, read but not yet kept: a zip's extracted files live as long as `zip`, until
// an intake adopts it.
struct OpenedInput {
    QString path;  // as given
    IntakeResult result;
    std::optional<SubmissionsZip> zip;
    QByteArray zip_digest;  // SHA-256 of the zip file, to know the same download again
};

// A file is taken as it is (the grader says whether it can mark it); a folder gives its DOCX and
// PDF files, sub-folders included, each folder's files in the file manager's order before its
// sub-folders, hidden files and folders and Word's "~$" owner files left out; a ".zip" gives the
// DOCX and PDF files of a Moodle, Canvas or plain submissions download, under the LMS's own keys,
// extracted into `extraction_folder` (SubmissionIntake::prepare_extraction). A PDF that is a
// receipt this program wrote is left out, with a note, wherever it is found. Touches no intake,
// so the window runs it on a thread of its own (a zip or a big folder takes a while) and hands the
// outcome to its intake.
OpenedInput open_input(const QString& path, const QString& extraction_folder = QString());

// The files of a batch, as the lecturer names them: files, folders and submissions zips. The
// zips' extracted files live in a folder of this intake's own (extraction_folders.h) until clear()
// or the intake's end.
//
// The intake keeps every input it has given, across calls, as the window adds one path after
// another: a file whose key another student's file already has is refused together with that one
// (KeyConflict), and a zip it holds is not taken again, whatever it is called now.
class SubmissionIntake
{
public:
    // The zips are extracted under `extraction_root` (the program's own folder when empty).
    explicit SubmissionIntake(const QString& extraction_root = QString());
    SubmissionIntake(const SubmissionIntake&) = delete;
    SubmissionIntake& operator=(const SubmissionIntake&) = delete;
    ~SubmissionIntake();

    // open_input(path) into this intake's folder, adopted.
    IntakeResult expand_inputs(const QString& path);

    // The folder open_input extracts zips into for this intake, made when missing; empty, with
    // `error` set, when it cannot be made.
    QString prepare_extraction(QString& error);

    // Keeps what was opened: a zip's extracted files for as long as the intake lives, unless it is
    // one the intake holds already (AlreadyAdded); the files whose key another student's file has
    // are refused (KeyConflict).
    IntakeResult adopt(OpenedInput&& opened);

    // Forgets an input given before (the lecturer took it off the list): its key is free again
    // once none of its student's files is left.
    void forget(const QString& input_path);

    // Forgets every input and zip and removes the zips' extracted files: for a new list.
    void clear();

    const std::vector<SubmissionsZip>& zips() const { return zips_; }
    // Where the zips are extracted now; empty before the first zip.
    QString extraction_folder() const;

private:
    // A zip it holds, for knowing it again by its contents.
    struct HeldZip {
        QString path;  // absolute
        QByteArray digest;
    };
    // Each key's student, and the paths of the inputs it has given under it.
    struct Student {
        QString identity;
        QString first_given;
        QStringList paths;
    };

    // Takes `candidates` into `result.inputs`, or refuses them and what they conflict with.
    void admit(IntakeResult& result, const QVector<SubmissionInput>& candidates);

    QString root_;
    std::optional<ExtractionRun> run_;  // before the zips: their folders are inside it
    std::vector<SubmissionsZip> zips_;
    std::vector<HeldZip> held_zips_;
    QHash<QString, Student> students_;
    QHash<QString, QString> refused_;  // key -> the file held first, as given
    QVector<SubmissionInput> given_;   // every input handed out and not forgotten, for withdrawing
};

// "s2" before "s10", case ignored: the file manager's order, whatever the locale.
int natural_compare(const QString& a, const QString& b);

// Whether the path names a submissions zip, by its extension.
bool is_zip_path(const QString& path);
