#include "lms/csv_table.h"
#include "lms/lms_error.h"

#include <QtTest>

namespace {

constexpr int HEADER_FIELDS = 4;

// The cells of a row of `length` fields, as they stand in the file.
QStringList raw_cells(int length, bool quoted)
{
    QStringList cells;
    for (int c = 0; c < length; ++c)
        cells.append(quoted ? QStringLiteral("\"v%1\"").arg(c) : QStringLiteral("v%1").arg(c));
    return cells;
}

QByteArray table_bytes(const QStringList& row, const QString& eol)
{
    return (QStringLiteral("a,b,c,d") + eol + row.join(QLatin1Char(',')) + eol + QStringLiteral("x,y,z,w") + eol)
        .toUtf8();
}

}  // namespace

// The CSV table every worksheet and gradebook is read into: any row length, any line end, and every
// cell access checked.
class TestCsvTable : public QObject
{
    Q_OBJECT
private slots:
    void row_lengths_data();
    void row_lengths();
    void strict_rule_data();
    void strict_rule();
    void rows_outside_the_table();
    void quote_never_closed();
    // A worksheet or gradebook kept byte for byte, with the cells a pack replaces read back as set.
    void replaced_cell_reads_back_data();
    void replaced_cell_reads_back();
    void unclosed_quote_named();
};

void TestCsvTable::row_lengths_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("quoted");
    QTest::addColumn<QString>("eol");
    const QList<QPair<QString, QString>> ends{{QStringLiteral("LF"), QStringLiteral("\n")},
                                              {QStringLiteral("CR"), QStringLiteral("\r")},
                                              {QStringLiteral("CRLF"), QStringLiteral("\r\n")}};
    for (int length = 0; length <= HEADER_FIELDS + 2; ++length) {
        for (const bool quoted : {false, true}) {
            for (const auto& [name, eol] : ends)
                QTest::addRow("%d fields, %s, %s", length, quoted ? "quoted" : "bare", qPrintable(name))
                    << length << quoted << eol;
        }
    }
}

