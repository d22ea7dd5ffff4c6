#include "reports/grade_sheet.h"
#include "reports/receipt.h"
#include "support/breakdown_entries.h"
#include "support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const Breakdown SAMPLE{
    entry(QStringLiteral("Font Name"), QStringLiteral("15/15"), QStringLiteral("Correct font used."))};

void receipt_at(const QString& path, const QString& student)
{
    generate_receipt(path, student, 72, SAMPLE, QStringLiteral("CS101"), QStringLiteral("Dr. A"),
                     QStringLiteral("1 of 1"), QStringLiteral("Merit"));
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// How receipts and grade sheets reach the disk: under any folder name, never half-written.
class TestOutputFiles : public QObject
{
    Q_OBJECT

private slots:
    void receipt_in_any_folder_data();
    void receipt_in_any_folder();
    void receipt_name_at_the_limit();
    void failed_write_keeps_earlier_receipt();
    void failed_write_keeps_earlier_grade_sheet();
};

void TestOutputFiles::receipt_in_any_folder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("student");
    QTest::newRow("percent one") << QStringLiteral("rec%1") << QStringLiteral("S1");
    QTest::newRow("percent two") << QStringLiteral("marks%2") << QStringLiteral("S2");
    QTest::newRow("percent three and bare percent") << QStringLiteral("a%3b%") << QStringLiteral("S%1");
    QTest::addRow("spaces, comma, quote") << QStringLiteral("my \"marks\", 2026") << QStringLiteral("S'4");
    QTest::addRow("non-Latin") << QStringLiteral("Физика") << QStringLiteral("学生");
}

void TestOutputFiles::receipt_in_any_folder()
{
    QFETCH(QString, folder);
    QFETCH(QString, student);
    QTemporaryDir root;
    const QDir dir(root.filePath(folder));
    QVERIFY(QDir().mkpath(dir.path()));
    const QString path = dir.filePath(student + QLatin1String(".pdf"));
    receipt_at(path, student);
    QVERIFY(contents(path).startsWith("%PDF-"));
    // Only the receipt: no temporary file left beside it.
    QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden), QStringList{student + QLatin1String(".pdf")});
}

void TestOutputFiles::receipt_name_at_the_limit()
{
    // 251 characters with ".pdf": a temporary name longer than the final one would not fit.
    QTemporaryDir root;
    const QString student = QStringLiteral("S").repeated(247);
    const QString path = QDir(root.path()).filePath(student + QLatin1String(".pdf"));
    receipt_at(path, student);
    QVERIFY(contents(path).startsWith("%PDF-"));
}

void TestOutputFiles::failed_write_keeps_earlier_receipt()
{
    QTemporaryDir root;
    const QString path = QDir(root.path()).filePath(QStringLiteral("S1.pdf"));
    receipt_at(path, QStringLiteral("S1"));
    const QByteArray before = contents(path);
    QVERIFY(before.size() > 1000);
    QString message;
    {
        const FileSizeLimit limit(512);
        try {
            receipt_at(path, QStringLiteral("S1"));
        } catch (const ReceiptError& error) {
            message = error.text;
        }
    }
    QVERIFY2(message.startsWith(QStringLiteral("Could not write '") + path + QStringLiteral("': ")),
             qPrintable(message));
    QVERIFY2(message.endsWith(QLatin1String("File too large")), qPrintable(message));  // the system's words
    QCOMPARE(contents(path), before);
    QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("S1.pdf")});
}

void TestOutputFiles::failed_write_keeps_earlier_grade_sheet()
{
    QTemporaryDir root;
    const QString path = QDir(root.path()).filePath(QStringLiteral("grades.csv"));
    QVector<GradeSheetRow> rows{{QStringLiteral("S1"), 50}};
    save_grade_sheet(path, rows);
    const QByteArray before = contents(path);
    for (int i = 0; i < 200; ++i)
        rows.append({QStringLiteral("S%1").arg(i + 2), i % 100});
    {
        const FileSizeLimit limit(before.size() + 10);
        QString error;
        try {
            save_grade_sheet(path, rows);
        } catch (const GradeSheetError& failure) {
            error = failure.text;
        }
        QVERIFY2(error.startsWith(QStringLiteral("Could not write '") + path + QStringLiteral("': ")),
                 qPrintable(error));
    }
    QCOMPARE(contents(path), before);
    QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("grades.csv")});
}

QTEST_MAIN(TestOutputFiles)
#include "test_output_files.moc"
