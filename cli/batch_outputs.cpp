#include "cli/batch_outputs.h"

#include "reports/class_standing.h"
#include "reports/grade_sheet.h"
#include "reports/receipt.h"
#include "storage/database_manager.h"

#include <QDir>
#include <QFileInfo>

QString open_results_database()
{
    try {
        DatabaseManager::create_table();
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

QString write_batch_grade_sheet(const QString& path, const QVector<MarkedFile>& batch)
{
    QVector<GradeSheetRow> rows;
    rows.reserve(batch.size());
    for (const MarkedFile& marked : batch)
        rows.append({marked.student, marked.result.grade});
    QString error;
    return save_grade_sheet(path, rows, &error) ? QString() : error;
}

QStringList write_batch_receipts(const QString& folder, const QString& course, const QString& lecturer,
                                 const QVector<MarkedFile>& batch)
{
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return {QStringLiteral("cannot create the folder '%1'").arg(folder)};
    QVector<int> grades;
    grades.reserve(batch.size());
    for (const MarkedFile& marked : batch)
        grades.append(marked.result.grade);

    QStringList failures;
    const QDir dir(folder);
    for (const MarkedFile& marked : batch) {
        const int grade = marked.result.grade;
        try {
            generate_receipt(dir.filePath(marked.student + QLatin1String(".pdf")), marked.student, grade,
                             marked.result.breakdown, course, lecturer, class_position(grade, grades),
                             achievement_level(grade));
        } catch (const ReceiptError& error) {
            failures.append(QStringLiteral("the receipt of %1 was not written: %2").arg(marked.student, error.text));
        }
    }
    return failures;
}
