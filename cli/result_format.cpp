#include "cli/result_format.h"

#include "cli/evidence_json.h"
#include "reports/result_summary.h"
#include "storage/breakdown_json.h"
#include "submission/review_rules.h"

#include <QStringList>

namespace {

QString member(const char* key, const QString& value)
{
    return QStringLiteral(", \"") + QLatin1String(key) + QStringLiteral("\": ") + json_string(value);
}

QString origin_json(const SubmissionInput& input)
{
    const SubmissionOrigin& o = input.origin;
    const QString lms = o.kind == LmsKind::None ? QStringLiteral("none") : lms_label(o.kind).toLower();
    QString json = QStringLiteral("{\"lms\": ") + json_string(lms) + member("zip", input.zip) +
                   member("entry", o.entry_name) + member("original_name", o.original_name);
    if (o.kind == LmsKind::Moodle) {
        if (o.default_group)
            json += QStringLiteral(", \"default_group\": true");
        else
            json += member("participant_id", o.participant_id);
    } else if (o.kind == LmsKind::Canvas) {
        json += o.anonymous_id.isEmpty() ? member("user_id", o.user_id) : member("anonymous_id", o.anonymous_id);
        json += member("attachment_id", o.attachment_id);
        json += o.late ? QStringLiteral(", \"late\": true") : QStringLiteral(", \"late\": false");
    } else if (o.kind == LmsKind::Blackboard) {
        json += member("username", o.user_id) + member("attempt", o.download_prefix);
    } else if (o.kind == LmsKind::Brightspace) {
        json += member("submission", o.download_prefix);
    }
    return json + QLatin1Char('}');
}

}  // namespace

QString json_line(const SubmissionInput& input, const GradingResult& result)
{
    const QString line =
        QStringLiteral("{\"file\": %1, \"student\": %2, \"grade\": %3, \"feedback\": %4, \"breakdown\": %5")
            .arg(json_string(input.given), json_string(input.student),
                 result.marked() ? QString::number(result.grade) : QStringLiteral("null"), json_string(result.feedback),
                 breakdown_json(result.breakdown));
    if (!input.from_zip())
        return line + QLatin1Char('}');
    const QString name = input.display == input.student ? QString() : input.origin.name;
    return line + member("name", name) + QStringLiteral(", \"origin\": ") + origin_json(input) + QLatin1Char('}');
}

QString with_evidence(const QString& line, const GradingResult& result)
{
    return line.chopped(1) + QStringLiteral(", \"evidence\": ") + evidence_json(result.evidence) + QLatin1Char('}');
}

