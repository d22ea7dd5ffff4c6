#include "reports/grade_sheet.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(GradeSheetRow)

namespace {

// A device that refuses every write, as a full disk does.
class FailingDevice : public QIODevice
{
public:
    FailingDevice()
    {
        open(QIODevice::WriteOnly);
        setErrorString(QStringLiteral("No space left on device"));
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64) override { return -1; }
};

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QVector<GradeSheetRow> CLASS = {
    {QStringLiteral("S1001"), 90},       {QStringLiteral("Smith, J"), 85}, {QStringLiteral("O\"Neil"), 70},
    {QStringLiteral("line\nfeed"), 50},  {QStringLiteral("cr\rhere"), 49}, {QStringLiteral("Zoë Łukasz"), 0},
    {QStringLiteral("a \"b\", c"), 100},
};

const QByteArray CLASS_BYTES = "Student,Marks\r\n"
                               "S1001,90\r\n"
                               "\"Smith, J\",85\r\n"
                               "\"O\"\"Neil\",70\r\n"
                               "\"line\nfeed\",50\r\n"
                               "\"cr\rhere\",49\r\n"
                               "Zo\xC3\xAB \xC5\x81ukasz,0\r\n"
                               "\"a \"\"b\"\", c\",100\r\n";

}  // namespace

class TestGradeSheet : public QObject
{
    Q_OBJECT

private slots:
    void field_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("written");
        QTest::addRow("plain") << QStringLiteral("S1001") << QStringLiteral("S1001");
        QTest::addRow("comma") << QStringLiteral("Smith, J") << QStringLiteral("\"Smith, J\"");
        QTest::addRow("quote") << QStringLiteral("O\"Neil") << QStringLiteral("\"O\"\"Neil\"");
        QTest::addRow("only a quote") << QStringLiteral("\"") << QStringLiteral("\"\"\"\"");
        QTest::addRow("line feed") << QStringLiteral("a\nb") << QStringLiteral("\"a\nb\"");
        QTest::addRow("carriage return") << QStringLiteral("a\rb") << QStringLiteral("\"a\rb\"");
        QTest::addRow("spaces stay bare") << QStringLiteral(" a b ") << QStringLiteral(" a b ");
        QTest::addRow("semicolon stays bare") << QStringLiteral("a;b") << QStringLiteral("a;b");
        QTest::addRow("non-ascii stays bare") << QStringLiteral("Zoë中") << QStringLiteral("Zoë中");
        QTest::addRow("empty") << QString() << QString();
        // Cells a spreadsheet would evaluate are written as text.
        QTest::addRow("formula =") << QStringLiteral("=HYPERLINK(\"http://x\")")
                                   << QStringLiteral("\"'=HYPERLINK(\"\"http://x\"\")\"");
        QTest::addRow("formula = with comma") << QStringLiteral("=SUM(A1,A2)") << QStringLiteral("\"'=SUM(A1,A2)\"");
        QTest::addRow("formula +") << QStringLiteral("+1") << QStringLiteral("'+1");
        QTest::addRow("formula -") << QStringLiteral("-2+3") << QStringLiteral("'-2+3");
        QTest::addRow("formula @") << QStringLiteral("@SUM(1)") << QStringLiteral("'@SUM(1)");
        QTest::addRow("leading tab") << QStringLiteral("\t=1") << QStringLiteral("'\t=1");
        QTest::addRow("leading carriage return") << QStringLiteral("\r=1") << QStringLiteral("\"'\r=1\"");
        QTest::addRow("= later stays") << QStringLiteral("S1=2") << QStringLiteral("S1=2");
        QTest::addRow("apostrophe stays") << QStringLiteral("'S1") << QStringLiteral("'S1");
    }
    void field()
    {
        QFETCH(QString, field);
        QFETCH(QString, written);
        QCOMPARE(grade_sheet_field(field), written);
    }

    void sheet_data()
    {
        QTest::addColumn<QVector<GradeSheetRow>>("rows");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addRow("class with awkward identifiers") << CLASS << CLASS_BYTES;
        QTest::addRow("no rows gives the header alone") << QVector<GradeSheetRow>() << QByteArray("Student,Marks\r\n");
    }
    void sheet()
    {
        QFETCH(QVector<GradeSheetRow>, rows);
        QFETCH(QByteArray, bytes);
        QCOMPARE(grade_sheet(rows), bytes);

        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        write_grade_sheet(buffer, rows);
        QCOMPARE(buffer.data(), bytes);
    }

    void refused_write_is_reported()
    {
        FailingDevice device;
        QString error;
        try {
            write_grade_sheet(device, CLASS);
        } catch (const GradeSheetError& failure) {
            error = failure.text;
        }
        QCOMPARE(error, QStringLiteral("No space left on device"));
    }

    void save_replaces_existing_file()
    {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("grades.csv"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(10000, 'x'));
        }
        save_grade_sheet(path, CLASS);
        QCOMPARE(read_file(path), CLASS_BYTES);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("grades.csv")});
    }

    void save_failure_is_reported_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addRow("missing folder") << QStringLiteral("no/such/folder/grades.csv");
        QTest::addRow("path is a folder") << QStringLiteral("folder");
    }
    void save_failure_is_reported()
    {
        QFETCH(QString, relative);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        const QString path = QDir(dir.path()).filePath(relative);
        QString error;
        try {
            save_grade_sheet(path, CLASS);
        } catch (const GradeSheetError& failure) {
            error = failure.text;
        }
        QVERIFY2(error.startsWith(QStringLiteral("Could not write '%1': ").arg(path)), qPrintable(error));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        QVERIFY(!QFileInfo(path).isFile());
    }
};

QTEST_GUILESS_MAIN(TestGradeSheet)
#include "test_grade_sheet.moc"
