#include "importer_checker.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

QVector<QStringList> read_csv(const QString& text, QChar delimiter)
{
    QVector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    bool any = false;  // anything on this line, an empty quoted cell included
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field.append(c);
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field.append(c);
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == delimiter) {
            row.append(field);
            field.clear();
            any = true;
        } else if (c == QLatin1Char('\n')) {
            if (any || !field.isEmpty())
                row.append(field);
            rows.append(row);
            row.clear();
            field.clear();
            any = false;
        } else if (c != QLatin1Char('\r')) {
            field.append(c);
            any = true;
        }
    }
    if (any || !field.isEmpty()) {
        row.append(field);
        rows.append(row);
    }
    return rows;
}

QVector<QStringList> read_csv_strictly(const QString& text, QChar delimiter, QString* error)
{
    // Ruby takes the row separator from the first line end in the data: CR LF, LF or CR.
    QString row_sep = QStringLiteral("\n");
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\r')) {
            row_sep = i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n') ? QStringLiteral("\r\n")
                                                                                 : QStringLiteral("\r");
            break;
        }
        if (text.at(i) == QLatin1Char('\n'))
            break;
    }
    QVector<QStringList> rows;
    QStringList row;
    int i = 0;
    const int n = text.size();
    const auto fail = [&](const QString& why) {
        *error = QStringLiteral("malformed: ") + why + QStringLiteral(" on row ") + QString::number(rows.size() + 1);
        return QVector<QStringList>();
    };
    while (i < n) {
        if (text.mid(i, row_sep.size()) == row_sep) {  // an empty line: no cells
            rows.append(QStringList());
            i += row_sep.size();
            continue;
        }
        for (;;) {
            QString field;
            if (i < n && text.at(i) == QLatin1Char('"')) {
                ++i;
                for (;;) {
                    if (i >= n)
                        return fail(QStringLiteral("unclosed quoted field"));
                    if (text.at(i) == QLatin1Char('"')) {
                        if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                            field.append(QLatin1Char('"'));
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    field.append(text.at(i++));
                }
                if (i < n && text.at(i) != delimiter && text.mid(i, row_sep.size()) != row_sep)
                    return fail(QStringLiteral("any value after quoted field isn't allowed"));
            } else {
                while (i < n && text.at(i) != delimiter && text.mid(i, row_sep.size()) != row_sep) {
                    if (text.at(i) == QLatin1Char('"'))
                        return fail(QStringLiteral("illegal quoting"));
                    if (text.at(i) == QLatin1Char('\r') || text.at(i) == QLatin1Char('\n'))
                        return fail(QStringLiteral("unquoted fields do not allow new line"));
                    field.append(text.at(i++));
                }
            }
            row.append(field);
            if (i < n && text.at(i) == delimiter) {
                ++i;
                continue;
            }
            break;
        }
        if (i < n)
            i += row_sep.size();
        rows.append(row);
        row.clear();
    }
    error->clear();
    return rows;
}

MoodleImport moodle_import(const QByteArray& file)
{
    MoodleImport out;
    // csv_import_reader: to UTF-8, BOM removed, CRLF and CR to LF, the whole file trimmed.
    QString text = QString::fromUtf8(file);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text = text.trimmed();
    QVector<QStringList> rows = read_csv(text, QLatin1Char(','));
    // fgetcsv gives an empty line as array(null), which the reader drops.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const QStringList& r) { return r.isEmpty(); }), rows.end());
    if (rows.isEmpty()) {
        out.error = QStringLiteral("empty");
        return out;
    }
    out.header = rows.first();
    for (const QStringList& r : rows) {
        if (r.size() != out.header.size()) {
            out.error = QStringLiteral("csvweirdcolumns");
            return out;
        }
    }
    // init() walks the header keeping the index of each name it reads: the last column wins.
    out.id = int(out.header.lastIndexOf(QStringLiteral("Identifier")));
    out.grade = int(out.header.lastIndexOf(QStringLiteral("Grade")));
    out.modified = int(out.header.lastIndexOf(QStringLiteral("Last modified (grade)")));
    out.feedback = int(out.header.lastIndexOf(QStringLiteral("Feedback comments")));
    if (out.feedback == 0)
        out.feedback = -1;  // next() tests the index with empty(), which 0 fails
    if (out.id < 0 || out.grade < 0 || out.modified < 0) {
        out.error = QStringLiteral("invalidgradeimport");
        return out;
    }
    for (int r = 1; r < rows.size(); ++r)
        out.rows.insert(rows[r].at(out.id).mid(int(strlen("Participant "))), rows[r]);
    return out;
}

