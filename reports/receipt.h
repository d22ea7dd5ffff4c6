#pragma once

#include "grading/marking_scheme.h"

#include "base/failure.h"
#include "grading/grading_result.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The receipt file could not be created or written.
class ReceiptError : public Failure
{
public:
    using Failure::Failure;
};

// Writes the one-page "Official Assessment & Grading Receipt" for one student to `filepath`,
// created or replaced; a file already there is replaced only by a complete receipt. Logo and
// chart failures are logged and leave the rest of the page; any other failure throws
// ReceiptError and leaves `filepath` as it was.
// What a receipt says of its assessment and the scheme it was marked by (receipt_assessment):
// for the course's unnamed assessment under the default rules nothing, so that such receipts stay
// as they have always been.
struct ReceiptAssessment {
    QString title;   // a line under the receipt's title; empty: none
    QString scheme;  // a sentence ending the information paragraph; empty: none
};

// What the lecturer adds to a receipt. An adjusted mark is the receipt's grade, and its difference
// from the machine's a row of its own under the breakdown ("Lecturer adjustment", "+8", the
// reason); the comment stands under the table, in the room the chart has on other receipts, fitted
// as the page's other texts are; a provisional receipt (a result not released of an assessment
// that releases its marks) says so in its header and its information paragraph. Empty: the receipt
// is exactly the one of the machine's result.
struct ReceiptReview {
    std::optional<int> adjustment;  // the final mark less the machine's
    QString reason;
    QString comment;
    bool provisional = false;

    bool empty() const { return !adjustment && comment.isEmpty() && !provisional; }
};

void generate_receipt(const QString& filepath, const QString& student_name, int grade, const Breakdown& breakdown,
                      const QString& course_code, const QString& lecturer_name, const QString& rank_info,
                      const QString& level_info, const ReceiptAssessment& assessment = ReceiptAssessment());

// The same receipt as PDF bytes, without touching any file. Throws ReceiptError when the page
// cannot be drawn.
QByteArray render_receipt(const QString& student_name, int grade, const Breakdown& breakdown,
                          const QString& course_code, const QString& lecturer_name, const QString& rank_info,
                          const QString& level_info, const ReceiptAssessment& assessment = ReceiptAssessment());

// The same with the lecturer's review; `grade` is the final mark.
void generate_receipt(const QString& filepath, const QString& student_name, int grade, const Breakdown& breakdown,
                      const QString& course_code, const QString& lecturer_name, const QString& rank_info,
                      const QString& level_info, const ReceiptAssessment& assessment, const ReceiptReview& review);
QByteArray render_receipt(const QString& student_name, int grade, const Breakdown& breakdown,
                          const QString& course_code, const QString& lecturer_name, const QString& rank_info,
                          const QString& level_info, const ReceiptAssessment& assessment, const ReceiptReview& review);

// The receipt of a file that could not be marked: "Not marked: {reason}" where a marked receipt
// has its grade, and no class position, level or chart; the breakdown table as given.
void generate_not_marked_receipt(const QString& filepath, const QString& student_name, const QString& reason,
                                 const Breakdown& breakdown, const QString& course_code, const QString& lecturer_name,
                                 const ReceiptAssessment& assessment = ReceiptAssessment());
QByteArray render_not_marked_receipt(const QString& student_name, const QString& reason, const Breakdown& breakdown,
                                     const QString& course_code, const QString& lecturer_name,
                                     const ReceiptAssessment& assessment = ReceiptAssessment());
// With the lecturer's comment and "Provisional"; a result not marked has no adjustment.
void generate_not_marked_receipt(const QString& filepath, const QString& student_name, const QString& reason,
                                 const Breakdown& breakdown, const QString& course_code, const QString& lecturer_name,
                                 const ReceiptAssessment& assessment, const ReceiptReview& review);
QByteArray render_not_marked_receipt(const QString& student_name, const QString& reason, const Breakdown& breakdown,
                                     const QString& course_code, const QString& lecturer_name,
                                     const ReceiptAssessment& assessment, const ReceiptReview& review);

// The assessment's title, and for a scheme that does not mark as the default does its name and
// values: "Marked by the scheme "APA 7 student paper": Times New Roman or Arial, 11pt or 12pt,
// 2 lines, at least 500 words."
ReceiptAssessment receipt_assessment(const QString& assessment, const MarkingScheme& scheme);
