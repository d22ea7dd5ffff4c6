#pragma once

#include "base/failure.h"
#include "grading/grading_result.h"
#include "reports/grade_sheet.h"
#include "submission/marked_submission.h"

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

// The grades the class positions are worked out over: one per student (the counting file's, see
// submission/several_files.h), of the students whose file was marked.
QVector<int> class_grades(const MarkedBatch& batch);

// The receipt of one result at `path`: a marked result with its grade, class position among
// `grades` and achievement level; one that was not marked says so, with the reason. Throws
// ReceiptError.
void write_receipt(const QString& path, const MarkedSubmission& entry, const QString& lecturer,
                   const QVector<int>& grades);

// One receipt per student, the counting file's, "{student}.pdf" in `folder` (created when
// missing), with the result's course code and its standing in the batch's class. A receipt that
// fails does not stop the others: the failures come back in batch order. A receipt whose file would
// be one of the batch's own submissions (compared as resolved files) is not written: a failure
// saying so. Throws ReceiptFolderError ("cannot create the folder '{folder}'") before writing anything.
QVector<ReceiptFailure> write_class_receipts(const QString& folder, const QString& lecturer, const MarkedBatch& batch);

// The grade sheet's rows for the batch: one per student (the counting file's), in order of the
// students' first files; a student whose file was not marked keeps the row with the mark empty.
QVector<GradeSheetRow> class_grade_sheet_rows(const MarkedBatch& batch);

// The batch's grade sheet at `path`; throws GradeSheetError as save_grade_sheet does.
void save_class_grade_sheet(const QString& path, const MarkedBatch& batch);