bool moodle_stale(const QString& cell, qint64 graded)
{
    // strftimedaydatetime without leading zeros: "Friday, 24 November 2023, 9:05 AM".
    const QDateTime when = QLocale(QLocale::English).toDateTime(cell, QStringLiteral("dddd, d MMMM yyyy, h:mm AP"));
    const qint64 modified = when.isValid() ? when.toSecsSinceEpoch() : 0;
    return graded > modified + 60;
}

std::optional<MoodleFeedbackMatch> moodle_feedback_match(const QString& path, const QSet<QString>& participants,
                                                         int min_pieces)
{
    if (path.endsWith(QLatin1Char('/')))
        return std::nullopt;
    const QString base = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (base.startsWith(QLatin1Char('.')) || base.startsWith(QLatin1Char('~')))
        return std::nullopt;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (int p = 0; p < parts.size(); ++p) {
        // explode('_', $part, 5): at most five pieces, the last one holding the rest.
        QStringList pieces;
        QString rest = parts.at(p);
        while (pieces.size() < 4) {
            const int u = rest.indexOf(QLatin1Char('_'));
            if (u < 0)
                break;
            pieces.append(rest.left(u));
            rest = rest.mid(u + 1);
        }
        pieces.append(rest);
        if (pieces.size() < min_pieces)
            continue;
        static const QRegularExpression numeric(QStringLiteral("\\A\\d+\\z"));
        if (!numeric.match(pieces.at(1)).hasMatch() || !participants.contains(pieces.at(1)))
            continue;
        const bool plugin =
            (pieces.at(2) == QLatin1String("assignsubmission") || pieces.at(2) == QLatin1String("assignfeedback")) &&
            pieces.at(3) == QLatin1String("file");
        if (!plugin)
            continue;
        QStringList stored{pieces.size() > 4 ? pieces.at(4) : QString()};
        stored.append(parts.mid(p + 1));
        return MoodleFeedbackMatch{pieces.at(1), stored.join(QLatin1Char('/'))};
    }
    return std::nullopt;
}

namespace {

// decimal_comma_to_period: the last "," or "." is the decimal mark, the others are dropped.
double canvas_number(QString s, bool* ok)
{
    s.remove(QLatin1Char(' '));
    const int last = std::max(s.lastIndexOf(QLatin1Char(',')), s.lastIndexOf(QLatin1Char('.')));
    if (last >= 0) {
        QString whole = s.left(last);
        whole.remove(QLatin1Char(','));
        whole.remove(QLatin1Char('.'));
        s = whole + QLatin1Char('.') + s.mid(last + 1);
    }
    return s.toDouble(ok);
}

}  // namespace

namespace {

// identify_delimiter: of ";" and ",", the one whose parse gives the first three lines (as readline
// splits them) one field count, and more fields; a line it cannot parse rules it out.
QChar canvas_delimiter(const QString& text)
{
    QStringList lines;
    for (int start = 0; start < text.size() && lines.size() < 3;) {
        const int end = text.indexOf(QLatin1Char('\n'), start);
        const int next = end < 0 ? text.size() : end + 1;
        lines.append(text.mid(start, next - start));
        start = next;
    }
    QHash<QChar, int> counts;
    for (const QChar separator : {QLatin1Char(';'), QLatin1Char(',')}) {
        QSet<int> sizes;
        bool parsed = true;
        for (const QString& line : lines) {
            QString error;
            const QVector<QStringList> rows = read_csv_strictly(line, separator, &error);
            if (!error.isEmpty()) {
                parsed = false;
                break;
            }
            sizes.insert(rows.isEmpty() ? 0 : int(rows.first().size()));
        }
        counts[separator] = parsed && sizes.size() == 1 ? *sizes.begin() : 0;
    }
    return counts.value(QLatin1Char(';')) > counts.value(QLatin1Char(',')) ? QLatin1Char(';') : QLatin1Char(',');
}

}  // namespace

