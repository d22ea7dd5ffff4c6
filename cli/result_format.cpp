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
    return lost_marks_lines(result).join(QStringLiteral("; "));
}

QString table_header(int student_width)
{
    return QStringLiteral("%1  %2  %3")
        .arg(QStringLiteral("STUDENT"), -student_width)
        .arg(QStringLiteral("GRADE"))
        .arg(QStringLiteral("LOST MARKS"));
}

QString table_row(const QString& file, const GradingResult& result, int student_width)
{
    const QString row = QStringLiteral("%1  %2  %3")
                            .arg(student_identifier(file), -student_width)
                            .arg(result.grade, 5)
                            .arg(lost_marks(result));
    // An empty last column leaves no trailing blanks.
    int end = row.size();
    while (end > 0 && row.at(end - 1) == QLatin1Char(' '))
        --end;
    return row.left(end);
}
