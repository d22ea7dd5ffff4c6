#include "lms/canvas_pack.h"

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

// Rows the importer skips: every cell blank, "Muted" or a "Manual Posting" marker.
bool is_marker_row(const QStringList& cells)
{
    for (const QString& c : cells) {
        const QString t = c.trimmed();
        if (!t.isEmpty() && t != QLatin1String("Muted") && !t.startsWith(QLatin1String("Manual Posting")))
            return false;
    }
    return true;
}

const QRegularExpression TITLE_AND_ID(QStringLiteral("\\A(.*)\\s\\((\\d+)\\)\\z"),
                                      QRegularExpression::DotMatchesEverythingOption);

}  // namespace

QString reupload_entry_name(const SubmissionOrigin& origin)
{
    if (origin.kind != LmsKind::Canvas || origin.download_prefix.isEmpty())
        return QString();
    return origin.download_prefix + QStringLiteral("receipt.pdf");
}

QByteArray fill_gradebook(const QByteArray& gradebook, const QString& assignment_id, const MarkedBatch& marked,
                          QStringList& notes)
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
    const int id_col = 1;

    int assignment_col = -1;
    QStringList assignments;
    for (int c = info; c < header.size(); ++c) {
        const auto match = TITLE_AND_ID.match(header.at(c));
        if (!match.hasMatch())
            continue;
        assignments.append(quoted(header.at(c)));
        if (match.captured(2) == assignment_id)
            assignment_col = c;
    }
    if (assignment_col < 0)
        throw LmsError(QStringLiteral("The gradebook has no column for the assignment with id %1; its assignment "
                                      "columns are %2")
                           .arg(assignment_id, assignments.isEmpty() ? QStringLiteral("none")
                                                                     : assignments.join(QStringLiteral(", "))));

    QHash<QString, QVector<int>> rows_of;
    for (int r = 1; r < table.row_count(); ++r) {
        if (table.is_blank(r))
            continue;
        const QString a = table.cell(r, 0);
        if (a.contains(QLatin1String("Points Possible"))) {
            if (table.cell(r, assignment_col).contains(QLatin1String("read only")))
                throw LmsError(
                    QStringLiteral("The column %1 is read only in Canvas").arg(quoted(header.at(assignment_col))));
            continue;
        }
        if (is_marker_row(table.row(r)))
            continue;
        rows_of[table.cell(r, id_col).trimmed()].append(r);
    }

    QHash<QString, const MarkedSubmission*> by_user;
    const QStringList order = latest_order(marked, by_user);
    QSet<int> filled;
    for (const QString& user : order) {
        const QVector<int> rows = rows_of.value(user);
        if (rows.isEmpty())
            throw LmsError(QStringLiteral("The student with Canvas user id %1 (%2) is not in the gradebook: was it "
                                          "exported from the same course?")
                               .arg(user, by_user.value(user)->input.origin.name));
        for (const int r : rows) {
            // A plain integer: Canvas reads the last "," or "." as the decimal mark, so "1,000" would be 1.
            table.set_cell(r, assignment_col, QString::number(by_user.value(user)->result.grade),
                           CsvTable::Quoting::Minimal);
            filled.insert(r);
        }
    }
    int others = 0;
    for (const auto& rows : rows_of) {
        for (const int r : rows)
            others += !filled.contains(r);
    }
    if (others > 0)
        notes.append(QStringLiteral("%1 of the gradebook's students have no marked submission; their cells are left "
                                    "as they were.")
                         .arg(others));
    return table.bytes();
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
        QString name = by_user.value(user)->input.origin.name;
        if (name.startsWith(QLatin1Char('=')))
            name.prepend(QLatin1Char('\''));  // never a formula in a spreadsheet
        append_row({name, user, QString(), QString::number(by_user.value(user)->result.grade)});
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
    return fill_gradebook(gradebook, options_.assignment_id, marked, notes);
}

QString PackFormat::receipt_entry_name(const MarkedSubmission& marked) const
{
    const QString name = reupload_entry_name(marked.input.origin);
    if (name.isEmpty())
        throw LmsError(quoted(marked.input.origin.entry_name) +
                       QStringLiteral(" has no attachment id, so Canvas cannot attach a receipt to it"));
    return name;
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
