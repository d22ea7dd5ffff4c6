#pragma once

#include "lms/return_pack.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What Blackboard Learn takes back: grades through the Grade Center's "Work Offline" upload (the
// Gradebook's upload in Ultra), matched by username and by the column's id. No bulk upload of
// feedback files is known, so the receipts come in a zip named per student, to attach by hand.
namespace blackboard {

inline const QString GRADES_FILE = QStringLiteral("blackboard-grades.csv");
// A tab-delimited download (".xls", UTF-16 text) is filled and written back in its own form.
inline const QString GRADES_TAB_FILE = QStringLiteral("blackboard-grades.xls");
inline const QString RECEIPTS_ZIP_FILE = QStringLiteral("blackboard-receipts.zip");

struct PackOptions {
    QString grades_path;  // the Grade Center download to fill; empty: write the minimal file
    // The column's id, the number after "|" in its header; with a download of one grade column it
    // may be left empty. The name is for the minimal file.
    QString column_id;
    QString column_name;
    // Marks are out of 100; a column worth other points is refused unless this is set, and each
    // mark is then written as mark x points / 100.
    bool scale_to_maximum = false;
};

// The download with the column's cell of every marked student filled with the final mark, rows
// found by the "Username" column, every other byte as it was (the byte-order mark and the UTF-16
// of a tab file too). A single-column download with "Feedback to Learner" gets the feedback there
// (format SMART_TEXT); any other download says that Blackboard takes feedback only through one.
// Throws LmsError when the file is not a Grade Center download, the column is not in it (or not
// one of points out of 100, unless `scale_to_maximum`), a student has no row, or no student has
// a mark.
QByteArray fill_grades(const QByteArray& download, const QString& column_id, const MarkedBatch& marked,
                       QStringList& notes, bool scale_to_maximum = false);

// "Last Name","First Name","Username","{name} [Total Pts: 100 Score] |{id}" and a row per student
// with a mark, UTF-8 with a byte-order mark as Blackboard writes it.
QByteArray minimal_grades(const QString& column_name, const QString& column_id, const MarkedBatch& marked,
                          QStringList& notes);

// The header of a Grade Center column, "{name} [Total Pts: {points} {display}] |{id}".
struct ColumnHeader {
    QString name;
    QString points;   // empty when the header has no "[Total Pts: …]"
    QString display;  // "Score", "Percentage", "Text", "Complete/Incomplete", …
    QString id;
};
std::optional<ColumnHeader> parse_column_header(const QString& header);

// The grade columns of a download (header cells with a "|{id}"), in order; empty with `error`
// set when the bytes are not a Grade Center download.
QStringList grade_columns(const QByteArray& download, QString& error);

// "{username}_receipt.pdf".
QString receipt_entry_name(const SubmissionOrigin& origin);

class PackFormat : public ReturnPackFormat
{
public:
    explicit PackFormat(const PackOptions& options)
        : options_(options)
    {
    }
    LmsKind kind() const override { return LmsKind::Blackboard; }
    QString grades_file() const override;
    QString receipts_zip() const override { return RECEIPTS_ZIP_FILE; }
    QByteArray grades(const MarkedBatch& marked, const QString& target, QStringList& notes) const override;
    QString receipt_entry_name(const MarkedSubmission& marked) const override;
    void receipt_notes(const MarkedBatch& counting, int left_out, QStringList& notes) const override;
    QString student_text(const SubmissionOrigin& origin) const override;

private:
    PackOptions options_;
};

}  // namespace blackboard
