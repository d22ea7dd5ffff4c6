#pragma once

#include "lms/return_pack.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What Moodle's Assignment takes back: the grading worksheet ("Upload grading worksheet") and the
// receipts as feedback files ("Upload multiple feedback files in a zip").
namespace moodle {

inline const QString WORKSHEET_FILE = QStringLiteral("moodle-grades.csv");
inline const QString FEEDBACK_ZIP_FILE = QStringLiteral("feedback-files.zip");

struct PackOptions {
    QString worksheet_path;         // as downloaded ("Download grading worksheet"); empty: write a minimal one
    bool include_feedback = false;  // the feedback summary into "Feedback comments"
    // Marks are out of 100. A worksheet whose "Maximum Grade" is another number is refused, unless
    // this is set: each mark is then written as mark x maximum / 100.
    bool scale_to_maximum = false;
};

// The downloaded worksheet with the Grade (the final mark: final_grade) and, if asked, the
// Feedback comments (the result's feedback) cell of every marked student filled: the columns the importer reads, which
// are the last of each name. A student whose file could not be marked keeps the cells as downloaded. Every other byte
// as it was. Throws LmsError when the worksheet is not one Moodle wrote in English with commas, a row is not one Moodle
// reads, a student is not in it, its maximum grade is not 100 (unless `scale_to_maximum`), or no student has a mark.
// `notes` gains what the lecturer should know.
//
// Scaled marks are exact: written with the worksheet's decimal mark and at least its decimals,
// more where the exact value needs them (Moodle reads and keeps them), and rounded half up only
// past Moodle's own five decimals, which a worksheet showing four or five can reach.
QByteArray fill_worksheet(const QByteArray& worksheet, const MarkedBatch& marked, bool include_feedback,
                          QStringList& notes, bool scale_to_maximum = false);

// A worksheet with only what the importer reads: Identifier, Grade, Last modified (grade) and,
// if asked, Feedback comments; one row per student with a mark.
QByteArray minimal_worksheet(const MarkedBatch& marked, bool include_feedback, QStringList& notes);

// The feedback zip's entry name for a receipt: the flat download form, which every 4.x release
// matches to the participant ("Anna Müller_1234567_assignsubmission_file_1234567 receipt.pdf").
QString feedback_entry_name(const SubmissionOrigin& origin);

// The feedback text as Moodle stores comments: HTML, so the text is escaped.
QString feedback_html(const QString& feedback);

// WORKSHEET_FILE and FEEDBACK_ZIP_FILE, for write_return_pack.
class PackFormat : public ReturnPackFormat
{
public:
    explicit PackFormat(const PackOptions& options)
        : options_(options)
    {
    }
    LmsKind kind() const override { return LmsKind::Moodle; }
    QString grades_file() const override { return WORKSHEET_FILE; }
    QString receipts_zip() const override { return FEEDBACK_ZIP_FILE; }
    QByteArray grades(const MarkedBatch& marked, const QString& target, QStringList& notes) const override;
    QString receipt_entry_name(const MarkedSubmission& marked) const override;
    void receipt_notes(const MarkedBatch& counting, int left_out, QStringList& notes) const override;
    QString student_text(const SubmissionOrigin& origin) const override;

private:
    PackOptions options_;
};

}  // namespace moodle