CanvasImport canvas_import(const QByteArray& file, const QString& assignment_id)
{
    CanvasImport out;
    // Read as the file comes: a BOM stays on the first header cell, where "Student" is still found.
    const QString text = QString::fromUtf8(file);
    out.delimiter = canvas_delimiter(text);
    QString malformed;
    QVector<QStringList> rows = read_csv_strictly(text, out.delimiter, &malformed);
    if (!malformed.isEmpty()) {
        out.error = malformed;
        return out;
    }
    if (rows.isEmpty() || rows.first().size() <= 3) {
        out.error = QStringLiteral("Invalid header row");
        return out;
    }
    const QStringList h = rows.first();
    if (!h.at(0).contains(QLatin1String("Student")) || !h.at(1).contains(QLatin1String("ID"))) {
        out.error = QStringLiteral("Invalid header row");
        return out;
    }
    int i = 2;
    if (h.at(2).contains(QLatin1String("SIS Login ID")))
        i = 3;
    else if (h.at(2).contains(QLatin1String("SIS User ID")) && h.value(3).contains(QLatin1String("SIS Login ID")))
        i = 4;
    if (i > 2 && h.value(i).contains(QLatin1String("Integration ID")))
        ++i;
    if (i > 2 && h.value(i).contains(QLatin1String("Root Account")))
        ++i;
    if (!h.value(i).contains(QLatin1String("Section"))) {
        out.error = QStringLiteral("Invalid header row");
        return out;
    }
    // parse_assignments on the header without its student and total columns, then
    // calc_assignment_indices: the position of each match's text in the whole header, the later
    // match of one assignment replacing the earlier.
    static const QRegularExpression title_and_id(QStringLiteral("\\A(.*)\\s\\((\\d+)\\)\\z"));
    static const QRegularExpression totals(
        QStringLiteral("Current Score|Current Points|Current Grade|Final Score|Final Points|Final Grade|"
                       "Override Score|Override Grade"));
    for (int c = i + 1; c < h.size(); ++c) {
        if (totals.match(h.at(c)).hasMatch())
            continue;
        const auto m = title_and_id.match(h.at(c));
        if (m.hasMatch() && m.captured(2) == assignment_id)
            out.column = int(h.indexOf(h.at(c)));
    }
    if (out.column < 0) {
        out.error = QStringLiteral("no column for the assignment");
        return out;
    }
    static const QRegularExpression marker(QStringLiteral("^\\s*(Muted|Manual Posting.*)?\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (int r = 1; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        if (row.value(0).contains(QLatin1String("Points Possible"))) {
            out.points_possible = row.value(out.column);
            continue;
        }
        if (std::all_of(row.begin(), row.end(), [](const QString& c) { return marker.match(c).hasMatch(); }))
            continue;  // muted, manual posting, or nothing at all
        const QString cell = row.value(out.column).trimmed();
        out.cells.insert(row.value(1), cell);
        bool ok = false;
        const double v = canvas_number(cell, &ok);
        if (ok)
            out.grades.insert(row.value(1), v);
    }
    return out;
}

std::optional<CanvasReuploadMatch> canvas_reupload_match(const QString& path, const QStringList& group_names)
{
    // The zip extractor keeps base names only.
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.startsWith(QLatin1String("._")))
        return std::nullopt;
    for (const QString& group : group_names) {
        if (name.startsWith(group + QLatin1Char('_'))) {
            name = name.mid(group.size() + 1);
            break;
        }
    }
    QStringList tokens = name.split(QLatin1Char('_'));
    tokens.removeAll(QStringLiteral("LATE"));
    if (tokens.isEmpty() || tokens.last().startsWith(QLatin1String("link")))
        return std::nullopt;
    if (tokens.first() == QLatin1String("anon")) {
        if (tokens.size() < 3)
            return std::nullopt;
        return CanvasReuploadMatch{tokens.at(1), tokens.at(2)};
    }
    static const QRegularExpression digits(QStringLiteral("\\A\\d+\\z"));
    QStringList ids;
    for (const QString& t : tokens) {
        if (digits.match(t).hasMatch() && ids.size() < 2)
            ids.append(t);
    }
    if (ids.size() < 2)
        return std::nullopt;
    return CanvasReuploadMatch{ids.at(0), ids.at(1)};
}

