#pragma once

#include "base/failure.h"
#include "grading/grading_result.h"

#include <QByteArray>
#include <QString>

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
void generate_receipt(const QString& filepath, const QString& student_name, int grade, const Breakdown& breakdown,
                      const QString& course_code, const QString& lecturer_name, const QString& rank_info,
                      const QString& level_info);

// The same receipt as PDF bytes, without touching any file. Throws ReceiptError when the page
// cannot be drawn.
QByteArray render_receipt(const QString& student_name, int grade, const Breakdown& breakdown,
                          const QString& course_code, const QString& lecturer_name, const QString& rank_info,
                          const QString& level_info);

// The receipt of a file that could not be marked: "Not marked: {reason}" where a marked receipt
// has its grade, and no class position, level or chart; the breakdown table as given.
void generate_not_marked_receipt(const QString& filepath, const QString& student_name, const QString& reason,
                                 const Breakdown& breakdown, const QString& course_code, const QString& lecturer_name);
QByteArray render_not_marked_receipt(const QString& student_name, const QString& reason, const Breakdown& breakdown,
                                     const QString& course_code, const QString& lecturer_name);
