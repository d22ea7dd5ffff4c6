#include "cli/result_format.h"

#include "grading/file_naming.h"
#include "reports/result_summary.h"
#include "storage/breakdown_json.h"

#include <QStringList>

QString json_line(const QString& file, const GradingResult& result)
{
    return QStringLiteral("{\"file\": %1, \"student\": %2, \"grade\": %3, \"feedback\": %4, \"breakdown\": %5}")
        .arg(json_string(file), json_string(student_identifier(file)), QString::number(result.grade),
             json_string(result.feedback), breakdown_json(result.breakdown));
}

QString lost_marks(const GradingResult& result)
{
    return result_summary_lines(result).join(QStringLiteral("; "));
}

namespace {

// Columns put side by side, never through QString::arg: an identifier such as "S%3" is user text.
QString table_line(const QString& student, int student_width, const QString& grade, const QString& summary)
{
    return student.leftJustified(student_width) + QStringLiteral("  ") + grade.rightJustified(5) +
           QStringLiteral("  ") + summary;
}

}  // namespace

QString table_header(int student_width)
{
    return QStringLiteral("STUDENT").leftJustified(student_width) + QStringLiteral("  GRADE  LOST MARKS");
}

QString table_row(const QString& file, const GradingResult& result, int student_width)
{
    const QString row =
        table_line(student_identifier(file), student_width, QString::number(result.grade), lost_marks(result));
    // An empty last column leaves no trailing blanks.
    int end = row.size();
    while (end > 0 && row.at(end - 1) == QLatin1Char(' '))
        --end;
    return row.left(end);
}
