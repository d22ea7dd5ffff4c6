#pragma once

#include "lms/return_pack.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// What D2L Brightspace takes back: grades through Grades → Enter Grades → Import, matched by
// OrgDefinedId or Username. Its submissions download names students only by their display name,
// so each is matched by name to a row of a grades export of the same course. No bulk upload of
// feedback files is known, so the receipts come in a zip named per student, to attach by hand.
namespace brightspace {

inline const QString GRADES_FILE = QStringLiteral("brightspace-grades.csv");
inline const QString RECEIPTS_ZIP_FILE = QStringLiteral("brightspace-receipts.zip");

// Said before anything is imported: an import publishes at once.
inline const QString PUBLISH_WARNING =
    QStringLiteral("Importing into a grade item that is linked to an assignment publishes the grades to the students "
                   "at once, as feedback on the assignment. To check them first, import into a grade item that is not "
                   "linked, or set release conditions before importing.");

struct PackOptions {
    QString export_path;  // the grades export of the course: required, it holds the students' ids
    // The grade item, as in "{item} Points Grade"; empty: the export's only one. An item the export
    // has no column for gets the minimal file, which makes that grade item on import.
    QString item;
    // Marks are out of 100; an item of other MaxPoints is refused unless this is set, and each mark
    // is then written as mark x MaxPoints / 100.
    bool scale_to_maximum = false;
};

// How the submissions were matched to the export's rows: by "First Name Last Name" against the
// folder's name, in Unicode's composed form, case and repeated spaces ignored.
struct Matching {
    QHash<QString, int> row_of;  // student key -> the export's row
    QStringList unmatched;       // display names with no row
    QStringList ambiguous;       // display names with two rows or more
};

// The export filled: the item's "Points Grade" cell of every matched, marked student (the
// header's "<Numeric MaxPoints:…>" suffix kept), every other byte as it was, ids with their "#"
// and "End-of-Line Indicator" last as exported. When the export has no column for `item`: the
// minimal file, "OrgDefinedId,{item} Points Grade,End-of-Line Indicator" (Username when the export
// has no OrgDefinedId). Unmatched and ambiguous names are listed in `notes` and left out. Throws
// LmsError when the file is not a grades export, lacks the names to match, or no matched student
// has a mark. `receipt_ids` gets each matched student's id ("#" dropped), for the receipts.
QByteArray fill_grades(const QByteArray& export_bytes, const QString& item, const MarkedBatch& marked,
                       QStringList& notes, QHash<QString, QString>& receipt_ids, bool scale_to_maximum = false);

// The "{item} Points Grade" items of an export, in order; empty with `error` set when it is not one.
QStringList grade_items(const QByteArray& export_bytes, QString& error);

class PackFormat : public ReturnPackFormat
{
public:
    explicit PackFormat(const PackOptions& options)
        : options_(options)
    {
    }
    LmsKind kind() const override { return LmsKind::Brightspace; }
    QString grades_file() const override { return GRADES_FILE; }
    QString receipts_zip() const override { return RECEIPTS_ZIP_FILE; }
    // Also keeps the match, which the receipts' names come from: called first by write_return_pack.
    QByteArray grades(const MarkedBatch& marked, const QString& target, QStringList& notes) const override;
    // "{OrgDefinedId}_receipt.pdf"; empty for a student the export did not match.
    QString receipt_entry_name(const MarkedSubmission& marked) const override;
    void receipt_notes(const MarkedBatch& counting, int left_out, QStringList& notes) const override;
    QString student_text(const SubmissionOrigin& origin) const override;

private:
    PackOptions options_;
    mutable QHash<QString, QString> receipt_ids_;
};

}  // namespace brightspace
