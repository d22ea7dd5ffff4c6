#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// A CSV file kept byte for byte: a cell that is not replaced is written back exactly as it was
// read (its quoting included), and so are the byte-order mark and every line end.
//
// Every access is checked: reading past the end of a row or of the table gives an empty cell, and
// writing past the end of a row either grows the row or throws LmsError naming it.
class CsvTable
{
public:
    // How a replaced cell is quoted. PHP's fputcsv (Moodle) also quotes a cell holding a space
    // or a tab; the minimal rule quotes only the delimiter, quotes and line breaks; Always quotes
    // every cell, as Blackboard writes its files.
    enum class Quoting { Php, Minimal, Always };

    // Writing a cell past the end of its row. Grow adds empty cells up to it, for an importer that
    // reads a short row as blank there (Canvas); Refuse throws LmsError naming the row, for one that
    // refuses a row of another length than the header's (Moodle).
    enum class PastEnd { Refuse, Grow };

    // Throws LmsError naming `what` ("The worksheet") when a quoted cell is never closed. Otherwise
    // as lenient as PHP's reader: text after a closing quote joins the cell (see strict_problem).
    static CsvTable parse(const QByteArray& bytes, char delimiter, const QString& what);

    bool has_bom() const { return bom_; }
    char delimiter() const { return delimiter_; }
    int row_count() const { return int(rows_.size()); }
    // 0 for a row the table does not have; an empty line has one empty field.
    int field_count(int row) const;
    // A line with nothing on it but white space, which importers skip or trim away.
    bool is_blank(int row) const;
    // A line with nothing at all on it: the only kind PHP's reader (Moodle) skips.
    bool is_empty_line(int row) const;
    // Why the row is not CSV by the strict rule (Ruby's reader, Canvas: text after a closing quote,
    // a quote inside an unquoted cell), as "text follows the closing quote of its 2nd cell"; empty
    // when it is.
    QString strict_problem(int row) const;
    QString cell(int row, int column) const;
    QStringList row(int row) const;
    // Throws LmsError for a row the table does not have, and past the row's end unless `past_end`
    // is Grow.
    void set_cell(int row, int column, const QString& value, Quoting quoting, PastEnd past_end = PastEnd::Refuse);

    QByteArray bytes() const;

    static QByteArray encode(const QString& value, char delimiter, Quoting quoting);

private:
    struct Field {
        QByteArray raw;  // as it stands in the file
        QString value;   // unquoted
    };
    struct Row {
        std::vector<Field> fields;
        QByteArray end;   // the line end, empty on a last line without one
        QString problem;  // the first break of the strict rule, or empty
    };
    const Row* find(int row) const;

    bool bom_ = false;
    char delimiter_ = ',';
    QString what_;
    std::vector<Row> rows_;
};
