#include "reports/class_audit.h"

#include "reports/class_audit_parts.h"
#include "reports/file_output.h"
#include "reports/grade_sheet.h"

#include <utility>

using namespace class_audit_parts;

namespace {

QString number_text(double value)
{
    return QString::number(value, 'f', 1);
}

// A cause as said of one file: "1 of them shows ... but sets no typeface", not "show ... set".
QString singular(QString cause)
{
    static const std::pair<const char*, const char*> VERBS[] = {
        {"use ", "uses "}, {"set ", "sets "},    {"show ", "shows "}, {"begin ", "begins "},
        {"have ", "has "}, {"miss ", "misses "}, {"were ", "was "},   {"write ", "writes "},
    };
    for (const auto& [plural, one] : VERBS) {
        if (cause.startsWith(QLatin1String(plural))) {
            cause.replace(0, int(qstrlen(plural)), QLatin1String(one));
            break;
        }
    }
    cause.replace(QLatin1String(" but set no "), QLatin1String(" but sets no "));
    return cause;
}

QString criterion_sentence(const ClassAudit::Criterion& c)
{
    QString text = c.category + QStringLiteral(": ");
    if (c.lost == 0)
        return text + QStringLiteral("none of ") + QString::number(c.assessed) + QStringLiteral(" lost marks.");
    text += QString::number(c.lost) + QStringLiteral(" of ") + QString::number(c.assessed) + QStringLiteral(" lost ") +
            QString::number(c.least_points) +
            (c.least_points == c.most_points ? QString() : QStringLiteral(" to ") + QString::number(c.most_points)) +
            QStringLiteral(" pts.");
    QStringList causes;
    for (const auto& [cause, count] : c.causes)
        causes.append(QString::number(count) + (causes.isEmpty() ? QStringLiteral(" of them ") : QStringLiteral(" ")) +
                      (count == 1 ? singular(cause) : cause));
    if (!causes.isEmpty())
        text += QLatin1Char(' ') + causes.join(QStringLiteral("; ")) + QLatin1Char('.');
    return text;
}

}  // namespace

QString class_audit_parts::figures_line(const ClassAudit& audit)
{
    if (audit.marked == 0)
        return QStringLiteral("No file could be marked.");
    return QStringLiteral("Grades of ") + QString::number(audit.marked) +
           (audit.marked == 1 ? QStringLiteral(" marked file: mean ") : QStringLiteral(" marked files: mean ")) +
           number_text(audit.mean) + QStringLiteral(", median ") + number_text(audit.median) +
           QStringLiteral(", highest ") + QString::number(audit.highest) + QStringLiteral(", lowest ") +
           QString::number(audit.lowest) + QLatin1Char('.');
}

QStringList class_audit_parts::unmarked_lines(const ClassAudit& audit)
{
    QStringList lines;
    for (const ClassAudit::Unmarked& u : audit.unmarked)
        lines.append(u.student + QStringLiteral(" (") + u.file_name + QStringLiteral("): ") + u.reason);
    return lines;
}

QStringList class_audit_parts::repeated_lines(const ClassAudit& audit)
{
    QStringList lines;
    for (const ClassAudit::Repeated& r : audit.repeated)
        lines.append(r.student + QStringLiteral(": ") + r.file_names.join(QStringLiteral(", ")));
    return lines;
}

QStringList class_audit_parts::criteria_lines(const ClassAudit& audit)
{
    QStringList lines;
    for (const ClassAudit::Criterion& c : audit.criteria) {
        if (c.assessed > 0)
            lines.append(criterion_sentence(c));
    }
    return lines;
}

QString class_audit_text(const ClassAudit& audit)
{
    QString text = QStringLiteral("Class Summary\n") + figures_line(audit) + QLatin1Char('\n');
    if (const QString review = review_line(audit); !review.isEmpty())
        text += review + QLatin1Char('\n');
    if (audit.marked > 0) {
        QStringList bands;
        for (int band = 0; band < ClassAudit::BANDS; ++band)
            bands.append(grade_band_label(band) + QStringLiteral(": ") + QString::number(audit.bands.at(band)));
        text += bands.join(QStringLiteral(" | ")) + QLatin1Char('\n');
    }
    for (const QString& line : criteria_lines(audit))
        text += line + QLatin1Char('\n');
    if (!audit.unmarked.isEmpty()) {
        text +=
            QStringLiteral("Could not be marked (") + QString::number(audit.unmarked.size()) + QStringLiteral("):\n");
        for (const QString& line : unmarked_lines(audit))
            text += QStringLiteral("  ") + line + QLatin1Char('\n');
    }
    if (!audit.repeated.isEmpty()) {
        text += QStringLiteral("Students with more than one file (") + QString::number(audit.repeated.size()) +
                QStringLiteral("):\n");
        for (const QString& line : repeated_lines(audit))
            text += QStringLiteral("  ") + line + QLatin1Char('\n');
    }
    return text;
}

QByteArray class_audit_csv(const MarkedBatch& batch)
{
    // The DOCX criteria first, in their order, then any other category as it first appears.
    QStringList categories;
    bool any_docx = false;
    for (const MarkedSubmission& entry : batch)
        any_docx = any_docx || marked_as_docx(entry.result);
    if (any_docx)
        categories = docx_criteria();
    for (const MarkedSubmission& entry : batch) {
        for (const BreakdownEntry& e : entry.result.breakdown) {
            if (!categories.contains(e.category))
                categories.append(e.category);
        }
    }

    QStringList header{QStringLiteral("Student"), QStringLiteral("File"), QStringLiteral("Grade")};
    for (const QString& category : categories)
        header << category << category + QStringLiteral(" cause");
    QString text;
    const auto add_row = [&text](const QStringList& fields) {
        QStringList quoted_fields;
        for (const QString& field : fields)
            quoted_fields.append(grade_sheet_field(field));
        text += quoted_fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    };
    add_row(header);
    for (const MarkedSubmission& entry : batch) {
        // A file not marked has an empty grade, as in the grade sheet.
        const QString grade = entry.result.marked() ? QString::number(entry.result.grade) : QString();
        QStringList row{entry.input.student, entry.input.file_name, grade};
        for (const QString& category : categories) {
            const BreakdownEntry* e = entry_of(entry.result, category);
            if (!e) {
                row << QString() << QString();
                continue;
            }
            QString cause;
            if (e->category == QLatin1String("Error"))
                cause = e->comment;
            else if (e->points_lost() > 0)
                cause = loss_causes(*e, entry.result.evidence).join(QStringLiteral("; "));
            row << e->marks() << cause;
        }
        add_row(row);
    }
    return text.toUtf8();
}

void save_class_audit_csv(const QString& path, const MarkedBatch& batch)
{
    const QString reason = replace_file(path, class_audit_csv(batch));
    if (!reason.isEmpty())
        cannot_write(path, reason);
}
