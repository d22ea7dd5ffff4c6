#include "cli/result_format.h"

#include "grading/file_naming.h"
#include "storage/breakdown_json.h"

#include <QStringList>

namespace {

// "a/b" with a below b: marks that fell short.
bool fell_short(const QString& marks)
{
    const int slash = marks.indexOf(QLatin1Char('/'));
    if (slash <= 0)
        return false;
    bool got_ok = false;
    bool of_ok = false;
    const int got = marks.left(slash).toInt(&got_ok);
    const int of = marks.mid(slash + 1).toInt(&of_ok);
    return got_ok && of_ok && got < of;
}

}  // namespace

QString json_line(const QString& file, const GradingResult& result)
{
    return QStringLiteral("{\"file\": %1, \"student\": %2, \"grade\": %3, \"feedback\": %4, \"breakdown\": %5}")
        .arg(json_string(file), json_string(student_identifier(file)), QString::number(result.grade),
             json_string(result.feedback), breakdown_json(result.breakdown));
}

QString lost_marks(const GradingResult& result)
{
    if (!result.breakdown.isEmpty() && result.breakdown.first().category == QLatin1String("Error"))
        return result.feedback;
    QStringList lost;
    for (const BreakdownEntry& entry : result.breakdown) {
        if (fell_short(entry.marks) || entry.marks.startsWith(QLatin1Char('-')))
            lost.append(entry.category + QLatin1Char(' ') + entry.marks);
    }
    if (lost.isEmpty() && result.grade < 100)
        return result.feedback;
    return lost.join(QLatin1String(", "));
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