namespace {

QString json_number(double value)
{
    return QString::number(value, 'f', 2);
}

template <typename T, typename Write>
QString json_array(const QVector<T>& items, Write write)
{
    QStringList parts;
    for (const T& item : items)
        parts.append(write(item));
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace

namespace {

// The lecturer's part of the audit, when there is one: ", \"adjusted\": N" and the states.
QString review_json(const ClassAudit& audit)
{
    QString json;
    if (audit.adjusted > 0 || audit.states)
        json += QStringLiteral(", \"adjusted\": ") + QString::number(audit.adjusted);
    if (audit.states)
        json += QStringLiteral(", \"states\": {\"marked\": ") + QString::number(audit.states->marked) +
                QStringLiteral(", \"reviewed\": ") + QString::number(audit.states->reviewed) +
                QStringLiteral(", \"released\": ") + QString::number(audit.states->released) + QLatin1Char('}');
    return json;
}

}  // namespace

QString audit_json(const ClassAudit& audit)
{
    const QString bands = json_array(audit.bands, [](int n) { return QString::number(n); });
    const QString criteria = json_array(audit.criteria, [](const ClassAudit::Criterion& c) {
        const QString causes = json_array(c.causes, [](const std::pair<QString, int>& cause) {
            return QStringLiteral("{\"cause\": ") + json_string(cause.first) + QStringLiteral(", \"count\": ") +
                   QString::number(cause.second) + QLatin1Char('}');
        });
        return QStringLiteral("{\"category\": ") + json_string(c.category) + QStringLiteral(", \"assessed\": ") +
               QString::number(c.assessed) + QStringLiteral(", \"lost\": ") + QString::number(c.lost) +
               QStringLiteral(", \"least_points\": ") + QString::number(c.least_points) +
               QStringLiteral(", \"most_points\": ") + QString::number(c.most_points) +
               QStringLiteral(", \"causes\": ") + causes + QLatin1Char('}');
    });
    const QString unmarked = json_array(audit.unmarked, [](const ClassAudit::Unmarked& u) {
        return QStringLiteral("{\"student\": ") + json_string(u.student) + QStringLiteral(", \"file\": ") +
               json_string(u.file_name) + QStringLiteral(", \"reason\": ") + json_string(u.reason) + QLatin1Char('}');
    });
    const QString repeated = json_array(audit.repeated, [](const ClassAudit::Repeated& r) {
        const QString files = json_array(r.file_names.toVector(), [](const QString& f) { return json_string(f); });
        return QStringLiteral("{\"student\": ") + json_string(r.student) + QStringLiteral(", \"files\": ") + files +
               QLatin1Char('}');
    });
    return QStringLiteral("{\"summary\": {\"marked\": ") + QString::number(audit.marked) +
           QStringLiteral(", \"bands\": ") + bands + QStringLiteral(", \"mean\": ") + json_number(audit.mean) +
           QStringLiteral(", \"median\": ") + json_number(audit.median) + QStringLiteral(", \"highest\": ") +
           QString::number(audit.highest) + QStringLiteral(", \"lowest\": ") + QString::number(audit.lowest) +
           QStringLiteral(", \"criteria\": ") + criteria + QStringLiteral(", \"unmarked\": ") + unmarked +
           QStringLiteral(", \"repeated\": ") + repeated + review_json(audit) + QStringLiteral("}}");
}

QStringList explanation_lines(const GradingResult& result)
{
    QStringList lines;
    for (const QString& line : evidence_text(result).split(QLatin1Char('\n'))) {
        // Blank lines stay blank: no trailing spaces.
        lines.append(line.isEmpty() ? QString() : QStringLiteral("    ") + line);
    }
    // evidence_text ends in a line feed: its last, empty piece is the blank line after the file.
    return lines;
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

QString table_row(const SubmissionInput& input, const GradingResult& result, int student_width)
{
    // A file not marked has no grade to print; its last column says why.
    const QString grade = result.marked() ? QString::number(result.grade) : QStringLiteral("-");
    const QString row = table_line(input.display, student_width, grade, lost_marks(result));
    // An empty last column leaves no trailing blanks.
    int end = row.size();
    while (end > 0 && row.at(end - 1) == QLatin1Char(' '))
        --end;
    return row.left(end);
}

QString table_row(const MarkedSubmission& marked, int student_width)
{
    if (!is_adjusted(marked))
        return table_row(marked.input, marked.result, student_width);
    const QString row = table_line(marked.input.display, student_width, mark_text(marked), lost_marks(marked.result));
    int end = row.size();
    while (end > 0 && row.at(end - 1) == QLatin1Char(' '))
        --end;
    return row.left(end);
}

QString with_review(const QString& line, const MarkedSubmission& marked, bool workflow)
{
    const Review& review = marked.review;
    if (!workflow && review == Review())
        return line;
    const QString final_grade_json =
        marked.result.marked() ? QString::number(final_grade(marked)) : QStringLiteral("null");
    return line.chopped(1) + QStringLiteral(", \"review\": {\"final_grade\": ") + final_grade_json +
           member("reason", is_adjusted(marked) ? review.reason : QString()) + member("comment", review.comment) +
           member("state", state_key(review.state)) + QStringLiteral("}}");
}

QString review_status_line(const MarkedSubmission& marked)
{
    const QString mark = marked.result.marked() ? mark_text(marked) : QStringLiteral("not marked");
    const QString who = marked.input.display.isEmpty() ? marked.input.student : marked.input.display;
    return who + QStringLiteral("  ") + mark + QStringLiteral("  ") + state_name(marked.review.state);
}

namespace {

// A value of the history as one line: a comment quoted, its line breaks and quotes escaped.
QString history_value(const ReviewChange& change, const QString& value)
{
    if (value.isEmpty())
        return QStringLiteral("(none)");
    if (change.what != ReviewChange::What::Comment)
        return value;
    QString text = value;
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString json_or_null(const QString& value)
{
    return value.isEmpty() ? QStringLiteral("null") : json_string(value);
}

}  // namespace

QString history_line(const HistoryEntry& entry)
{
    const ReviewChange& change = entry.change;
    QString line = entry.when + QStringLiteral("  ") + entry.user + QStringLiteral("  ") + entry.student +
                   QStringLiteral("  ") + change_key(change.what) + QStringLiteral("  ") +
                   history_value(change, change.previous) + QStringLiteral(" -> ") + history_value(change, change.next);
    if (!change.reason.isEmpty())
        line += QStringLiteral("  (") + change.reason + QLatin1Char(')');
    return line;
}

QString history_json(const HistoryEntry& entry)
{
    const ReviewChange& change = entry.change;
    return QStringLiteral("{\"when\": ") + json_string(entry.when) + member("user", entry.user) +
           member("student", entry.student) + member("what", change_key(change.what)) +
           QStringLiteral(", \"previous\": ") + json_or_null(change.previous) + QStringLiteral(", \"new\": ") +
           json_or_null(change.next) + QStringLiteral(", \"reason\": ") + json_or_null(change.reason) +
           QLatin1Char('}');
}
