#pragma once

#include "reports/class_audit.h"

#include <QString>
#include <QStringList>

// What the class audit's figures, its text and CSV, and its PDF page share. Inside reports/ only.
namespace class_audit_parts {

// The DOCX criteria in the order the marking rules append them; a result is marked by them when it
// has a Font Name entry.
const QStringList& docx_criteria();
bool marked_as_docx(const GradingResult& result);
const BreakdownEntry* entry_of(const GradingResult& result, const QString& category);

// The audit's sentences, said the same in the text and on the page.
QString figures_line(const ClassAudit& audit);
QStringList criteria_lines(const ClassAudit& audit);
QStringList unmarked_lines(const ClassAudit& audit);
QStringList repeated_lines(const ClassAudit& audit);

[[noreturn]] inline void cannot_write(const QString& path, const QString& reason)
{
    throw ClassAuditError(QStringLiteral("Could not write '") + path + QStringLiteral("': ") + reason);
}

}  // namespace class_audit_parts
