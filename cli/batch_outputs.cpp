#include "cli/batch_outputs.h"

#include "reports/class_exports.h"
#include "storage/database_manager.h"

QString open_results_database()
{
    try {
        DatabaseManager::check_writable();
    } catch (const DatabaseError& error) {
        return error.text;
    }
    return QString();
}

QString store_result(const QString& course, const MarkedFile& marked)
{
    const GradingResult& result = marked.result;
    try {
        DatabaseManager::save_result(course, marked.student, result.grade, result.feedback, result.breakdown);
    } catch (const DatabaseError& error) {
        return error.reason;
    }
    return QString();
}

namespace {

QVector<ClassResult> class_results(const QString& course, const QVector<MarkedFile>& batch)
{
    QVector<ClassResult> results;
    results.reserve(batch.size());
    for (const MarkedFile& marked : batch)
        results.append({marked.student, course, marked.result});
    return results;
}

}  // namespace

QString write_batch_grade_sheet(const QString& path, const QVector<MarkedFile>& batch)
{
    try {
        save_class_grade_sheet(path, class_results(QString(), batch));
    } catch (const GradeSheetError& error) {
        return error.text;
    }
    return QString();
}

QStringList write_batch_receipts(const QString& folder, const QString& course, const QString& lecturer,
                                 const QVector<MarkedFile>& batch)
{
    QStringList lines;
    QStringList inputs;
    for (const MarkedFile& marked : batch)
        inputs.append(marked.file);
    try {
        for (const ReceiptFailure& failure :
             write_class_receipts(folder, lecturer, class_results(course, batch), inputs))
            lines.append(QStringLiteral("the receipt of %1 was not written: %2").arg(failure.student, failure.reason));
    } catch (const ReceiptFolderError& error) {
        lines.append(error.text);
    }
    return lines;
}
