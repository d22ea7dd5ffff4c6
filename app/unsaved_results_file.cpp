#include "app/unsaved_results_file.h"

#include "reports/file_output.h"
#include "reports/grade_sheet.h"

QByteArray unsaved_results_sheet(const MarkedBatch& results)
{
    QString text = QStringLiteral("Student,Marks,Course,Feedback\r\n");
    for (const MarkedSubmission& entry : results) {
        // A file not marked has an empty mark, as in the grade sheet.
        const QString mark = entry.result.marked() ? QString::number(entry.result.grade) : QString();
        text += grade_sheet_field(entry.input.student) + QLatin1Char(',') + mark + QLatin1Char(',') +
                grade_sheet_field(entry.result.course_code) + QLatin1Char(',') +
                grade_sheet_field(entry.result.feedback) + QLatin1String("\r\n");
    }
    return text.toUtf8();
}

void save_unsaved_results(const QString& path, const MarkedBatch& results)
{
    const QString reason = replace_file(path, unsaved_results_sheet(results));
    if (!reason.isEmpty())
        throw GradeSheetError(QStringLiteral("Could not write '") + path + QStringLiteral("': ") + reason);
}
