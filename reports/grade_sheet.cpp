#include "reports/grade_sheet.h"

#include <QIODevice>
#include <QSaveFile>

namespace {

[[noreturn]] void cannot_write(const QString& path, const QString& reason)
{
    throw GradeSheetError(QStringLiteral("Could not write '%1': %2").arg(path, reason));
}

}  // namespace

QString grade_sheet_field(const QString& field)
{
    const bool quote = field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
                       field.contains(QLatin1Char('\r')) || field.contains(QLatin1Char('\n'));
    if (!quote)
        return field;
    QString quoted = field;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray grade_sheet(const QVector<GradeSheetRow>& rows)
{
    QString text = QStringLiteral("Student,Marks\r\n");
    for (const GradeSheetRow& row : rows)
        text += grade_sheet_field(row.student) + QLatin1Char(',') + QString::number(row.grade) + QLatin1String("\r\n");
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        cannot_write(path, file.errorString());
    try {
        write_grade_sheet(file, rows);
    } catch (const GradeSheetError& error) {
        file.cancelWriting();
        cannot_write(path, error.text);
    }
    if (!file.commit())
        cannot_write(path, file.errorString());
}
