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

// One receipt per result, "{student}.pdf" in `folder` (created when missing), with the result's
// course code and the class position and achievement level over the whole batch. A receipt that
// fails does not stop the others: the failures come back in batch order. A receipt whose file would
// be one of the batch's own submissions (compared as resolved files) is not written: a failure
// saying so. Throws ReceiptFolderError ("cannot create the folder '{folder}'") before writing anything.
QVector<ReceiptFailure> write_class_receipts(const QString& folder, const QString& lecturer, const MarkedBatch& batch);

// The receipt files a batch wrote more than once ("{student}.pdf" of a student with more than one
// result, not counting the `failures` write_class_receipts gave), each once, in batch order. The
// last result written is the one left in the file.
QStringList receipts_written_twice(const MarkedBatch& batch, const QVector<ReceiptFailure>& failures = {});

// The grade sheet's rows for the batch, in batch order.
QVector<GradeSheetRow> class_grade_sheet_rows(const MarkedBatch& batch);

// The batch's grade sheet at `path`; throws GradeSheetError as save_grade_sheet does.
void save_class_grade_sheet(const QString& path, const MarkedBatch& batch);
