#include "lms/csv_table.h"

#include "lms/lms_error.h"

namespace {

const QByteArray BOM("\xEF\xBB\xBF");

// A cell's text. QString::fromUtf8 drops a leading byte-order mark, which inside a cell is text;
// the sized form also keeps what follows a NUL.
QString decoded(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes.constData(), bytes.size());
    return bytes.startsWith(BOM) ? QChar(0xFEFF) + text : text;
}

// "1st", "2nd", "3rd", "4th", "11th", "22nd".
QString ordinal(int n)
{
    const int tens = n % 100;
    const int units = n % 10;
    const char* suffix = (tens >= 11 && tens <= 13) ? "th"
                         : units == 1               ? "st"
                         : units == 2               ? "nd"
                         : units == 3               ? "rd"
                                                    : "th";
    return QString::number(n) + QLatin1String(suffix);
}

// "The worksheet" -> "the worksheet", for "row 3 of the worksheet".
QString lower_first(const QString& what)
{
    return what.isEmpty() ? what : what.left(1).toLower() + what.mid(1);
}

}  // namespace

CsvTable CsvTable::parse(const QByteArray& bytes, char delimiter, const QString& what)
{
    CsvTable table;
    table.delimiter_ = delimiter;
    table.what_ = what;
    int i = 0;
    const int n = bytes.size();
    if (bytes.startsWith(BOM)) {
        table.bom_ = true;
        i = BOM.size();
    }
    int line = 1;
    while (i < n) {
        Row row;
        for (;;) {
            Field field;
            const int start = i;
            QByteArray value;
            const bool quoted = i < n && bytes[i] == '"';
            if (quoted) {
                const int opened_on = line;
                ++i;
                for (;;) {
                    if (i >= n)
                        throw LmsError(what +
                                       QStringLiteral(" is not a valid CSV file: the quoted cell opened on line ") +
                                       QString::number(opened_on) + QStringLiteral(" is never closed"));
                    if (bytes[i] == '"') {
                        if (i + 1 < n && bytes[i + 1] == '"') {
                            value.append('"');
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (bytes[i] == '\n')
                        ++line;
                    value.append(bytes[i++]);
                }
            }
            // Unquoted text, or whatever a lenient writer left after the closing quote.
            const int rest = i;
            while (i < n && bytes[i] != delimiter && bytes[i] != '\n' && bytes[i] != '\r')
                value.append(bytes[i++]);
            if (row.problem.isEmpty()) {
                const int cell = int(row.fields.size()) + 1;
                if (quoted && i > rest)
                    row.problem = QStringLiteral("text follows the closing quote of its ") + ordinal(cell) +
                                  QStringLiteral(" cell");
                else if (!quoted && bytes.mid(rest, i - rest).contains('"'))
                    row.problem = QStringLiteral("its ") + ordinal(cell) +
                                  QStringLiteral(" cell holds a quote but is not quoted");
            }
            field.raw = bytes.mid(start, i - start);
            field.value = decoded(value);
            row.fields.push_back(std::move(field));
            if (i < n && bytes[i] == delimiter) {
                ++i;
                continue;
            }
            break;
        }
        const int end = i;
        if (i < n && bytes[i] == '\r')
            ++i;
        if (i < n && bytes[i] == '\n')
            ++i;
        row.end = bytes.mid(end, i - end);
        ++line;
        table.rows_.push_back(std::move(row));
    }
    return table;
}

const CsvTable::Row* CsvTable::find(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? &rows_[size_t(row)] : nullptr;
}

int CsvTable::field_count(int row) const
{
    const Row* r = find(row);
    return r ? int(r->fields.size()) : 0;
}

bool CsvTable::is_blank(int row) const
{
    const Row* r = find(row);
    return !r || (r->fields.size() == 1 && r->fields[0].raw.trimmed().isEmpty());
}

bool CsvTable::is_empty_line(int row) const
{
    const Row* r = find(row);
    return !r || (r->fields.size() == 1 && r->fields[0].raw.isEmpty());
}

QString CsvTable::strict_problem(int row) const
{
    const Row* r = find(row);
    return r ? r->problem : QString();
}

QString CsvTable::cell(int row, int column) const
{
    const Row* r = find(row);
    if (!r || column < 0 || column >= int(r->fields.size()))
        return QString();
    return r->fields[size_t(column)].value;
}

QStringList CsvTable::row(int row) const
{
    QStringList cells;
    if (const Row* r = find(row)) {
        for (const Field& f : r->fields)
            cells.append(f.value);
    }
    return cells;
}

void CsvTable::set_cell(int row, int column, const QString& value, Quoting quoting, PastEnd past_end)
{
    if (!find(row) || column < 0)
        throw LmsError(what_ + QStringLiteral(" has no row ") + QString::number(row + 1) +
                       QStringLiteral(" with a cell ") + QString::number(column + 1));
    Row& r = rows_[size_t(row)];
    if (column >= int(r.fields.size())) {
        if (past_end == PastEnd::Refuse)
            throw LmsError(QStringLiteral("Row ") + QString::number(row + 1) + QStringLiteral(" of ") +
                           lower_first(what_) + QStringLiteral(" has ") + QString::number(r.fields.size()) +
                           QStringLiteral(" fields, so it has no field ") + QString::number(column + 1) +
                           QStringLiteral(" to write"));
        r.fields.resize(size_t(column) + 1);  // empty cells, as a reader takes the cells a short row lacks
    }
    Field& f = r.fields[size_t(column)];
    f.value = value;
    f.raw = encode(value, delimiter_, quoting);
    // A row of one empty cell would be a bare line end: after a row ending in a lone CR it would
    // join that CR into one line end, and the row would be gone. Quoted, it stays a row.
    if (f.raw.isEmpty() && r.fields.size() == 1)
        f.raw = "\"\"";
}

QByteArray CsvTable::bytes() const
{
    QByteArray out = bom_ ? BOM : QByteArray();
    for (const Row& r : rows_) {
        for (size_t c = 0; c < r.fields.size(); ++c) {
            if (c > 0)
                out.append(delimiter_);
            out.append(r.fields[c].raw);
        }
        out.append(r.end);
    }
    return out;
}

QByteArray CsvTable::encode(const QString& value, char delimiter, Quoting quoting)
{
    const QByteArray bytes = value.toUtf8();
    const char* special = quoting == Quoting::Php ? "\" \t\r\n" : "\"\r\n";
    bool quote = quoting == Quoting::Always || bytes.contains(delimiter);
    for (const char* s = special; *s && !quote; ++s)
        quote = bytes.contains(*s);
    if (!quote)
        return bytes;
    QByteArray out = "\"";
    for (const char c : bytes) {
        if (c == '"')
            out.append('"');
        out.append(c);
    }
    out.append('"');
    return out;
}