BlackboardUpload blackboard_upload(const QByteArray& file, const QString& column_id)
{
    BlackboardUpload out;
    QString text;
    if (file.startsWith("\xFF\xFE")) {
        out.utf16 = true;
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(file.constData() + 2), (file.size() - 2) / 2);
    } else {
        out.bom = file.startsWith("\xEF\xBB\xBF");
        text = QString::fromUtf8(out.bom ? file.mid(3) : file);
    }
    const QString first = text.section(QLatin1Char('\n'), 0, 0);
    out.delimiter =
        first.count(QLatin1Char('\t')) > first.count(QLatin1Char(',')) ? QLatin1Char('\t') : QLatin1Char(',');
    if (out.utf16 != (out.delimiter == QLatin1Char('\t'))) {
        out.error = QStringLiteral("a tab file must be UTF-16 and a comma file UTF-8");
        return out;
    }
    const QVector<QStringList> rows = read_csv(text, out.delimiter);
    if (rows.isEmpty()) {
        out.error = QStringLiteral("empty file");
        return out;
    }
    out.header = rows.first();
    const int user = int(out.header.indexOf(QStringLiteral("Username")));
    if (user < 0) {
        out.error = QStringLiteral("no Username column");
        return out;
    }
    static const QRegularExpression id_suffix(QStringLiteral("\\|(\\d+)\\z"));
    int column = -1;
    for (int c = 0; c < out.header.size(); ++c) {
        const QString h = out.header.at(c);
        if (c == user || h == QLatin1String("Last Name") || h == QLatin1String("First Name") ||
            h == QLatin1String("Student ID") || h.startsWith(QLatin1String("Last Access")) ||
            h == QLatin1String("Availability") || h == QLatin1String("Grading Notes") ||
            h == QLatin1String("Notes Format") || h == QLatin1String("Feedback to Learner") ||
            h == QLatin1String("Feedback Format"))
            continue;
        const QRegularExpressionMatch m = id_suffix.match(h);
        if (!m.hasMatch())
            out.new_columns.append(h);
        else if (m.captured(1) == column_id)
            column = c;
    }
    if (column < 0) {
        out.error = QStringLiteral("no column with id ") + column_id;
        return out;
    }
    const bool score = out.header.at(column).contains(QLatin1String(" Score] |"));
    const int feedback = int(out.header.indexOf(QStringLiteral("Feedback to Learner")));
    const int format = int(out.header.indexOf(QStringLiteral("Feedback Format")));
    for (int r = 1; r < rows.size(); ++r) {
        const QStringList& row = rows.at(r);
        if (row.isEmpty())
            continue;
        const QString name = row.value(user).trimmed();
        if (name.isEmpty()) {
            out.error = QStringLiteral("row ") + QString::number(r + 1) + QStringLiteral(" has no username");
            return out;
        }
        const QString cell = row.value(column);
        bool number = false;
        cell.toDouble(&number);
        if (score && !cell.isEmpty() && !number && cell != QLatin1String("Needs Grading")) {
            out.error = QStringLiteral("text in a Score column: ") + cell;
            return out;
        }
        out.grades.insert(name, cell);
        if (feedback >= 0)
            out.feedback.insert(name, row.value(feedback));
        if (format >= 0)
            out.feedback_format.insert(name, row.value(format));
    }
    return out;
}

BrightspaceImport brightspace_import(const QByteArray& file, const QString& item)
{
    BrightspaceImport out;
    const QString text = QString::fromUtf8(file.startsWith("\xEF\xBB\xBF") ? file.mid(3) : file);
    const QVector<QStringList> rows = read_csv(text, QLatin1Char(','));
    if (rows.isEmpty()) {
        out.error = QStringLiteral("empty file");
        return out;
    }
    out.header = rows.first();
    if (out.header.last() != QLatin1String("End-of-Line Indicator")) {
        out.error = QStringLiteral("the last column is not End-of-Line Indicator");
        return out;
    }
    int key = int(out.header.indexOf(QStringLiteral("OrgDefinedId")));
    out.key_column = QStringLiteral("OrgDefinedId");
    if (key < 0) {
        key = int(out.header.indexOf(QStringLiteral("Username")));
        out.key_column = QStringLiteral("Username");
    }
    if (key < 0) {
        out.error = QStringLiteral("You must provide a Username or Org Defined ID (or both)");
        return out;
    }
    const QRegularExpression item_header(QStringLiteral("\\A") + QRegularExpression::escape(item) +
                                         QStringLiteral(" Points Grade( <[^>]*>)?\\z"));
    int column = -1;
    for (int c = 0; c < out.header.size(); ++c) {
        if (item_header.match(out.header.at(c)).hasMatch())
            column = c;
    }
    if (column < 0) {
        out.error = QStringLiteral("no column for ") + item;
        return out;
    }
    for (int r = 1; r < rows.size(); ++r) {
        const QStringList& row = rows.at(r);
        if (row.isEmpty())
            continue;
        if (row.size() != out.header.size() || row.last().isEmpty()) {
            out.error =
                QStringLiteral("row ") + QString::number(r + 1) + QStringLiteral(" does not end at the indicator");
            return out;
        }
        QString id = row.at(key);
        if (id.startsWith(QLatin1Char('#')))
            id.remove(0, 1);
        else
            out.ids_hashed = false;
        const QString cell = row.at(column);
        bool number = false;
        cell.toDouble(&number);
        if (!cell.isEmpty() && !number && cell != QLatin1String("Exempt")) {
            out.error = QStringLiteral("not a number: ") + cell;
            return out;
        }
        out.grades.insert(id, cell);
    }
    return out;
}
