#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// A CSV file kept byte for byte: a cell that is not replaced is written back exactly as it was
// read (its quoting included), and so are the byte-order mark and every line end.
class CsvTable
{
public:
    // How a replaced cell is quoted. PHP's fputcsv (Moodle) also quotes a cell holding a space
    // or a tab; the minimal rule quotes only the delimiter, quotes and line breaks.
    enum class Quoting { Php, Minimal };

    // Throws LmsError naming `what` ("The worksheet") when a quoted cell is never closed.
    static CsvTable parse(const QByteArray& bytes, char delimiter, const QString& what);

    bool has_bom() const { return bom_; }
    char delimiter() const { return delimiter_; }
    int row_count() const { return int(rows_.size()); }
    int field_count(int row) const { return int(rows_[size_t(row)].fields.size()); }
    // A line with nothing on it, which importers skip or trim away.
    bool is_blank(int row) const;
    QString cell(int row, int column) const;
    QStringList row(int row) const;
    void set_cell(int row, int column, const QString& value, Quoting quoting);

    QByteArray bytes() const;

    static QByteArray encode(const QString& value, char delimiter, Quoting quoting);

private:
    struct Field {
        QByteArray raw;  // as it stands in the file
        QString value;   // unquoted
    };
    struct Row {
        std::vector<Field> fields;
        QByteArray end;  // the line end, empty on a last line without one
    };
    QByteArray bom_bytes() const;

    bool bom_ = false;
    char delimiter_ = ',';
    std::vector<Row> rows_;
};
