#include "reports/grade_sheet.h"

#include <QIODevice>
#include <QSaveFile>

namespace {

void set_error(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString cannot_write(const QString& path, const QString& reason)
{
    return QStringLiteral("Could not write '%1': %2").arg(path, reason);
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

bool write_grade_sheet(QIODevice& device, const QVector<GradeSheetRow>& rows, QString* error)
{
    const QByteArray bytes = grade_sheet(rows);
    if (device.write(bytes) != bytes.size()) {
        set_error(error, device.errorString());
        return false;
    }
    return true;
}

bool save_grade_sheet(const QString& path, const QVector<GradeSheetRow>& rows, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        set_error(error, cannot_write(path, file.errorString()));
        return false;
    }
    QString reason;
    if (!write_grade_sheet(file, rows, &reason)) {
        file.cancelWriting();
        set_error(error, cannot_write(path, reason));
        return false;
    }
    if (!file.commit()) {
        set_error(error, cannot_write(path, file.errorString()));
        return false;
    }
    return true;
}
