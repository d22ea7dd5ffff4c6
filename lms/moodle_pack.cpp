#include "lms/moodle_pack.h"

#include "lms/cell_number.h"
#include "lms/csv_table.h"
#include "lms/lms_error.h"
#include "submission/several_files.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace moodle {
namespace {

// The importer compares header cells with the importing user's language strings; these are the
// English ones, and the worksheet's own cells are never rewritten.
const QString IDENTIFIER = QStringLiteral("Identifier");
const QString GRADE = QStringLiteral("Grade");
const QString LAST_MODIFIED = QStringLiteral("Last modified (grade)");
const QString FEEDBACK = QStringLiteral("Feedback comments");
const QString MAXIMUM = QStringLiteral("Maximum Grade");
const QString SCALE = QStringLiteral("Scale");
const QString GROUP = QStringLiteral("Group");
const QString CAN_CHANGE = QStringLiteral("Grade can be changed");
const QString PARTICIPANT = QStringLiteral("Participant ");  // the importer drops this many characters
const QString OVERRIDE_BOX =
    QStringLiteral("Allow updating records that have been modified more recently in Moodle than in the spreadsheet.");

QString quoted(const QString& s)
{
    return QStringLiteral("\u201C") + s + QStringLiteral("\u201D");
}

// What Moodle does to a name before it goes into a download's file name.
QString clean_like_moodle(const QString& name)
{
    QString out;
    for (const QChar c : name) {
        if (c == QLatin1Char('_'))
            out.append(QLatin1Char(' '));
        else if (c == QLatin1Char('?') || c == QLatin1Char('*'))
            out.append(QLatin1Char('_'));
        else if (c.category() == QChar::Other_Control || QStringLiteral("&<>\"`|':\\/").contains(c))
            continue;
        else
            out.append(c);
    }
    return out;
}

// The decimals and separator Moodle used for this assignment's numbers ("100.00", "20,0", "10").
struct NumberFormat {
    int decimals = 2;
    QChar separator = QLatin1Char('.');

