#include "lms/brightspace_pack.h"

#include "lms/cell_number.h"
#include "lms/csv_table.h"
#include "lms/lms_error.h"
#include "submission/several_files.h"

#include <QRegularExpression>
#include <QSet>

namespace brightspace {
namespace {

QString quoted(const QString& s)
{
    return QStringLiteral("\u201C") + s + QStringLiteral("\u201D");
}

const QString END_OF_LINE = QStringLiteral("End-of-Line Indicator");
const QString POINTS_GRADE = QStringLiteral(" Points Grade");

// Header names compared as Brightspace's own variants write them: "OrgDefinedId", "OrgDefinedID",
// "Org Defined ID".
QString squeezed(const QString& s)
{
    QString out;
    for (const QChar c : s) {
        if (!c.isSpace())
            out.append(c.toLower());
    }
    return out;
}

QString name_key(const QString& s)
{
    return s.normalized(QString::NormalizationForm_C).toCaseFolded().simplified();
}

// "{item} Points Grade" with or without its "<Numeric MaxPoints:…>" suffix: the item, or empty.
QString item_of(const QString& header)
{
    static const QRegularExpression form(QStringLiteral("\\A(.+?) Points Grade(?:\\s*<([^>]*)>)?\\s*\\z"));
    return form.match(header.trimmed()).captured(1).trimmed();
}

QString max_points_of(const QString& header)
{
    static const QRegularExpression form(QStringLiteral("<[^>]*\\bMaxPoints:\\s*([0-9.]+)"));
    return form.match(header).captured(1);
}

struct Export {
    CsvTable table;
    QStringList header;
    int org_id = -1;
    int username = -1;
    int first = -1;
    int last = -1;
};

Export read_export(const QByteArray& bytes)
{
    CsvTable table = CsvTable::parse(bytes, ',', QStringLiteral("The grades export"));
    if (table.row_count() == 0)
        throw LmsError(QStringLiteral("The grades export is empty"));
    Export e{table, table.row(0)};
    for (int c = 0; c < e.header.size(); ++c) {
        const QString h = squeezed(e.header.at(c));
        if (h == QLatin1String("orgdefinedid"))
            e.org_id = c;
        else if (h == QLatin1String("username"))
            e.username = c;
        else if (h == QLatin1String("firstname"))
            e.first = c;
        else if (h == QLatin1String("lastname"))
            e.last = c;
    }
    if (e.org_id < 0 && e.username < 0)
        throw LmsError(QStringLiteral("The file has neither an OrgDefinedId nor a Username column, so it is not a "
                                      "Brightspace grades export"));
    if (e.header.isEmpty() || e.header.last().trimmed() != END_OF_LINE)
        throw LmsError(QStringLiteral("The grades export's last column is not ") + quoted(END_OF_LINE) +
                       QStringLiteral(", which Brightspace's import needs: export the grades from Brightspace again"));
    if (e.first < 0 || e.last < 0)
        throw LmsError(QStringLiteral("The grades export has no First Name and Last Name columns, and the submissions "
                                      "download names the students only by name: export the grades again with the "
                                      "user details First Name and Last Name ticked"));
    return e;
}

QString without_hash(const QString& id)
{
    const QString t = id.trimmed();
    return t.startsWith(QLatin1Char('#')) ? t.mid(1) : t;
}

Matching match_rows(const Export& e, const MarkedBatch& marked)
{
    QHash<QString, QVector<int>> rows_of;
    for (int r = 1; r < e.table.row_count(); ++r) {
        if (e.table.is_blank(r))
            continue;
        rows_of[name_key(e.table.cell(r, e.first) + QLatin1Char(' ') + e.table.cell(r, e.last))].append(r);
    }
    Matching m;
    QHash<int, QString> taken;  // row -> key
    QHash<int, QString> taken_name;
    QSet<QString> dropped;
    for (const int i : counting_files(marked)) {
        const SubmissionOrigin& o = marked.at(i).input.origin;
        const QVector<int> rows = rows_of.value(name_key(o.name));
        const QString key = student_key(o);
        if (rows.isEmpty()) {
            m.unmatched.append(o.name);
        } else if (rows.size() > 1) {
            m.ambiguous.append(o.name + QStringLiteral(" (") + QString::number(rows.size()) +
                               QStringLiteral(" students of that name in the export)"));
        } else if (taken.contains(rows.first())) {
            // Two names of the download that are one to the match: neither is guessed.
            m.ambiguous.append(o.name + QStringLiteral(" (matches the same student as ") +
                               taken_name.value(rows.first()) + QStringLiteral(")"));
            if (!dropped.contains(taken.value(rows.first())))
                m.ambiguous.append(taken_name.value(rows.first()) + QStringLiteral(" (matches the same student as ") +
                                   o.name + QStringLiteral(")"));
            dropped.insert(taken.value(rows.first()));
        } else {
            m.row_of.insert(key, rows.first());
            taken.insert(rows.first(), key);
            taken_name.insert(rows.first(), o.name);
        }
    }
    for (const QString& key : dropped)
        m.row_of.remove(key);
    return m;
}

void require_brightspace(const MarkedBatch& marked)
{
    if (marked.empty())
        throw LmsError(QStringLiteral("No marked submissions to send back to Brightspace"));
    for (const MarkedSubmission& m : marked) {
        if (m.input.origin.kind != LmsKind::Brightspace)
            throw LmsError(quoted(m.input.origin.entry_name) +
                           QStringLiteral(" did not come from a Brightspace submissions download, so Brightspace "
                                          "cannot match it to a student"));
    }
    require_a_mark(marked, LmsKind::Brightspace);
}

}  // namespace

QStringList grade_items(const QByteArray& export_bytes, QString& error)
{
    error.clear();
    QStringList items;
    try {
        const Export e = read_export(export_bytes);
        for (const QString& h : e.header) {
            const QString item = item_of(h);
            if (!item.isEmpty())
                items.append(item);
        }
    } catch (const LmsError& e) {
        error = e.text;
    }
    return items;
}

QByteArray fill_grades(const QByteArray& export_bytes, const QString& item, const MarkedBatch& marked,
                       QStringList& notes, QHash<QString, QString>& receipt_ids, bool scale_to_maximum)
{
    require_brightspace(marked);
    Export e = read_export(export_bytes);
    QString wanted = item.trimmed();
    QStringList items;
    int col = -1;
    for (int c = 0; c < e.header.size(); ++c) {
        const QString it = item_of(e.header.at(c));
        if (it.isEmpty())
            continue;
        items.append(it);
        if (!wanted.isEmpty() && it == wanted) {
            if (col >= 0)
                throw LmsError(QStringLiteral("The grades export has two columns for the grade item ") +
                               quoted(wanted) + QStringLiteral(": export it from Brightspace again"));
            col = c;
        }
    }
    if (wanted.isEmpty()) {
        if (items.size() != 1)
            throw LmsError(QStringLiteral("Say which grade item to fill; the export's items are ") +
                           (items.isEmpty() ? QStringLiteral("none") : items.join(QStringLiteral(", "))));
        wanted = items.first();
        for (int c = 0; c < e.header.size(); ++c) {
            if (!item_of(e.header.at(c)).isEmpty())
                col = c;
        }
    }

    const Matching m = match_rows(e, marked);
    if (!m.unmatched.isEmpty())
        notes.append(QStringLiteral("No student of these names is in the grades export, so they are left out of the "
                                    "import (enter their grades in Brightspace by hand): ") +
                     m.unmatched.join(QStringLiteral(", ")) + QLatin1Char('.'));
    if (!m.ambiguous.isEmpty())
        notes.append(QStringLiteral("These names match more than one student of the grades export, so they are left "
                                    "out of the import rather than guessed (enter their grades in Brightspace by "
                                    "hand): ") +
                     m.ambiguous.join(QStringLiteral(", ")) + QLatin1Char('.'));

    std::optional<CellNumber> maximum;
    if (col >= 0) {
        const QString points = max_points_of(e.header.at(col));
        if (points.isEmpty()) {
            notes.append(QStringLiteral("The export's header gives no MaxPoints for ") + quoted(wanted) +
                         QStringLiteral(": the marks are written out of 100, so check that the item is worth 100 "
                                        "points in Brightspace (a greater grade is capped unless it can exceed)."));
        } else {
            maximum = CellNumber::read(points, QLatin1Char('.'));
            if (!maximum || !maximum->is_positive())
                throw LmsError(QStringLiteral("The grade item ") + quoted(wanted) +
                               QStringLiteral(" gives MaxPoints ") + quoted(points) +
                               QStringLiteral(", which is not a number of points"));
            if (maximum->is_whole(100))
                maximum.reset();
            else if (!scale_to_maximum)
                throw LmsError(QStringLiteral("The grade item ") + quoted(wanted) + QStringLiteral(" is worth ") +
                               points +
                               QStringLiteral(" points in Brightspace, not 100: the marks are out of 100. Set its "
                                              "maximum to 100 and export again, or scale the marks to the item's "
                                              "maximum."));
        }
    }

    const int id_col = e.org_id >= 0 ? e.org_id : e.username;
    QVector<QPair<QString, QString>> minimal_rows;  // id as exported, grade
    int sent = 0;
    for (const int i : counting_files(marked)) {
        const MarkedSubmission& s = marked.at(i);
        const QString key = student_key(s.input.origin);
        if (!m.row_of.contains(key))
            continue;
        const int row = m.row_of.value(key);
        receipt_ids.insert(key, without_hash(e.table.cell(row, id_col)));
        // No mark, so nothing to send: the grade Brightspace holds stays.
        if (!s.result.marked())
            continue;
        const int grade = final_grade(s);
        const QString value =
            maximum ? maximum->scaled_mark(grade, 0, maximum->decimals + 2).text() : QString::number(grade);
        if (col >= 0)
            e.table.set_cell(row, col, value, CsvTable::Quoting::Minimal);
        else
            minimal_rows.append({e.table.cell(row, id_col).trimmed(), value});
        ++sent;
    }
    if (sent == 0)
        throw LmsError(QStringLiteral("No grade to send back to Brightspace: no student with a mark was matched to a "
                                      "row of the grades export by name"));
    notes.append(PUBLISH_WARNING);
    if (col >= 0) {
        notes.append(QStringLiteral("The file is the export with the column ") + quoted(e.header.at(col)) +
                     QStringLiteral(" filled; its other columns are as exported. Import it with Grades \u2192 Enter "
                                    "Grades \u2192 Import."));
        notes.append(QStringLiteral("D2L's help says not to import user details such as the first name or the email. "
                                    "If the import objects to those columns, delete them from the copy, keeping "
                                    "OrgDefinedId, the item's column and End-of-Line Indicator last."));
        return e.table.bytes();
    }

    // No column for the item: the smallest file Brightspace imports, which makes the item.
    QByteArray out;
    const auto minimal = CsvTable::Quoting::Minimal;
    const QString id_header = e.org_id >= 0 ? QStringLiteral("OrgDefinedId") : QStringLiteral("Username");
    out.append(CsvTable::encode(id_header, ',', minimal) + ',' + CsvTable::encode(wanted + POINTS_GRADE, ',', minimal) +
               ',' + CsvTable::encode(END_OF_LINE, ',', minimal) + "\r\n");
    for (const auto& row : minimal_rows) {
        // The "#" is not part of the id: it keeps a spreadsheet from reading "00246" as a number.
        const QString id = row.first.startsWith(QLatin1Char('#')) ? row.first : QStringLiteral("#") + row.first;
        out.append(CsvTable::encode(id, ',', minimal) + ',' + CsvTable::encode(row.second, ',', minimal) + ",#\r\n");
    }
    notes.append(QStringLiteral("The grades export has no column for the grade item ") + quoted(wanted) +
                 QStringLiteral(", so the file is the minimal one: importing it makes that grade item in Brightspace "
                                "(check its maximum points there). The export's items are ") +
                 (items.isEmpty() ? QStringLiteral("none") : items.join(QStringLiteral(", "))) + QLatin1Char('.'));
    return out;
}

QByteArray PackFormat::grades(const MarkedBatch& marked, const QString& target, QStringList& notes) const
{
    if (options_.export_path.isEmpty())
        throw LmsError(QStringLiteral("Brightspace's submissions download names the students only by name: choose "
                                      "a grades export of the course (Grades \u2192 Enter Grades \u2192 Export, with "
                                      "OrgDefinedId and the first and last names), to match them to their ids"));
    const QByteArray bytes = read_download(options_.export_path, target, QStringLiteral("grades export"),
                                           QStringLiteral("exported from Brightspace"));
    receipt_ids_.clear();
    return fill_grades(bytes, options_.item, marked, notes, receipt_ids_, options_.scale_to_maximum);
}

QString PackFormat::receipt_entry_name(const MarkedSubmission& marked) const
{
    QString id = receipt_ids_.value(student_key(marked.input.origin));
    if (id.isEmpty())
        return QString();
    for (QChar& c : id) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    return id + QStringLiteral("_receipt.pdf");
}

void PackFormat::receipt_notes(const MarkedBatch&, int left_out, QStringList& notes) const
{
    notes.append(RECEIPTS_ZIP_FILE +
                 QStringLiteral(" holds each matched student's receipt as {OrgDefinedId}_receipt.pdf. Brightspace has "
                                "no known bulk upload of feedback files: attach each one on the student's Evaluate "
                                "Submission page, or send them another way."));
    if (left_out > 0)
        notes.append(QString::number(left_out) +
                     (left_out == 1 ? QStringLiteral(" receipt is") : QStringLiteral(" receipts are")) +
                     QStringLiteral(" not in the zip: the student was not matched to the grades export."));
}

QString PackFormat::student_text(const SubmissionOrigin& origin) const
{
    return origin.name + QStringLiteral(" (Brightspace submission ") + origin.download_prefix + QLatin1Char(')');
}

}  // namespace brightspace
