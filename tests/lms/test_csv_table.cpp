#include "lms/csv_table.h"
#include "lms/lms_error.h"

#include <QtTest>

// A worksheet or gradebook kept byte for byte, with the cells a pack replaces read back as set.
class TestCsvTable : public QObject
{
    Q_OBJECT
private slots:
    void replaced_cell_reads_back_data();
    void replaced_cell_reads_back();
    void unclosed_quote_named();
};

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
