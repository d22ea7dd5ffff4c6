#pragma once

#include "submission/marked_submission.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The pack's list of the students whose file could not be marked, to ask them to resubmit.
inline const QString NOT_MARKED_FILE = QStringLiteral("not-marked.txt");

// What a return pack writer wrote, and what the lecturer should be told about it.
struct PackOutcome {
    QStringList files;  // full paths, in the order written
    QStringList notes;
    // One line per student whose file that counts could not be marked, so that no grade goes back
    // for them: "Participant 1234567 (Anna Müller), “essay.docx”: {why}". NOT_MARKED_FILE says the same.
    QStringList not_marked;
};

// One LMS's part of a return pack: the grade file its importer reads and the zip of receipts it
// matches to students. write_return_pack does the rest, the same for every LMS.
class ReturnPackFormat
{
public:
    virtual ~ReturnPackFormat() = default;

    virtual LmsKind kind() const = 0;
    virtual QString grades_file() const = 0;
    virtual QString receipts_zip() const = 0;

    // The grade file for `marked`, all from this LMS's download (a student may have several files;
    // the one that counts is used): the lecturer's download filled in, or a minimal one. A student
    // whose file that counts was not marked gets no grade: their cells stay as downloaded, and a
    // minimal file has no row for them. `target` is where it goes, so that a download in that very
    // place is refused. Throws LmsError, also when no student has a mark to send back.
    virtual QByteArray grades(const MarkedBatch& marked, const QString& target, QStringList& notes) const = 0;

    // The receipt's name in the zip; empty when the LMS gives that submission no place for it.
    // Throws LmsError when that is an error rather than a note.
    virtual QString receipt_entry_name(const MarkedSubmission& marked) const = 0;

    // What the lecturer should know about the receipts: `left_out` had no place in the zip.
    virtual void receipt_notes(const MarkedBatch& counting, int left_out, QStringList& notes) const = 0;

    // The student as the lecturer finds them in the LMS: "Participant 1234567 (Anna Müller)".
    virtual QString student_text(const SubmissionOrigin& origin) const = 0;

protected:
    // The lecturer's download of the grade file, as bytes (read_download_file: a regular file within
    // its cap). Refuses one that the pack would replace ("The filled {what} would replace the one
    // {from}, {path}: choose another folder").
    static QByteArray read_download(const QString& path, const QString& target, const QString& what,
                                    const QString& from);
};

// Throws LmsError when no student of `marked` has a marked file that counts: a pack would then
// send no grade back to `kind`.
void require_a_mark(const MarkedBatch& marked, LmsKind kind);

// The text of NOT_MARKED_FILE for the students of `unmarked` (files that count, none marked): who,
// which file and why, in words the lecturer can forward.
QByteArray not_marked_text(const ReturnPackFormat& format, const MarkedBatch& unmarked);

// Writes `format`'s grade file and its zip of receipts, one per student (the counting file's;
// `receipts` holds a path for each of `marked`), and NOT_MARKED_FILE when a student's file that
// counts could not be marked, into `folder`: all or none. A file of those names that this pack
// does not hold is taken away, so that nothing of an earlier pack misleads.
PackOutcome write_return_pack(const ReturnPackFormat& format, const MarkedBatch& marked, const QStringList& receipts,
                              const QString& folder);
