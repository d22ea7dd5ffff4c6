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

}  // namespace

CsvTable CsvTable::parse(const QByteArray& bytes, char delimiter, const QString& what)
{
    CsvTable table;
    table.delimiter_ = delimiter;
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
            if (i < n && bytes[i] == '"') {
                const int opened_on = line;
                ++i;
                for (;;) {
                    if (i >= n)
                        throw LmsError(
                            QStringLiteral("%1 is not a valid CSV file: the quoted cell opened on line %2 is "
                                           "never closed")
                                .arg(what, QString::number(opened_on)));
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
            while (i < n && bytes[i] != delimiter && bytes[i] != '\n' && bytes[i] != '\r')
                value.append(bytes[i++]);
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

bool CsvTable::is_blank(int row) const
{
    const Row& r = rows_[size_t(row)];
    return r.fields.size() == 1 && r.fields[0].raw.trimmed().isEmpty();
}

QString CsvTable::cell(int row, int column) const
{
    const Row& r = rows_[size_t(row)];
    return column < int(r.fields.size()) ? r.fields[size_t(column)].value : QString();
}

QStringList CsvTable::row(int row) const
{
    QStringList cells;
    for (const Field& f : rows_[size_t(row)].fields)
        cells.append(f.value);
    return cells;
}

void CsvTable::set_cell(int row, int column, const QString& value, Quoting quoting)
{
    Row& r = rows_[size_t(row)];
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
    bool quote = bytes.contains(delimiter);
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
