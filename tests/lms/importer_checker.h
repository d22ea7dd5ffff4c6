#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The two LMSs' importers, reduced to how they read and match what the packs hold. Written from
// their rules, independently of the code under test.

// A CSV reader like PHP's: quotes doubled, no escape character, text after a closing quote kept.
// An empty line is a row of no cells.
QVector<QStringList> read_csv(const QString& text, QChar delimiter);

// Ruby's reader (Canvas): as read_csv, but a quote in an unquoted cell, text after a closing quote
// or a quoted cell never closed is an error ("malformed"), for the whole file.
QVector<QStringList> read_csv_strictly(const QString& text, QChar delimiter, QString* error);

// Moodle's "Upload grading worksheet": empty lines dropped, every other row as long as the header,
// and of each column name it reads (Identifier, Grade, Last modified (grade), Feedback comments) the
// last column; a feedback column in first place is never read.
struct MoodleImport {
    QString error;  // why Moodle would refuse the whole file; empty when it reads it
    QStringList header;
    // Per participant id (the Identifier cell less its first 12 characters): the row's cells.
    QHash<QString, QStringList> rows;
    int id = -1, grade = -1, modified = -1, feedback = -1;

    QString cell(const QString& id, int column) const { return column < 0 ? QString() : rows.value(id).value(column); }
};
MoodleImport moodle_import(const QByteArray& file);

// Moodle's overwrite protection: the row is stale (skipped without the override box) when a
// grade recorded at `graded` (seconds) is newer than the cell's date plus a minute. Dates in any
// other form than the English one Moodle writes count as 0.
bool moodle_stale(const QString& cell, qint64 graded);

// "Upload multiple feedback files in a zip": the participant and the stored file name of `path`,
// or nothing. `min_pieces` is 5 for Moodle 4.1.0 and 4 from 4.2.
struct MoodleFeedbackMatch {
    QString participant;
    QString stored_name;
};
std::optional<MoodleFeedbackMatch> moodle_feedback_match(const QString& path, const QSet<QString>& participants,
                                                         int min_pieces);

// Canvas's gradebook CSV import for one assignment: user id to the number it reads, or an error.
// The delimiter is chosen from the first three lines as Canvas chooses it; the file is read strictly;
// the student columns are dropped by count and the totals by name; the assignment's column is found
// as Canvas finds it (the first header cell with the text of the last column of that id); the last
// Points Possible row counts; a row that stops short reads as blank in the cells it lacks.
struct CanvasImport {
    QString error;
    QChar delimiter;
    int column = -1;                // the assignment's
    QHash<QString, double> grades;  // ID column to the assignment cell, numbers only
    QHash<QString, QString> cells;  // ID column to the assignment cell as written
    QString points_possible;
};
CanvasImport canvas_import(const QByteArray& file, const QString& assignment_id);

// "Re-Upload Submissions": the (user or anonymous id, attachment id) a file name is read as, or
// nothing when Canvas ignores it.
struct CanvasReuploadMatch {
    QString user;  // or the anonymous id
    QString attachment;
};
std::optional<CanvasReuploadMatch> canvas_reupload_match(const QString& path, const QStringList& group_names);

// Blackboard's Grade Center upload ("Work Offline" → Upload, delimiter Auto), as its help states
// it: a tab file is UTF-16 text (with its byte-order mark), a comma file UTF-8; rows are matched by
// the Username column, and a row without one fails; a column is matched by the id after "|" at the
// end of its header, and a header without one becomes a new text column; a Score column takes
// numbers only.
struct BlackboardUpload {
    QString error;
    bool utf16 = false;
    bool bom = false;  // UTF-8's byte-order mark, on a comma file
    QChar delimiter;
    QStringList header;
    QStringList new_columns;         // headers without an id
    QHash<QString, QString> grades;  // username to the column's cell
    QHash<QString, QString> feedback;
    QHash<QString, QString> feedback_format;
};
BlackboardUpload blackboard_upload(const QByteArray& file, const QString& column_id);

// Brightspace's grade import, as its help states it: UTF-8 CSV; the last column must be
// "End-of-Line Indicator"; an OrgDefinedId or Username column (or both) identifies the rows, the
// "#" before each id not being part of it; the item's column is "{item} Points Grade", with or
// without the export's "<Numeric MaxPoints:…>"; a cell there is empty or a number.
struct BrightspaceImport {
    QString error;
    QStringList header;
    QString key_column;              // "OrgDefinedId" or "Username", the one read
    bool ids_hashed = true;          // every id written with its "#"
    QHash<QString, QString> grades;  // id (without "#") to the item's cell
};
BrightspaceImport brightspace_import(const QByteArray& file, const QString& item);
