// libFuzzer target: any bytes, read as a CSV file with each delimiter an LMS uses. What parses is
// kept byte for byte (written back unchanged), and a replaced cell reads back as it was set.
#include "lms/csv_table.h"
#include "lms/lms_error.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, char delimiter)
{
    std::fprintf(stderr, "csv_table_fuzzer: %s (delimiter %d)\n", what, delimiter);
    std::abort();
}

void exercise(const QByteArray& bytes, char delimiter, const QString& replacement)
{
    CsvTable table;
    try {
        table = CsvTable::parse(bytes, delimiter, QStringLiteral("The %1 worksheet"));
    } catch (const LmsError& error) {
        if (!error.text.startsWith(QLatin1String("The %1 worksheet is not a valid CSV file")))
            fail("a failure that does not name the file as given", delimiter);
        return;
    }
    if (table.bytes() != bytes)
        fail("not written back byte for byte", delimiter);
    if (table.delimiter() != delimiter || table.has_bom() != bytes.startsWith("\xEF\xBB\xBF"))
        fail("delimiter or byte-order mark not kept", delimiter);
    for (int r = 0; r < table.row_count(); ++r) {
        const QStringList row = table.row(r);
        if (row.size() != table.field_count(r) || row.isEmpty())
            fail("a row of another length than its field count", delimiter);
        for (int c = 0; c < row.size(); ++c) {
            if (table.cell(r, c) != row.at(c))
                fail("a cell that differs from its row", delimiter);
        }
        if (!table.cell(r, row.size()).isNull())
            fail("a cell past the end of its row", delimiter);
        table.is_blank(r);
    }
    // Replace a few cells below the header, as a pack does with grades and feedback (not every
    // one: that would make a long file quadratic), and read the result back as an importer would.
    const int rows = table.row_count();
    if (rows < 2)
        return;
    const int picks[] = {1, (rows + 1) / 2, rows - 1};
    CsvTable::Quoting quoting = CsvTable::Quoting::Php;
    for (const int r : picks) {
        const int c = table.field_count(r) - 1;
        table.set_cell(r, c, replacement, quoting);
        quoting = quoting == CsvTable::Quoting::Php ? CsvTable::Quoting::Minimal : CsvTable::Quoting::Php;
    }
    const QByteArray written = table.bytes();
    CsvTable again;
    try {
        again = CsvTable::parse(written, delimiter, QStringLiteral("The written worksheet"));
    } catch (const LmsError&) {
        fail("what was written does not parse", delimiter);
    }
    if (again.row_count() != rows)
        fail("a replaced cell changed the number of rows", delimiter);
    for (const int r : picks) {
        if (again.field_count(r) != table.field_count(r) || again.cell(r, table.field_count(r) - 1) != replacement)
            fail("a replaced cell does not read back as set", delimiter);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    // The replacement is text a grade or feedback could be: the input's last line, UTF-8 decoded.
    const QByteArray tail = bytes.mid(bytes.lastIndexOf('\n') + 1).left(200);
    const QString replacement = QString::fromUtf8(tail.constData(), tail.size());
    for (const char delimiter : {',', ';', '\t'})
        exercise(bytes, delimiter, replacement);
    return 0;
}