    static NumberFormat of(const QString& sample)
    {
        NumberFormat f;
        const QString s = sample.trimmed();
        const int sep = std::max(s.lastIndexOf(QLatin1Char('.')), s.lastIndexOf(QLatin1Char(',')));
        f.decimals = sep < 0 ? 0 : s.size() - sep - 1;
        if (sep >= 0)
            f.separator = s.at(sep);
        return f;
    }
    QString format(int grade) const
    {
        QString out = QString::number(grade);
        if (decimals > 0)
            out += separator + QString(decimals, QLatin1Char('0'));
        return out;
    }
};

QString describe(const SubmissionOrigin& origin)
{
    if (origin.default_group)
        return QStringLiteral("the default group");
    const bool named = !origin.name.isEmpty() && origin.name != QLatin1String("Participant");
    return PARTICIPANT + origin.participant_id +
           (named ? QStringLiteral(" (") + origin.name + QLatin1Char(')') : QString());
}

void require_moodle(const MarkedBatch& marked)
{
    if (marked.empty())
        throw LmsError(QStringLiteral("No marked submissions to send back to Moodle"));
    for (const MarkedSubmission& m : marked) {
        if (m.input.origin.kind != LmsKind::Moodle)
            throw LmsError(QStringLiteral("%1 did not come from a Moodle submissions download, so Moodle cannot "
                                          "match it to a participant")
                               .arg(quoted(m.input.origin.entry_name)));
    }
    require_a_mark(marked, LmsKind::Moodle);
}

// One result per student, the counting file's, in order of the students' first files.
struct Latest {
    QStringList order;
    QHash<QString, const MarkedSubmission*> by_key;
};

Latest latest_results(const MarkedBatch& marked, QStringList& notes)
{
    Latest latest;
    for (const int i : counting_files(marked)) {
        const MarkedSubmission& m = marked.at(i);
        const QString key = student_key(m.input.origin);
        latest.order.append(key);
        latest.by_key.insert(key, &m);
    }
    for (const SeveralFiles& several : students_with_several_files(marked)) {
        const MarkedSubmission& counting = marked.at(several.counts);
        const SubmissionOrigin& origin = counting.input.origin;
        if (counting.result.marked())
            notes.append(describe(origin) + QStringLiteral(" has ") + QString::number(several.files.size()) +
                         QStringLiteral(" files; the worksheet holds the grade of the one that counts, ") +
                         quoted(origin.original_name) + QLatin1Char('.'));
        else
            notes.append(describe(origin) + QStringLiteral(" has ") + QString::number(several.files.size()) +
                         QStringLiteral(" files; the one that counts, ") + quoted(origin.original_name) +
                         QStringLiteral(", could not be marked, so the worksheet sends "
                                        "no grade for them."));
    }
    return latest;
}

int column(const QStringList& header, const QString& name)
{
    return int(header.indexOf(name));
}

// The importer walks the header and keeps the index of each name it reads as it goes: with two
// columns of one name, the last is the one it reads.
int read_column(const QStringList& header, const QString& name)
{
    return int(header.lastIndexOf(name));
}

// The rows Moodle's reader drops: empty lines, and the white space the whole file is trimmed of
// at its end. A line of spaces anywhere else is a row of one field.
QVector<bool> skipped_rows(const CsvTable& table)
{
    QVector<bool> skipped(table.row_count(), false);
    bool trailing = true;
    for (int r = table.row_count() - 1; r >= 1; --r) {
        trailing = trailing && table.is_blank(r);
        skipped[r] = trailing || table.is_empty_line(r);
    }
    return skipped;
}

bool has_required(const QStringList& header)
{
    return header.contains(IDENTIFIER) && header.contains(GRADE) && header.contains(LAST_MODIFIED);
}

QString delimiter_name(char d)
{
    switch (d) {
    case ';':
        return QStringLiteral("semicolons");
    case '\t':
        return QStringLiteral("tabs");
    case ':':
        return QStringLiteral("colons");
    default:
        return QStringLiteral("commas");
    }
}

[[noreturn]] void reject_header(const QByteArray& worksheet, const QStringList& header)
{
    if (!header.isEmpty() && header.at(0).contains(QLatin1String("Student")) && header.size() > 1 &&
        header.at(1).contains(QLatin1String("ID")))
        throw LmsError(QStringLiteral("This is a Canvas gradebook, not a Moodle grading worksheet"));
    for (const char d : {';', '\t', ':'}) {
        const CsvTable other = CsvTable::parse(worksheet, d, QStringLiteral("The worksheet"));
        if (other.row_count() > 0 && has_required(other.row(0)))
            throw LmsError(QStringLiteral("The worksheet's fields are separated by %1; Moodle writes them with commas. "
                                          "Use the worksheet as Moodle's \u201CDownload grading worksheet\u201D gives "
                                          "it, not a copy saved by a spreadsheet program.")
                               .arg(delimiter_name(d)));
    }
    QStringList missing;
    for (const QString& name : {IDENTIFIER, GRADE, LAST_MODIFIED}) {
        if (!header.contains(name))
            missing.append(quoted(name));
    }
    QStringList shown = header.mid(0, 6);
    for (QString& s : shown)
        s = quoted(s);
    throw LmsError(QStringLiteral("The worksheet has no %1 column (its header reads %2%3). It must be the file "
                                  "Moodle's \u201CDownload grading worksheet\u201D gives with Moodle set to English.")
                       .arg(missing.join(QStringLiteral(" or ")), shown.join(QStringLiteral(", ")),
                            header.size() > 6 ? QStringLiteral(", \u2026") : QString()));
}

}  // namespace

QString feedback_html(const QString& feedback)
{
    QString html = feedback.toHtmlEscaped();
    html.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return html;
}

