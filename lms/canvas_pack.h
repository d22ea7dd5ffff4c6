#pragma once

#include "lms/return_pack.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What Canvas takes back: grades through the gradebook's CSV import, receipts through
// "Re-Upload Submissions" (each attached to the student's submission as a comment).
namespace canvas {

inline const QString GRADEBOOK_FILE = QStringLiteral("canvas-grades.csv");
inline const QString REUPLOAD_ZIP_FILE = QStringLiteral("reupload.zip");

struct PackOptions {
    QString gradebook_path;   // the gradebook's CSV export; empty: write a minimal importable file
    QString assignment_id;    // the assignment's column is "{title} ({id})"
    QString assignment_name;  // for the minimal file
    int points_possible = 100;
    // Marks are out of 100. A gradebook whose Points Possible for the assignment is another number is
    // refused, unless this is set: each mark is then written as mark x points possible / 100.
    bool scale_to_maximum = false;
};

// The export with the assignment's cell of every marked student filled with the final mark
// (final_grade: the lecturer's, else the machine's), in the column Canvas's
// importer reads for that id; every other byte as it was. A student whose file could not be marked
// keeps the cell as exported; a row that stops short of the column is lengthened with empty cells,
// as Canvas reads the cells a row lacks. Throws LmsError when the file is not CSV as Canvas reads it
// (naming the row), the header is not a Canvas gradebook's, the assignment has no column, its
// points possible are not 100 (unless `scale_to_maximum`), a student has no row, or no student
// has a mark.
//
// Scaled marks are exact (at most two decimals more than the points possible have), written with
// the gradebook's decimal mark and without trailing zeros: Canvas reads either mark and keeps the
// value as it is, so nothing is rounded.
QByteArray fill_gradebook(const QByteArray& gradebook, const QString& assignment_id, const MarkedBatch& marked,
                          QStringList& notes, bool scale_to_maximum = false);

// "Student,ID,Section,{name} ({id})", the Points Possible row and one row per student with a mark.
QByteArray minimal_gradebook(const QString& assignment_name, const QString& assignment_id, int points_possible,
                             const MarkedBatch& marked, QStringList& notes);

// The re-upload zip's entry name: the download's own prefix, which carries the user id and the
// attachment id Canvas matches ("smithjohn_4321_98765_receipt.pdf").
QString reupload_entry_name(const SubmissionOrigin& origin);

// GRADEBOOK_FILE and REUPLOAD_ZIP_FILE, for write_return_pack.
class PackFormat : public ReturnPackFormat
{
public:
    explicit PackFormat(const PackOptions& options)
        : options_(options)
    {
    }
    LmsKind kind() const override { return LmsKind::Canvas; }
    QString grades_file() const override { return GRADEBOOK_FILE; }
    QString receipts_zip() const override { return REUPLOAD_ZIP_FILE; }
    QByteArray grades(const MarkedBatch& marked, const QString& target, QStringList& notes) const override;
    QString receipt_entry_name(const MarkedSubmission& marked) const override;
    void receipt_notes(const MarkedBatch& counting, int left_out, QStringList& notes) const override;
    QString student_text(const SubmissionOrigin& origin) const override;

private:
    PackOptions options_;
};

}  // namespace canvas
