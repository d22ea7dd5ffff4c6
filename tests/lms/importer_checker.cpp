#include "importer_checker.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

QVector<QStringList> read_csv(const QString& text, QChar delimiter)
{
    QVector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    bool any = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        any = true;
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
        } else if (c == delimiter) {
            row.append(field);
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            row.append(field);
            rows.append(row);
            row.clear();
            field.clear();
            any = false;
        } else if (c != QLatin1Char('\r')) {
            field.append(c);
        }
    }
    if (any) {
        row.append(field);
        rows.append(row);
    }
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
    const QVector<QStringList> rows = read_csv(text, QLatin1Char(','));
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
    const int id = int(out.header.indexOf(QStringLiteral("Identifier")));
    out.grade = int(out.header.indexOf(QStringLiteral("Grade")));
    out.modified = int(out.header.indexOf(QStringLiteral("Last modified (grade)")));
    out.feedback = int(out.header.indexOf(QStringLiteral("Feedback comments")));
    if (id < 0 || out.grade < 0 || out.modified < 0) {
        out.error = QStringLiteral("invalidgradeimport");
        return out;
    }
    for (int r = 1; r < rows.size(); ++r)
        out.rows.insert(rows[r].at(id).mid(int(strlen("Participant "))), rows[r]);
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

CanvasImport canvas_import(const QByteArray& file, const QString& assignment_id)
{
    CanvasImport out;
    QString text = QString::fromUtf8(file);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // semicolon_delimited?: the first lines decide.
    const QStringList first = text.split(QLatin1Char('\n')).mid(0, 3);
    const QString head = first.join(QLatin1Char('\n'));
    const QChar delimiter =
        head.count(QLatin1Char(';')) > head.count(QLatin1Char(',')) ? QLatin1Char(';') : QLatin1Char(',');
    QVector<QStringList> rows = read_csv(text, delimiter);
    if (rows.isEmpty() || rows.first().size() <= 3) {
        out.error = QStringLiteral("no header");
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
    static const QRegularExpression title_and_id(QStringLiteral("\\A(.*)\\s\\((\\d+)\\)\\z"));
    int column = -1;
    for (int c = i + 1; c < h.size(); ++c) {
        const auto m = title_and_id.match(h.at(c));
        if (m.hasMatch() && m.captured(2) == assignment_id)
            column = c;
    }
    if (column < 0) {
        out.error = QStringLiteral("no column for the assignment");
        return out;
    }
    for (int r = 1; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        if (row.join(QString()).trimmed().isEmpty())
            continue;
        if (row.at(0).contains(QLatin1String("Points Possible"))) {
            out.points_possible = row.value(column);
            continue;
        }
        if (row.at(0).contains(QLatin1String("Manual Posting")))
            continue;
        const QString cell = row.value(column).trimmed();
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