QString feedback_entry_name(const SubmissionOrigin& origin)
{
    if (origin.kind != LmsKind::Moodle || origin.default_group || origin.participant_id.isEmpty())
        return QString();
    // The importer never reads the name, but skips a file starting with "." or "~" and splits on "_".
    QString name = clean_like_moodle(origin.name);
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char('~')))
        name = QStringLiteral("Participant");
    return name + QLatin1Char('_') + origin.participant_id + QStringLiteral("_assignsubmission_file_") +
           origin.participant_id + QStringLiteral(" receipt.pdf");
}

QByteArray fill_worksheet(const QByteArray& worksheet, const MarkedBatch& marked, bool include_feedback,
                          QStringList& notes, bool scale_to_maximum)
{
    require_moodle(marked);
    CsvTable table = CsvTable::parse(worksheet, ',', QStringLiteral("The worksheet"));
    if (table.row_count() == 0)
        throw LmsError(QStringLiteral("The worksheet is empty"));
    const QStringList header = table.row(0);
    if (!has_required(header))
        reject_header(worksheet, header);
    const int id_col = read_column(header, IDENTIFIER);
    const int grade_col = read_column(header, GRADE);
    const int feedback_col = read_column(header, FEEDBACK);
    const int max_col = column(header, MAXIMUM);
    const int group_col = column(header, GROUP);
    const int change_col = column(header, CAN_CHANGE);
    if (max_col < 0 && header.contains(SCALE))
        throw LmsError(QStringLiteral("This assignment is graded on a scale in Moodle; the worksheet can only take "
                                      "points. Change the assignment's grade type to Point first."));
    if (include_feedback && feedback_col < 0)
        throw LmsError(QStringLiteral("The worksheet has no %1 column: turn on feedback comments in the assignment's "
                                      "settings and download it again, or leave the feedback out")
                           .arg(quoted(FEEDBACK)));
    // The importer tests a feedback column's index with PHP's empty(), which the first column's 0 fails.
    if (include_feedback && feedback_col == 0)
        throw LmsError(QStringLiteral("The worksheet's ") + quoted(FEEDBACK) +
                       QStringLiteral(" column is its first, which Moodle's importer never reads: use the worksheet "
                                      "as Moodle gives it, or leave the feedback out"));

    // Moodle refuses the whole file when any row's field count differs from the header's.
    const int fields = table.field_count(0);
    const QVector<bool> skipped = skipped_rows(table);
    NumberFormat number;
    QString assignment_maximum;  // as the first row that states it writes it
    for (int r = 1; r < table.row_count(); ++r) {
        if (skipped.at(r))
            continue;
        if (table.field_count(r) != fields)
            throw LmsError(QStringLiteral("Row ") + QString::number(r + 1) + QStringLiteral(" of the worksheet has ") +
                           QString::number(table.field_count(r)) + QStringLiteral(" fields where the header has ") +
                           QString::number(fields) + QStringLiteral("; Moodle would refuse the whole file"));
        const QString id = table.cell(r, id_col);
        if (!id.startsWith(PARTICIPANT))
            throw LmsError(QStringLiteral("Row ") + QString::number(r + 1) +
                           QStringLiteral(" of the worksheet has the identifier ") + quoted(id) +
                           QStringLiteral(", which does not start with ") + quoted(PARTICIPANT.trimmed()) +
                           QStringLiteral(" as Moodle in English writes it"));
        if (assignment_maximum.isEmpty() && max_col >= 0 && !table.cell(r, max_col).trimmed().isEmpty()) {
            assignment_maximum = table.cell(r, max_col).trimmed();
            number = NumberFormat::of(assignment_maximum);
        }
    }

    const Latest latest = latest_results(marked, notes);
    bool team = group_col >= 0;
    for (const MarkedSubmission& m : marked)
        team = team || m.input.origin.default_group;
    if (team && group_col < 0)
        throw LmsError(QStringLiteral("The zip holds team submissions, but the worksheet has no %1 column to find "
                                      "each team's members by")
                           .arg(quoted(GROUP)));

    // The grade cell's text for `grade` on row `r`: out of the row's maximum grade, which Moodle
    // writes on every row (the assignment's), else out of 100.
    QString scaled_example;
    bool more_decimals = false;
    const auto grade_text = [&](int r, int grade, const SubmissionOrigin& origin) {
        if (grade < 0)
            throw LmsError(QStringLiteral("The grade ") + QString::number(grade) + QStringLiteral(" of ") +
                           describe(origin) + QStringLiteral(" is negative; Moodle would ignore it"));
        QString stated = max_col >= 0 ? table.cell(r, max_col).trimmed() : QString();
        if (stated.isEmpty())
            stated = assignment_maximum;
        if (stated.isEmpty())
            return number.format(grade);
        const std::optional<CellNumber> maximum = CellNumber::read(stated, number.separator);
        if (!maximum || !maximum->is_positive())
            throw LmsError(QStringLiteral("Row ") + QString::number(r + 1) +
                           QStringLiteral(" of the worksheet gives the maximum grade as ") + quoted(stated) +
                           QStringLiteral(", which is not a number as Moodle writes them"));
        if (maximum->is_whole(100))
            return number.format(grade);
        if (!scale_to_maximum)
            throw LmsError(QStringLiteral("The assignment's maximum grade in Moodle is ") + stated +
                           QStringLiteral(", not 100: the marks are out of 100. Set the maximum grade to 100 in Moodle "
                                          "and download the worksheet again, or scale the marks to the column's "
                                          "maximum."));
        const CellNumber scaled = maximum->scaled_mark(grade, number.decimals, std::max(5, number.decimals));
        more_decimals = more_decimals || scaled.decimals > number.decimals;
        if (scaled_example.isEmpty())
            scaled_example = QString::number(grade) + QStringLiteral(" becomes ") + scaled.text();
        return scaled.text();
    };

    QSet<int> filled;
    QSet<int> not_marked;
    QStringList locked;
    for (const QString& key : latest.order) {
        const MarkedSubmission& m = *latest.by_key.value(key);
        QVector<int> rows;
        for (int r = 1; r < table.row_count(); ++r) {
            if (skipped.at(r))
                continue;
            const bool match = team ? clean_like_moodle(table.cell(r, group_col)) == m.input.origin.name
                                    : table.cell(r, id_col).mid(PARTICIPANT.size()) == m.input.origin.participant_id;
            if (match)
                rows.append(r);
        }
        if (rows.isEmpty())
            throw LmsError(team
                               ? QStringLiteral("No student of the team %1 is in the worksheet: was it downloaded from "
                                                "the same assignment as the submissions?")
                                     .arg(quoted(m.input.origin.name))
                               : QStringLiteral("%1 is not in the worksheet: was it downloaded from the same "
                                                "assignment as the submissions?")
                                     .arg(describe(m.input.origin)));
        for (const int r : rows) {
            // No mark, so nothing to send: the grade Moodle holds stays, and so does its comment.
            if (!m.result.marked()) {
                not_marked.insert(r);
                continue;
            }
            table.set_cell(r, grade_col, grade_text(r, final_grade(m), m.input.origin), CsvTable::Quoting::Php);
            if (include_feedback)
                table.set_cell(r, feedback_col, feedback_html(m.result.feedback), CsvTable::Quoting::Php);
            if (change_col >= 0 && table.cell(r, change_col) == QLatin1String("No"))
                locked.append(table.cell(r, id_col));
            filled.insert(r);
        }
    }
    if (!scaled_example.isEmpty())
        notes.append(QStringLiteral("The marks are scaled to the assignment's maximum grade ") + assignment_maximum +
                     QStringLiteral(": each is written as mark \u00D7 ") + assignment_maximum +
                     QStringLiteral(" / 100 (") + scaled_example + QStringLiteral(")") +
                     (more_decimals ? QStringLiteral(", with more decimals than the worksheet shows where the exact "
                                                     "value needs them; Moodle keeps up to five.")
                                    : QStringLiteral(".")));
    if (!locked.isEmpty())
        notes.append(QStringLiteral("Grading is locked in Moodle for %1; Moodle will leave those grades unchanged.")
                         .arg(locked.join(QStringLiteral(", "))));
    int others = 0;
    for (int r = 1; r < table.row_count(); ++r)
        others += !skipped.at(r) && !filled.contains(r) && !not_marked.contains(r);
    if (others > 0)
        notes.append(QStringLiteral("%1 of the worksheet's students have no marked submission; their rows are left as "
                                    "they were.")
                         .arg(others));
    if (team)
        notes.append(QStringLiteral("Team submissions: Moodle 4.3 or later gives each team's receipt to all its "
                                    "members; earlier releases do not match receipts by team."));
    return table.bytes();
}