// A row of each length between the header and another row: read as written, blank past its end,
// written back byte for byte; writing past its end grows it or is refused, naming it.
void TestCsvTable::row_lengths()
{
    QFETCH(int, length);
    QFETCH(bool, quoted);
    QFETCH(QString, eol);
    const QStringList cells = raw_cells(length, quoted);
    const QByteArray original = table_bytes(cells, eol);

    const CsvTable table = CsvTable::parse(original, ',', QStringLiteral("The table"));
    QCOMPARE(table.row_count(), 3);
    QCOMPARE(table.field_count(1), std::max(length, 1));
    QCOMPARE(table.is_empty_line(1), length == 0);
    QCOMPARE(table.strict_problem(1), QString());
    for (int c = -1; c <= HEADER_FIELDS + 2; ++c)
        QCOMPARE(table.cell(1, c), c >= 0 && c < length ? QStringLiteral("v%1").arg(c) : QString());
    QCOMPARE(table.row(2),
             (QStringList{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"), QStringLiteral("w")}));
    QCOMPARE(table.bytes(), original);

    // Refused past the end: the row is named, and nothing changes.
    CsvTable strict = table;
    const int last = HEADER_FIELDS - 1;
    if (length >= HEADER_FIELDS) {
        strict.set_cell(1, last, QStringLiteral("new"), CsvTable::Quoting::Minimal);
        QCOMPARE(strict.cell(1, last), QStringLiteral("new"));
    } else {
        try {
            strict.set_cell(1, last, QStringLiteral("new"), CsvTable::Quoting::Minimal);
            QFAIL("written past the row's end");
        } catch (const LmsError& e) {
            QCOMPARE(e.text, QStringLiteral("Row 2 of the table has %1 fields, so it has no field 4 to write")
                                 .arg(std::max(length, 1)));
        }
        QCOMPARE(strict.bytes(), original);
    }

    // Grown past the end with empty cells, the rest of the file as it was.
    CsvTable grown = table;
    const int column = HEADER_FIELDS + 1;
    grown.set_cell(1, column, QStringLiteral("new, value"), CsvTable::Quoting::Minimal, CsvTable::PastEnd::Grow);
    QStringList expected = cells;
    if (expected.isEmpty())
        expected.append(QString());  // an empty line is a row of one empty cell
    while (expected.size() <= column)
        expected.append(QString());
    expected[column] = QStringLiteral("\"new, value\"");
    QCOMPARE(grown.bytes(), table_bytes(expected, eol));
    QCOMPARE(grown.field_count(1), std::max(length, column + 1));
    QCOMPARE(grown.cell(1, column), QStringLiteral("new, value"));
}

void TestCsvTable::strict_rule_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("cells");  // as read, leniently
    QTest::addColumn<QString>("problem");
    QTest::addRow("text after a closing quote")
        << QByteArray("\"a\"b,c") << QStringList{QStringLiteral("ab"), QStringLiteral("c")}
        << QStringLiteral("text follows the closing quote of its 1st cell");
    QTest::addRow("space after a closing quote")
        << QByteArray("a,\"b\" ,c") << QStringList{QStringLiteral("a"), QStringLiteral("b "), QStringLiteral("c")}
        << QStringLiteral("text follows the closing quote of its 2nd cell");
    QTest::addRow("quote in an unquoted cell")
        << QByteArray("a,b\"c") << QStringList{QStringLiteral("a"), QStringLiteral("b\"c")}
        << QStringLiteral("its 2nd cell holds a quote but is not quoted");
    QTest::addRow("doubled quotes") << QByteArray("a,\"b\"\"c\",d")
                                    << QStringList{QStringLiteral("a"), QStringLiteral("b\"c"), QStringLiteral("d")}
                                    << QString();
    QTest::addRow("delimiter and line break quoted")
        << QByteArray("\"a,b\",\"c\nd\"") << QStringList{QStringLiteral("a,b"), QStringLiteral("c\nd")} << QString();
}

// PHP reads a row leniently and Ruby refuses it: the table reads as PHP does and tells what Ruby would refuse.
void TestCsvTable::strict_rule()
{
    QFETCH(QByteArray, line);
    QFETCH(QStringList, cells);
    QFETCH(QString, problem);
    const CsvTable table = CsvTable::parse(line + "\n", ',', QStringLiteral("The table"));
    QCOMPARE(table.row_count(), 1);
    QCOMPARE(table.row(0), cells);
    QCOMPARE(table.strict_problem(0), problem);
    QCOMPARE(table.bytes(), line + "\n");
}

void TestCsvTable::rows_outside_the_table()
{
    CsvTable table = CsvTable::parse("a,b\n", ',', QStringLiteral("The table"));
    for (const int row : {-1, 1, 1000}) {
        QCOMPARE(table.field_count(row), 0);
        QCOMPARE(table.cell(row, 0), QString());
        QCOMPARE(table.row(row), QStringList());
        QCOMPARE(table.strict_problem(row), QString());
        QVERIFY_EXCEPTION_THROWN(
            table.set_cell(row, 0, QStringLiteral("x"), CsvTable::Quoting::Minimal, CsvTable::PastEnd::Grow), LmsError);
    }
    QVERIFY_EXCEPTION_THROWN(
        table.set_cell(0, -1, QStringLiteral("x"), CsvTable::Quoting::Minimal, CsvTable::PastEnd::Grow), LmsError);
    QCOMPARE(table.bytes(), QByteArray("a,b\n"));
    QCOMPARE(CsvTable::parse(QByteArray(), ',', QStringLiteral("The table")).row_count(), 0);
}

void TestCsvTable::quote_never_closed()
{
    try {
        CsvTable::parse("a,b\n\"c,d\ne,f\n", ',', QStringLiteral("The gradebook"));
        QFAIL("read");
    } catch (const LmsError& e) {
        QCOMPARE(e.text, QStringLiteral("The gradebook is not a valid CSV file: the quoted cell opened on line 2 is "
                                        "never closed"));
    }
}

void TestCsvTable::replaced_cell_reads_back_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("written");

    QTest::addRow("grade in a row") << QByteArray("ID;Grade\n1;\n") << 1 << QStringLiteral("75,5")
                                    << QByteArray("ID;Grade\n1;75,5\n");
    QTest::addRow("feedback with a line break")
        << QByteArray("ID;Grade\r\n1;x\r\n") << 1 << QStringLiteral("a\nb") << QByteArray("ID;Grade\r\n1;\"a\nb\"\r\n");
    // What QString::fromUtf8 would drop or cut short reads back too.
    QTest::addRow("value opening with a byte-order mark")
        << QByteArray("ID;Grade\n1;x\n") << 1 << QString(QChar(0xFEFF)) + QStringLiteral("ok")
        << QByteArray("ID;Grade\n1;\xEF\xBB\xBFok\n");
    QTest::addRow("value with a NUL") << QByteArray("ID;Grade\n1;x\n") << 1
                                      << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))
                                      << QByteArray("ID;Grade\n1;a\0b\n", 15);
    // Emptied, the row's one cell would leave a bare "\n" after the lone CR: one line end.
    QTest::addRow("only cell emptied after a lone CR")
        << QByteArray("ID;Grade\rv\nlast;y\n") << 1 << QString() << QByteArray("ID;Grade\r\"\"\nlast;y\n");
}

void TestCsvTable::replaced_cell_reads_back()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, row);
    QFETCH(QString, value);
    QFETCH(QByteArray, written);

    for (const CsvTable::Quoting quoting : {CsvTable::Quoting::Php, CsvTable::Quoting::Minimal}) {
        CsvTable table = CsvTable::parse(bytes, ';', QStringLiteral("The worksheet"));
        QCOMPARE(table.bytes(), bytes);
        const int column = table.field_count(row) - 1;
        table.set_cell(row, column, value, quoting);
        QCOMPARE(table.bytes(), written);
        const CsvTable again = CsvTable::parse(table.bytes(), ';', QStringLiteral("The worksheet"));
        QCOMPARE(again.row_count(), table.row_count());
        QCOMPARE(again.cell(row, column), value);
    }
}

// The file is named as the caller gave it, a %N in its name included.
void TestCsvTable::unclosed_quote_named()
{
    QString message;
    try {
        CsvTable::parse("ID,Grade\n1,\"75\n2,60\n", ',', QStringLiteral("grades%2.csv"));
    } catch (const LmsError& error) {
        message = error.text;
    }
    QCOMPARE(message,
             QStringLiteral("grades%2.csv is not a valid CSV file: the quoted cell opened on line 2 is never closed"));
}

QTEST_GUILESS_MAIN(TestCsvTable)
#include "test_csv_table.moc"
