#include "reports/grade_sheet.h"

#include "reports/file_output.h"

#include <QIODevice>

namespace {

[[noreturn]] void cannot_write(const QString& path, const QString& reason)
{
    throw GradeSheetError(QStringLiteral("Could not write '") + path + QStringLiteral("': ") + reason);
}

}  // namespace

QString grade_sheet_field(const QString& field)
{
    // A spreadsheet evaluates a cell that starts like a formula (a student can name a file
    // "=HYPERLINK(...).docx"); the leading apostrophe makes it text.
    static const QString formula_starts = QStringLiteral("=+-@\t\r");
    const bool formula = !field.isEmpty() && formula_starts.contains(field.front());
    const QString text = formula ? QLatin1Char('\'') + field : field;
    const bool quote = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                       text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
    if (!quote)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray grade_sheet(const QVector<GradeSheetRow>& rows)
{
    QString text = QStringLiteral("Student,Marks\r\n");
    for (const GradeSheetRow& row : rows)
        text += grade_sheet_field(row.student) + QLatin1Char(',') +
                (row.grade ? QString::number(*row.grade) : QString()) + QLatin1String("\r\n");
    return text.toUtf8();
}

void write_grade_sheet(QIODevice& device, const QVector<GradeSheetRow>& rows)
{
    const QByteArray bytes = grade_sheet(rows);
    if (device.write(bytes) != bytes.size())
        throw GradeSheetError(device.errorString());
}

void save_grade_sheet(const QString& path, const QVector<GradeSheetRow>& rows)
{
    const QString reason = replace_file(path, grade_sheet(rows));
    if (!reason.isEmpty())
        cannot_write(path, reason);
}
