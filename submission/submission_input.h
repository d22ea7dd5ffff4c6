#pragma once

#include "submission/submission_origin.h"

#include <QDateTime>
#include <QString>

// One file of a batch and whose it is: a file named by the lecturer, one found in a folder, or one
// taken out of a submissions zip.
struct SubmissionInput {
    QString path;             // the file that is marked: as named, or the extracted copy of a zip's entry
    QString given;            // how the lecturer named it: the path, or "{zip as given}/{entry name}"
    QString student;          // the key its result is stored, receipted and listed under
    QString display;          // what tables show: "1234567 · Anna Müller", else the key
    QString file_name;        // the file's name as handed in ("essay.docx"), for messages
    QString zip;              // the submissions zip it came from, as given; empty for a file of its own
    SubmissionOrigin origin;  // kind None for a file from no LMS
    // When it was handed in, as far as it is known: the entry's time in an LMS download, else the
    // file's modification time. Decides which of a student's several files counts.
    QDateTime submitted;

    bool from_zip() const { return !zip.isEmpty(); }
    // The extension of the file as the student handed it in (".docx"), as its type.
    QString file_type() const;

    // A file of its own: its student is its base name without the extension.
    static SubmissionInput of_file(const QString& path);
};
