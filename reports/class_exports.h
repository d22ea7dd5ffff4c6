#pragma once

#include "base/failure.h"
#include "grading/grading_result.h"
#include "reports/grade_sheet.h"
#include "reports/receipt.h"
#include "submission/marked_submission.h"
#include "submission/review_rules.h"

#include <QString>
#include <QStringList>
#include <QVector>

// A receipt of the class that was not written, and why.
struct ReceiptFailure {
    QString student;
    QString reason;
    QString file;  // the receipt's path
};

// The folder for the class's receipts could not be created.
class ReceiptFolderError : public Failure
{
public:
    using Failure::Failure;
};

// Every class export below goes by the final marks (final_grade: the lecturer's, else the
// machine's) and gives each receipt the lecturer's adjustment and comment (receipt_review). The
// forms that take an ExportWorkflow leave out, with the workflow on, the students whose result is
// not released (review_rules.h `exportable`), unless it asks for them too; their receipts then
// say "Provisional". Class positions are worked out over the whole batch either way.

// The grades the class positions are worked out over: one per student (the counting file's, see
// submission/several_files.h), of the students whose file was marked.
QVector<int> class_grades(const MarkedBatch& batch);

// What the receipt of `entry` adds to the machine's result: the adjustment and its reason, the
// comment, and "Provisional" when `workflow` is on and the result is not released.
ReceiptReview receipt_review(const MarkedSubmission& entry, bool workflow = false);

// The receipt of one result at `path`: a marked result with its final grade, class position among
// `grades` and achievement level; one that was not marked says so, with the reason. Throws
// ReceiptError.
void write_receipt(const QString& path, const MarkedSubmission& entry, const QString& lecturer,
                   const QVector<int>& grades);
void write_receipt(const QString& path, const MarkedSubmission& entry, const QString& lecturer,
                   const QVector<int>& grades, bool workflow);

// One receipt per student, the counting file's, "{student}.pdf" in `folder` (created when
// missing), with the result's course code and its standing in the batch's class. A receipt that
// fails does not stop the others: the failures come back in batch order. A receipt whose file would
// be one of the batch's own submissions (compared as resolved files) is not written: a failure
// saying so. Throws ReceiptFolderError ("cannot create the folder '{folder}'") before writing anything.
QVector<ReceiptFailure> write_class_receipts(const QString& folder, const QString& lecturer, const MarkedBatch& batch);
QVector<ReceiptFailure> write_class_receipts(const QString& folder, const QString& lecturer, const MarkedBatch& batch,
                                             const ExportWorkflow& workflow);

// The grade sheet's rows for the batch: one per student (the counting file's), in order of the
// students' first files, with the final mark; a student whose file was not marked keeps the row
// with the mark empty.
QVector<GradeSheetRow> class_grade_sheet_rows(const MarkedBatch& batch);
QVector<GradeSheetRow> class_grade_sheet_rows(const MarkedBatch& batch, const ExportWorkflow& workflow);

// The batch's grade sheet at `path`; throws GradeSheetError as save_grade_sheet does.
void save_class_grade_sheet(const QString& path, const MarkedBatch& batch);
void save_class_grade_sheet(const QString& path, const MarkedBatch& batch, const ExportWorkflow& workflow);
