#pragma once

#include "base/failure.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

class QIODevice;

// The grade sheet could not be written.
class GradeSheetError : public Failure
{
public:
    using Failure::Failure;
};

struct GradeSheetRow {
    QString student;
    std::optional<int> grade;  // none: the student's file was not marked, and the mark stays empty
};

// One CSV field: quoted only when it holds a comma, a double quote, CR or LF; quotes inside doubled.
QString grade_sheet_field(const QString& field);

// The grade sheet: UTF-8 without byte-order mark, the header "Student,Marks", then one row per
// entry in the given order; every row ends in CR LF.
QByteArray grade_sheet(const QVector<GradeSheetRow>& rows);

// Writes the grade sheet to an open device. Throws GradeSheetError with the device's reason.
void write_grade_sheet(QIODevice& device, const QVector<GradeSheetRow>& rows);

// Writes the grade sheet to `path`, replacing any file there only once the whole sheet is written.
// Throws GradeSheetError ("Could not write '{path}': {reason}") and leaves what was at `path` untouched.
void save_grade_sheet(const QString& path, const QVector<GradeSheetRow>& rows);