QByteArray minimal_worksheet(const MarkedBatch& marked, bool include_feedback, QStringList& notes)
{
    require_moodle(marked);
    for (const MarkedSubmission& m : marked) {
        if (m.input.origin.default_group)
            throw LmsError(
                QStringLiteral("The zip holds team submissions; Moodle's grading worksheet is needed to find "
                               "each team's members"));
    }
    const Latest latest = latest_results(marked, notes);
    const auto php = CsvTable::Quoting::Php;
    QStringList header{IDENTIFIER, GRADE, LAST_MODIFIED};
    if (include_feedback)
        header.append(FEEDBACK);
    QByteArray out("\xEF\xBB\xBF");  // Moodle writes a BOM and its reader removes it
    const auto append_row = [&](const QStringList& cells) {
        for (int i = 0; i < cells.size(); ++i) {
            if (i > 0)
                out.append(',');
            out.append(CsvTable::encode(cells.at(i), ',', php));
        }
        out.append('\n');
    };
    append_row(header);
    const NumberFormat number;
    for (const QString& key : latest.order) {
        const MarkedSubmission& m = *latest.by_key.value(key);
        if (!m.result.marked())
            continue;  // no row: the grade Moodle holds stays
        // No date: Moodle then counts every grade it already holds as newer than this file.
        QStringList row{PARTICIPANT + m.input.origin.participant_id, number.format(final_grade(m)), QString()};
        if (include_feedback)
            row.append(feedback_html(m.result.feedback));
        append_row(row);
    }
    notes.append(QStringLiteral("This worksheet was not downloaded from Moodle: Moodle skips the rows of students who "
                                "already have a grade there unless \u201C%1\u201D is ticked when uploading it.")
                     .arg(OVERRIDE_BOX));
    return out;
}

QByteArray PackFormat::grades(const MarkedBatch& marked, const QString& target, QStringList& notes) const
{
    if (options_.worksheet_path.isEmpty())
        return minimal_worksheet(marked, options_.include_feedback, notes);
    const QByteArray worksheet = read_download(options_.worksheet_path, target, QStringLiteral("worksheet"),
                                               QStringLiteral("downloaded from Moodle"));
    return fill_worksheet(worksheet, marked, options_.include_feedback, notes, options_.scale_to_maximum);
}

QString PackFormat::receipt_entry_name(const MarkedSubmission& marked) const
{
    return feedback_entry_name(marked.input.origin);
}

QString PackFormat::student_text(const SubmissionOrigin& origin) const
{
    return origin.default_group ? QStringLiteral("The default group (the students in no group)") : describe(origin);
}

void PackFormat::receipt_notes(const MarkedBatch&, int left_out, QStringList& notes) const
{
    if (left_out > 0)
        notes.append(QStringLiteral("The default group's receipt is not in ") + FEEDBACK_ZIP_FILE +
                     QStringLiteral(": Moodle gives that group no id to match a feedback file by."));
}

}  // namespace moodle
