#include "lms/canvas_pack.h"

#include "lms/cell_number.h"
#include "lms/csv_table.h"
#include "lms/lms_error.h"
#include "submission/several_files.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace canvas {
namespace {

QString quoted(const QString& s)
{
    return QStringLiteral("\u201C") + s + QStringLiteral("\u201D");
}

void require_canvas(const MarkedBatch& marked, bool for_grades)
{
    if (marked.empty())
        throw LmsError(QStringLiteral("No marked submissions to send back to Canvas"));
    for (const MarkedSubmission& m : marked) {
        if (m.input.origin.kind != LmsKind::Canvas)
            throw LmsError(QStringLiteral("%1 did not come from a Canvas submissions download, so Canvas cannot "
                                          "match it to a student")
                               .arg(quoted(m.input.origin.entry_name)));
        if (for_grades && m.input.origin.user_id.isEmpty())
            throw LmsError(QStringLiteral("%1 is an anonymous submission (%2): the gradebook lists students by "
                                          "their Canvas user id, which Canvas hides until grades are posted. Enter "
                                          "these grades in SpeedGrader.")
                               .arg(quoted(m.input.origin.entry_name), m.input.origin.anonymous_id));
    }
    if (for_grades)
        require_a_mark(marked, LmsKind::Canvas);
}

// One grade per student, the counting file's, in order of the students' first files.
QStringList latest_order(const MarkedBatch& marked, QHash<QString, const MarkedSubmission*>& by_user)
{
    QStringList order;
    for (const int i : counting_files(marked)) {
        const MarkedSubmission& m = marked.at(i);
        order.append(m.input.origin.user_id);
        by_user.insert(m.input.origin.user_id, &m);
    }
    return order;
}

// The importer drops this many leading columns as student information; the last must be Section.
int student_columns(const QStringList& h)
{
    const auto has = [&](int i, const char* text) { return i < h.size() && h.at(i).contains(QLatin1String(text)); };
    int i = 2;
    if (has(2, "SIS Login ID")) {
        i = 3;
    } else if (has(2, "SIS User ID") && has(3, "SIS Login ID")) {
        i = 4;
    }
    if (i > 2 && has(i, "Integration ID"))
        ++i;
    if (i > 2 && has(i, "Root Account"))
        ++i;
    return has(i, "Section") ? i + 1 : -1;
}

// Rows the importer skips: every cell blank, "Muted" or a "Manual Posting" marker, in any case.
bool is_marker_row(const QStringList& cells)
{
    static const QRegularExpression marker(QStringLiteral("\\A\\s*(Muted|Manual Posting.*)?\\s*\\z"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    for (const QString& c : cells) {
        if (!marker.match(c).hasMatch())
            return false;
    }
    return true;
}

const QRegularExpression TITLE_AND_ID(QStringLiteral("\\A(.*)\\s\\((\\d+)\\)\\z"),
                                      QRegularExpression::DotMatchesEverythingOption);

// Columns the importer drops by name before it looks for assignments: the totals, the unposted
// ones too, since the names are matched anywhere in the header cell.
bool is_total_column(const QString& header)
{
    for (const char* name : {"Current Score", "Current Points", "Current Grade", "Final Score", "Final Points",
                             "Final Grade", "Override Score", "Override Grade", "Override Status"}) {
        if (header.contains(QLatin1String(name)))
            return true;
    }
    return false;
}

// Canvas tells a semicolon file from a comma file by its first three lines (identify_delimiter):
// a delimiter counts with the number of fields those lines have, when they all have the same number
// and each is strict CSV with it; semicolons win only with more fields.
char canvas_delimiter(const QByteArray& bytes)
{
    QVector<QByteArray> lines;
    for (int start = 0; start < bytes.size() && lines.size() < 3;) {
        const int end = bytes.indexOf('\n', start);
        const int next = end < 0 ? bytes.size() : end + 1;
        lines.append(bytes.mid(start, next - start));
        start = next;
    }
    const auto field_count = [&](char delimiter) {
        int count = -1;
        for (const QByteArray& line : lines) {
            int fields = 0;
            try {
                const CsvTable row = CsvTable::parse(line, delimiter, QString());
                if (!row.strict_problem(0).isEmpty())
                    return 0;
                fields = row.is_empty_line(0) ? 0 : row.field_count(0);
            } catch (const LmsError&) {
                return 0;  // a quoted cell that goes on past the line
            }
            if (count >= 0 && fields != count)
                return 0;
            count = fields;
        }
        return std::max(count, 0);
    };
    return field_count(';') > field_count(',') ? ';' : ',';
}

}  // namespace

QString reupload_entry_name(const SubmissionOrigin& origin)
{
    if (origin.kind != LmsKind::Canvas || origin.download_prefix.isEmpty())
        return QString();
    return origin.download_prefix + QStringLiteral("receipt.pdf");
}

QByteArray fill_gradebook(const QByteArray& gradebook, const QString& assignment_id, const MarkedBatch& marked,
                          QStringList& notes, bool scale_to_maximum)
{
    require_canvas(marked, true);
    // Canvas writes commas, or semicolons where the locale's decimal mark is a comma.
    CsvTable table = CsvTable::parse(gradebook, ',', QStringLiteral("The gradebook"));
    if (table.row_count() > 0 && table.row(0).size() <= 3) {
        CsvTable semicolons = CsvTable::parse(gradebook, ';', QStringLiteral("The gradebook"));
        if (semicolons.row(0).size() > 3)
            table = semicolons;
    }
    if (table.row_count() == 0)
        throw LmsError(QStringLiteral("The gradebook is empty"));
    const QStringList header = table.row(0);
    if (header.size() > 0 && header.at(0).contains(QLatin1String("Identifier")))
        throw LmsError(QStringLiteral("This is a Moodle grading worksheet, not a Canvas gradebook"));
    const bool starts_right = header.size() > 3 && header.at(0).contains(QLatin1String("Student")) &&
                              header.at(1).contains(QLatin1String("ID"));
    const int info = starts_right ? student_columns(header) : -1;
    if (info < 0)
        throw LmsError(QStringLiteral("The gradebook's header is not one Canvas imports: it must start with %1, %2 "
                                      "and end its student columns with %3, as Canvas's gradebook export does")
                           .arg(quoted(QStringLiteral("Student")), quoted(QStringLiteral("ID")),
                                quoted(QStringLiteral("Section"))));
    // Canvas's reader is strict: one row it cannot read fails the whole import.
    for (int r = 0; r < table.row_count(); ++r) {
        const QString problem = table.strict_problem(r);
        if (!problem.isEmpty())
            throw LmsError(QStringLiteral("Row ") + QString::number(r + 1) +
                           QStringLiteral(" of the gradebook is not CSV as Canvas reads it: ") + problem +
                           QStringLiteral(". Canvas would refuse the whole file."));
    }
    const int id_col = 1;

    // The importer matches each assignment column by its id, then finds the position of each match's
    // header text in the header, the first cell with that text; a later match replaces an earlier one.
    QString read_header;
    int matches = 0;
    QStringList assignments;
    for (int c = info; c < header.size(); ++c) {
        if (is_total_column(header.at(c)))
            continue;
        const auto match = TITLE_AND_ID.match(header.at(c));
        if (!match.hasMatch())
            continue;
        assignments.append(quoted(header.at(c)));
        if (match.captured(2) == assignment_id) {
            read_header = header.at(c);
            ++matches;
        }
    }
    if (matches == 0)
        throw LmsError(QStringLiteral("The gradebook has no column for the assignment with id %1; its assignment "
                                      "columns are %2")
                           .arg(assignment_id, assignments.isEmpty() ? QStringLiteral("none")
                                                                     : assignments.join(QStringLiteral(", "))));
    const int assignment_col = int(header.indexOf(read_header));
    if (matches > 1)
        notes.append(QStringLiteral("The gradebook has ") + QString::number(matches) +
                     QStringLiteral(" columns for the assignment with id ") + assignment_id +
                     QStringLiteral("; Canvas reads column ") + QString::number(assignment_col + 1) +
                     QStringLiteral(", ") + quoted(read_header) + QStringLiteral(", so that is the one filled."));

    // The last Points Possible row is the one Canvas keeps.
    int points_row = -1;
    QHash<QString, QVector<int>> rows_of;
    for (int r = 1; r < table.row_count(); ++r) {
        if (table.is_blank(r))
            continue;
        if (table.cell(r, 0).contains(QLatin1String("Points Possible"))) {
            points_row = r;
            continue;
        }
        if (is_marker_row(table.row(r)))
            continue;
        rows_of[table.cell(r, id_col).trimmed()].append(r);
    }
    const QString points = points_row < 0 ? QString() : table.cell(points_row, assignment_col).trimmed();
    if (QRegularExpression(QStringLiteral("read\\s+only")).match(points).hasMatch())
        throw LmsError(QStringLiteral("The column %1 is read only in Canvas").arg(quoted(read_header)));
    std::optional<CellNumber> maximum;
    if (!points.isEmpty()) {
        maximum = CellNumber::read_canvas(points);
        if (!maximum || !maximum->is_positive())
            throw LmsError(QStringLiteral("Row ") + QString::number(points_row + 1) +
                           QStringLiteral(" of the gradebook gives the points possible of ") + quoted(read_header) +
                           QStringLiteral(" as ") + quoted(points) +
                           QStringLiteral(", which is not a number Canvas can take"));
        if (maximum->is_whole(100)) {
            maximum.reset();  // out of 100 already
        } else if (!scale_to_maximum) {
            throw LmsError(QStringLiteral("The assignment's points possible in Canvas are ") + points +
                           QStringLiteral(", not 100: the marks are out of 100. Set the assignment's points to 100 in "
                                          "Canvas and export the gradebook again, or scale the marks to the column's "
                                          "maximum."));
        }
    } else {
        notes.append(QStringLiteral("The gradebook gives no points possible for ") + quoted(read_header) +
                     QStringLiteral(": the marks are written out of 100, so check that the assignment is worth 100 "
                                    "points in Canvas."));
    }

    QHash<QString, const MarkedSubmission*> by_user;
    const QStringList order = latest_order(marked, by_user);
    QSet<int> filled;
    QSet<int> not_marked;
    QString scaled_example;
    for (const QString& user : order) {
        const QVector<int> rows = rows_of.value(user);
        if (rows.isEmpty())
            throw LmsError(QStringLiteral("The student with Canvas user id %1 (%2) is not in the gradebook: was it "
                                          "exported from the same course?")
                               .arg(user, by_user.value(user)->input.origin.name));
        const MarkedSubmission& student = *by_user.value(user);
        const GradingResult& result = student.result;
        // The mark that goes back is the final one: the lecturer's, else the machine's.
        const int grade = final_grade(student);
        // A plain number: Canvas reads the last "," or "." as the decimal mark, so "1,000" would be 1.
        QString value = QString::number(grade);
        if (maximum && result.marked()) {
            value = maximum->scaled_mark(grade, 0, maximum->decimals + 2).text();
            if (scaled_example.isEmpty())
                scaled_example = QString::number(grade) + QStringLiteral(" becomes ") + value;
        }
        for (const int r : rows) {
            // No mark, so nothing to send: the score Canvas holds stays.
            if (!result.marked()) {
                not_marked.insert(r);
                continue;
            }
            table.set_cell(r, assignment_col, value, CsvTable::Quoting::Minimal, CsvTable::PastEnd::Grow);
            filled.insert(r);
        }
    }
    if (!scaled_example.isEmpty())
        notes.append(QStringLiteral("The marks are scaled to the assignment's points possible, ") + points +
                     QStringLiteral(": each is written as mark \u00D7 ") + points + QStringLiteral(" / 100 (") +
                     scaled_example + QStringLiteral(")."));
    int others = 0;
    for (const auto& rows : rows_of) {
        for (const int r : rows)
            others += !filled.contains(r) && !not_marked.contains(r);
    }
    if (others > 0)
        notes.append(QStringLiteral("%1 of the gradebook's students have no marked submission; their cells are left "
                                    "as they were.")
                         .arg(others));
    const QByteArray filled_bytes = table.bytes();
    if (canvas_delimiter(filled_bytes) != table.delimiter()) {
        // Name the first of those lines whose field count differs from the header's.
        const int last = std::min(2, table.row_count() - 1);
        int r = 1;
        while (r < last && table.field_count(r) == table.field_count(0))
            ++r;
        const QString which =
            r <= last && table.field_count(r) != table.field_count(0)
                ? QStringLiteral("Row ") + QString::number(r + 1) + QStringLiteral(" of the gradebook has ") +
                      QString::number(table.field_count(r)) + QStringLiteral(" fields where the header has ") +
                      QString::number(table.field_count(0)) + QStringLiteral(". ")
                : QString();
        throw LmsError(which +
                       QStringLiteral("Canvas tells commas from semicolons by the first three lines of the file, "
                                      "which must have as many fields each, so it would not read this gradebook: "
                                      "export it from Canvas again."));
    }
    return filled_bytes;
}

QByteArray minimal_gradebook(const QString& assignment_name, const QString& assignment_id, int points_possible,
                             const MarkedBatch& marked, QStringList& notes)
{
    require_canvas(marked, true);
    if (assignment_id.isEmpty() || !QRegularExpression(QStringLiteral("\\A\\d+\\z")).match(assignment_id).hasMatch())
        throw LmsError(QStringLiteral("The Canvas assignment id must be a number (it is the number at the end of the "
                                      "assignment's web address), not %1")
                           .arg(quoted(assignment_id)));
    if (assignment_name.trimmed().isEmpty())
        throw LmsError(QStringLiteral("The Canvas assignment needs its name"));
    const auto minimal = CsvTable::Quoting::Minimal;
    QByteArray out;
    const auto append_row = [&](const QStringList& cells) {
        for (int i = 0; i < cells.size(); ++i) {
            if (i > 0)
                out.append(',');
            out.append(CsvTable::encode(cells.at(i), ',', minimal));
        }
        out.append("\r\n");
    };
    append_row({QStringLiteral("Student"), QStringLiteral("ID"), QStringLiteral("Section"),
                assignment_name.trimmed() + QStringLiteral(" (") + assignment_id + QLatin1Char(')')});
    append_row({QStringLiteral("    Points Possible"), QString(), QString(), QString::number(points_possible)});
    QHash<QString, const MarkedSubmission*> by_user;
    for (const QString& user : latest_order(marked, by_user)) {
        if (!by_user.value(user)->result.marked())
            continue;  // no row: the score Canvas holds stays
        QString name = by_user.value(user)->input.origin.name;
        if (name.startsWith(QLatin1Char('=')))
            name.prepend(QLatin1Char('\''));  // never a formula in a spreadsheet
        append_row({name, user, QString(), QString::number(final_grade(*by_user.value(user)))});
    }
    notes.append(QStringLiteral("Canvas matches the rows by the ID column; the Student column only holds the names "
                                "from the download."));
    return out;
}

QByteArray PackFormat::grades(const MarkedBatch& marked, const QString& target, QStringList& notes) const
{
    if (options_.gradebook_path.isEmpty())
        return minimal_gradebook(options_.assignment_name, options_.assignment_id, options_.points_possible, marked,
                                 notes);
    const QByteArray gradebook = read_download(options_.gradebook_path, target, QStringLiteral("gradebook"),
                                               QStringLiteral("exported from Canvas"));
    return fill_gradebook(gradebook, options_.assignment_id, marked, notes, options_.scale_to_maximum);
}

QString PackFormat::receipt_entry_name(const MarkedSubmission& marked) const
{
    const QString name = reupload_entry_name(marked.input.origin);
    if (name.isEmpty())
        throw LmsError(quoted(marked.input.origin.entry_name) +
                       QStringLiteral(" has no attachment id, so Canvas cannot attach a receipt to it"));
    return name;
}

QString PackFormat::student_text(const SubmissionOrigin& origin) const
{
    return origin.name + QStringLiteral(" (Canvas user id ") + origin.user_id + QLatin1Char(')');
}

void PackFormat::receipt_notes(const MarkedBatch& counting, int, QStringList& notes) const
{
    notes.append(QStringLiteral("Upload ") + REUPLOAD_ZIP_FILE +
                 QStringLiteral(" with \u201CRe-Upload Submissions\u201D: Canvas attaches each receipt to the "
                                "student's submission as a comment, and shows it under the name of the file the "
                                "student submitted (for example ") +
                 quoted(counting.value(0).input.origin.original_name) + QStringLiteral(")."));
}

}  // namespace canvas
