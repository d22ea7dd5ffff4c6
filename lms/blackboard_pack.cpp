#include "lms/blackboard_pack.h"

#include "lms/cell_number.h"
#include "lms/csv_table.h"
#include "lms/lms_error.h"
#include "submission/several_files.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace blackboard {
namespace {

QString quoted(const QString& s)
{
    return QStringLiteral("\u201C") + s + QStringLiteral("\u201D");
}

const QString USERNAME = QStringLiteral("Username");
const QString FEEDBACK = QStringLiteral("Feedback to Learner");
const QString FEEDBACK_FORMAT = QStringLiteral("Feedback Format");

void require_blackboard(const MarkedBatch& marked)
{
    if (marked.empty())
        throw LmsError(QStringLiteral("No marked submissions to send back to Blackboard"));
    for (const MarkedSubmission& m : marked) {
        if (m.input.origin.kind != LmsKind::Blackboard || m.input.origin.user_id.isEmpty())
            throw LmsError(quoted(m.input.origin.entry_name) +
                           QStringLiteral(" did not come from a Blackboard submissions download, so Blackboard cannot "
                                          "match it to a student"));
    }
    require_a_mark(marked, LmsKind::Blackboard);
}

// The download as text the CSV table reads: the tab file is UTF-16 (little-endian, with its
// byte-order mark), and is written back so; the comma file is UTF-8, its mark kept by the table.
struct Decoded {
    QByteArray utf8;
    bool utf16 = false;
};

Decoded decode(const QByteArray& bytes)
{
    Decoded out;
    if (bytes.startsWith("\xFF\xFE")) {
        if (bytes.size() % 2 != 0)
            throw LmsError(QStringLiteral("The Grade Center file is UTF-16 text cut short (an odd number of bytes)"));
        const QString text =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
        out.utf8 = text.toUtf8();
        out.utf16 = true;
        // Only text that comes back byte for byte is filled: a lone half of a pair would not.
        if (QString::fromUtf8(out.utf8) != text)
            throw LmsError(QStringLiteral("The Grade Center file is not valid UTF-16 text"));
        return out;
    }
    if (bytes.startsWith("\xFE\xFF"))
        throw LmsError(QStringLiteral("The Grade Center file is big-endian UTF-16, which Blackboard does not write: "
                                      "download it from Blackboard again"));
    out.utf8 = bytes;
    return out;
}

QByteArray encode(const QByteArray& utf8, bool utf16)
{
    if (!utf16)
        return utf8;
    const QString text = QString::fromUtf8(utf8);
    QByteArray out("\xFF\xFE", 2);
    out.reserve(2 + text.size() * 2);
    for (const QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// The delimiter of the header line: tabs in the ".xls", commas in the ".csv" (Blackboard's upload
// tells them apart the same way when set to "Auto").
char delimiter_of(const QByteArray& utf8)
{
    const int end = utf8.indexOf('\n');
    const QByteArray first = end < 0 ? utf8 : utf8.left(end);
    return first.count('\t') > first.count(',') ? '\t' : ',';
}

const QRegularExpression HEADER(QStringLiteral("\\A(.*?)\\s*(?:\\[Total Pts:\\s*([^\\]]*?)\\s+([^\\]\\s][^\\]]*)\\])?"
                                               "\\s*\\|\\s*(\\d+)\\s*\\z"),
                                QRegularExpression::DotMatchesEverythingOption);

struct Table {
    Decoded decoded;
    CsvTable table;
    QStringList header;
    int username = -1;
};

Table read_table(const QByteArray& download)
{
    Decoded decoded = decode(download);
    CsvTable table = CsvTable::parse(decoded.utf8, delimiter_of(decoded.utf8), QStringLiteral("The Grade Center file"));
    if (table.row_count() == 0)
        throw LmsError(QStringLiteral("The Grade Center file is empty"));
    Table out{decoded, table, table.row(0), -1};
    for (int c = 0; c < out.header.size(); ++c) {
        if (out.header.at(c).trimmed() == USERNAME)
            out.username = c;
    }
    if (out.username < 0)
        throw LmsError(QStringLiteral("The file has no ") + quoted(USERNAME) +
                       QStringLiteral(" column, so it is not a Grade Center download (Blackboard matches the rows by "
                                      "username): download it again with the user information included"));
    return out;
}

// SMART_TEXT keeps the line breaks and reads tags as HTML: a "<" of the feedback stays text.
QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

}  // namespace

std::optional<ColumnHeader> parse_column_header(const QString& header)
{
    const QRegularExpressionMatch match = HEADER.match(header);
    if (!match.hasMatch())
        return std::nullopt;
    return ColumnHeader{match.captured(1).trimmed(), match.captured(2), match.captured(3).trimmed(), match.captured(4)};
}

QStringList grade_columns(const QByteArray& download, QString& error)
{
    error.clear();
    QStringList columns;
    try {
        const Table t = read_table(download);
        for (const QString& cell : t.header) {
            if (parse_column_header(cell))
                columns.append(cell);
        }
    } catch (const LmsError& e) {
        error = e.text;
        return {};
    }
    if (columns.isEmpty())
        error = QStringLiteral("The Grade Center file has no grade column (a header ending in \u201C|\u201D and the "
                               "column's id)");
    return columns;
}

QByteArray fill_grades(const QByteArray& download, const QString& column_id, const MarkedBatch& marked,
                       QStringList& notes, bool scale_to_maximum)
{
    require_blackboard(marked);
    Table t = read_table(download);
    const QStringList& header = t.header;

    // Blackboard fills the column whose header ends in "|{id}"; without an id it would make a new one.
    QVector<int> grade_cols;
    int col = -1;
    QStringList listed;
    for (int c = 0; c < header.size(); ++c) {
        const auto parsed = parse_column_header(header.at(c));
        if (!parsed)
            continue;
        grade_cols.append(c);
        listed.append(quoted(header.at(c)));
        if (parsed->id == column_id.trimmed()) {
            if (col >= 0)
                throw LmsError(QStringLiteral("The Grade Center file has two columns with the id ") + column_id +
                               QStringLiteral(": Blackboard could not tell which to fill"));
            col = c;
        }
    }
    if (column_id.trimmed().isEmpty() && grade_cols.size() == 1)
        col = grade_cols.first();
    if (col < 0)
        throw LmsError(
            (column_id.trimmed().isEmpty()
                 ? QStringLiteral("Say which column to fill (its id, the number after \u201C|\u201D in its header)")
                 : QStringLiteral("The Grade Center file has no column with the id ") + column_id) +
            QStringLiteral("; its grade columns are ") +
            (listed.isEmpty() ? QStringLiteral("none") : listed.join(QStringLiteral(", "))));
    const ColumnHeader column = *parse_column_header(header.at(col));
    if (!column.display.isEmpty() && column.display != QLatin1String("Score") &&
        column.display != QLatin1String("Percentage"))
        throw LmsError(QStringLiteral("The column ") + quoted(header.at(col)) + QStringLiteral(" shows grades as ") +
                       quoted(column.display) +
                       QStringLiteral(", not as a score: Blackboard would refuse numbers there. Set its primary "
                                      "display to Score, or choose another column."));
    std::optional<CellNumber> maximum;
    if (column.points.isEmpty()) {
        notes.append(QStringLiteral("The column's header gives no points possible: the marks are written out of 100, "
                                    "so check that ") +
                     quoted(column.name) + QStringLiteral(" is worth 100 points in Blackboard."));
    } else {
        maximum = CellNumber::read(column.points, QLatin1Char('.'));
        if (!maximum || !maximum->is_positive())
            throw LmsError(QStringLiteral("The column ") + quoted(header.at(col)) + QStringLiteral(" is worth ") +
                           quoted(column.points) + QStringLiteral(" points, which is not a number of points"));
        if (maximum->is_whole(100) || column.display == QLatin1String("Percentage"))
            maximum.reset();
        else if (!scale_to_maximum)
            throw LmsError(QStringLiteral("The column ") + quoted(column.name) + QStringLiteral(" is worth ") +
                           column.points +
                           QStringLiteral(" points in Blackboard, not 100: the marks are out of 100. Set its points "
                                          "to 100 and download it again, or scale the marks to the column's "
                                          "maximum."));
    }

    // Feedback goes in only through a download of one column with its feedback.
    const int feedback = int(header.indexOf(FEEDBACK));
    const int format = int(header.indexOf(FEEDBACK_FORMAT));
    const bool with_feedback = feedback >= 0 && format >= 0 && grade_cols.size() == 1;
    if (!with_feedback)
        notes.append(QStringLiteral("Blackboard takes feedback text only through a download of a single column with "
                                    "its comments (\u201CSelected Column\u201D with \u201CInclude comments for this "
                                    "Column\u201D, or \u201CInclude feedback\u201D in Ultra): this file is not one, so "
                                    "only the grades go back, and the feedback is on the receipts."));

    QHash<QString, QVector<int>> rows_of;
    for (int r = 1; r < t.table.row_count(); ++r) {
        if (t.table.is_blank(r))
            continue;
        rows_of[t.table.cell(r, t.username).trimmed()].append(r);
    }
    const auto always = CsvTable::Quoting::Always;
    int zeros = 0;
    int others = int(rows_of.size());
    for (const int i : counting_files(marked)) {
        const MarkedSubmission& m = marked.at(i);
        const QString& user = m.input.origin.user_id;
        --others;
        const QVector<int> rows = rows_of.value(user);
        if (rows.isEmpty())
            throw LmsError(
                QStringLiteral("The student with the username ") + user + QStringLiteral(" (") + m.input.origin.name +
                QStringLiteral(") is not in the Grade Center file: was it downloaded from the same course?"));
        if (rows.size() > 1)
            throw LmsError(QStringLiteral("The Grade Center file has ") + QString::number(rows.size()) +
                           QStringLiteral(" rows for the username ") + user +
                           QStringLiteral(": download it from Blackboard again"));
        // No mark, so nothing to send: the grade Blackboard holds stays.
        if (!m.result.marked())
            continue;
        const int grade = final_grade(m);
        const QString value =
            maximum ? maximum->scaled_mark(grade, 0, maximum->decimals + 2).text() : QString::number(grade);
        t.table.set_cell(rows.first(), col, value, always);
        // Nothing to say leaves the comment Blackboard holds.
        if (with_feedback && !m.result.feedback.trimmed().isEmpty()) {
            t.table.set_cell(rows.first(), feedback, escaped(m.result.feedback), always);
            t.table.set_cell(rows.first(), format, QStringLiteral("SMART_TEXT"), always);
        }
        zeros += grade == 0;
    }
    if (zeros > 0)
        notes.append(QString::number(zeros) +
                     (zeros == 1 ? QStringLiteral(" student has") : QStringLiteral(" students have")) +
                     QStringLiteral(" a mark of 0: older Blackboard releases did not take 0 from an upload, so check "
                                    "on the upload's confirmation page that it is there."));
    if (others > 0)
        notes.append(QString::number(others) +
                     (others == 1 ? QStringLiteral(" other student of the file has")
                                  : QStringLiteral(" other students of the file have")) +
                     QStringLiteral(" no submission in the download; their cells are left as they were."));
    if (t.decoded.utf16)
        notes.append(
            QStringLiteral("The file is the tab-delimited download, written back as Blackboard wrote it (UTF-16 "
                           "text). Whether Blackboard's upload takes that form back is not established: if it "
                           "refuses the file, download the column as a comma-delimited .csv and export again."));
    notes.append(QStringLiteral("Upload it with Work Offline \u2192 Upload in the Grade Center (Upload in Ultra's "
                                "Gradebook), delimiter Auto, and tick only the column ") +
                 quoted(column.name) + QStringLiteral(" on the confirmation page."));
    return encode(t.table.bytes(), t.decoded.utf16);
}

QByteArray minimal_grades(const QString& column_name, const QString& column_id, const MarkedBatch& marked,
                          QStringList& notes)
{
    require_blackboard(marked);
    const QString name = column_name.trimmed();
    if (!QRegularExpression(QStringLiteral("\\A\\d+\\z")).match(column_id.trimmed()).hasMatch())
        throw LmsError(QStringLiteral("The Blackboard column id must be a number (the number after \u201C|\u201D in "
                                      "the column's header in a Grade Center download), not ") +
                       quoted(column_id));
    if (name.isEmpty() || name.contains(QLatin1Char('|')) || name.contains(QLatin1Char('[')))
        throw LmsError(QStringLiteral("The Blackboard column needs its name, without \u201C|\u201D or \u201C[\u201D"));
    const auto always = CsvTable::Quoting::Always;
    QByteArray out("\xEF\xBB\xBF");
    const auto append_row = [&](const QStringList& cells) {
        for (int i = 0; i < cells.size(); ++i) {
            if (i > 0)
                out.append(',');
            out.append(CsvTable::encode(cells.at(i), ',', always));
        }
        out.append('\n');
    };
    append_row({QStringLiteral("Last Name"), QStringLiteral("First Name"), USERNAME,
                name + QStringLiteral(" [Total Pts: 100 Score] |") + column_id.trimmed()});
    for (const int i : counting_files(marked)) {
        const MarkedSubmission& m = marked.at(i);
        if (!m.result.marked())
            continue;  // no row: the grade Blackboard holds stays
        QString full = m.input.origin.name;
        if (full.startsWith(QLatin1Char('=')))
            full.prepend(QLatin1Char('\''));  // never a formula in a spreadsheet
        append_row({QString(), full, m.input.origin.user_id, QString::number(final_grade(m))});
    }
    notes.append(QStringLiteral("Blackboard matches the rows by Username and the column by its id, ") +
                 column_id.trimmed() +
                 QStringLiteral(": a wrong id makes a new text column instead. The names are only for reading (the "
                                "upload ignores them; the download gives the full name only)."));
    notes.append(QStringLiteral("Without a single-column download with its comments, Blackboard takes no feedback "
                                "text from the file: the feedback is on the receipts."));
    return out;
}

QString receipt_entry_name(const SubmissionOrigin& origin)
{
    if (origin.kind != LmsKind::Blackboard || origin.user_id.isEmpty())
        return QString();
    // A username is a login name; whatever a path could make of it is replaced.
    QString name = origin.user_id;
    for (QChar& c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    return name + QStringLiteral("_receipt.pdf");
}

QString PackFormat::grades_file() const
{
    return options_.grades_path.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive) ? GRADES_TAB_FILE : GRADES_FILE;
}

QByteArray PackFormat::grades(const MarkedBatch& marked, const QString& target, QStringList& notes) const
{
    if (options_.grades_path.isEmpty())
        return minimal_grades(options_.column_name, options_.column_id, marked, notes);
    const QByteArray download = read_download(options_.grades_path, target, QStringLiteral("Grade Center file"),
                                              QStringLiteral("downloaded from Blackboard"));
    return fill_grades(download, options_.column_id, marked, notes, options_.scale_to_maximum);
}

QString PackFormat::receipt_entry_name(const MarkedSubmission& marked) const
{
    return blackboard::receipt_entry_name(marked.input.origin);
}

QString PackFormat::student_text(const SubmissionOrigin& origin) const
{
    return origin.name + QStringLiteral(" (Blackboard username ") + origin.user_id + QLatin1Char(')');
}

void PackFormat::receipt_notes(const MarkedBatch&, int, QStringList& notes) const
{
    notes.append(RECEIPTS_ZIP_FILE +
                 QStringLiteral(" holds each student's receipt as {username}_receipt.pdf. Blackboard has no known "
                                "bulk upload of feedback files: attach each one on the student's Grade Assignment "
                                "page, or send them another way."));
}

}  // namespace blackboard
