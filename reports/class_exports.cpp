#include "reports/class_exports.h"

#include "reports/class_standing.h"
#include "reports/receipt.h"

#include <QDir>
#include <QFileInfo>

QVector<ReceiptFailure> write_class_receipts(const QString& folder, const QString& lecturer,
                                             const QVector<ClassResult>& results)
{
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw ReceiptFolderError(QStringLiteral("cannot create the folder '%1'").arg(folder));
    QVector<int> grades;
    grades.reserve(results.size());
    for (const ClassResult& entry : results)
        grades.append(entry.result.grade);

    QVector<ReceiptFailure> failures;
    const QDir dir(folder);
    for (const ClassResult& entry : results) {
        const int grade = entry.result.grade;
        try {
            generate_receipt(dir.filePath(entry.student + QLatin1String(".pdf")), entry.student, grade,
                             entry.result.breakdown, entry.course, lecturer, class_position(grade, grades),
                             achievement_level(grade));
        } catch (const ReceiptError& error) {
            failures.append({entry.student, error.text});
        }
    }
    return failures;
}

QVector<GradeSheetRow> class_grade_sheet_rows(const QVector<ClassResult>& results)
{
    QVector<GradeSheetRow> rows;
    rows.reserve(results.size());
    for (const ClassResult& entry : results)
        rows.append({entry.student, entry.result.grade});
    return rows;
}

void save_class_grade_sheet(const QString& path, const QVector<ClassResult>& results)
{
    save_grade_sheet(path, class_grade_sheet_rows(results));
}
