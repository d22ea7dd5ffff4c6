#pragma once

#include "submission/marked_submission.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a return pack writer wrote, and what the lecturer should be told about it.
struct PackOutcome {
    QStringList files;  // full paths, in the order written
    QStringList notes;
};

// One LMS's part of a return pack: the grade file its importer reads and the zip of receipts it
// matches to students. write_return_pack does the rest, the same for every LMS.
class ReturnPackFormat
{
public:
    virtual ~ReturnPackFormat() = default;

    virtual QString grades_file() const = 0;
    virtual QString receipts_zip() const = 0;

    // The grade file for `marked`, all from this LMS's download (a student may have several files;
    // the one that counts is used): the lecturer's download filled in, or a minimal one. `target`
    // is where it goes, so that a download in that very place is refused. Throws LmsError.
    virtual QByteArray grades(const MarkedBatch& marked, const QString& target, QStringList& notes) const = 0;

    // The receipt's name in the zip; empty when the LMS gives that submission no place for it.
    // Throws LmsError when that is an error rather than a note.
    virtual QString receipt_entry_name(const MarkedSubmission& marked) const = 0;

    // What the lecturer should know about the receipts: `left_out` had no place in the zip.
    virtual void receipt_notes(const MarkedBatch& counting, int left_out, QStringList& notes) const = 0;

protected:
    // The lecturer's download of the grade file, as bytes. Refuses one that the pack would replace
    // ("The filled {what} would replace the one {from}, {path}: choose another folder").
    static QByteArray read_download(const QString& path, const QString& target, const QString& what,
                                    const QString& from);
};

// Writes `format`'s grade file and its zip of receipts, one per student (the counting file's;
// `receipts` holds a path for each of `marked`), into `folder`: both or neither.
PackOutcome write_return_pack(const ReturnPackFormat& format, const MarkedBatch& marked, const QStringList& receipts,
                              const QString& folder);
