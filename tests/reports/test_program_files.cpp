#include "reports/class_audit.h"
#include "reports/program_files.h"
#include "reports/receipt.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// What the program wrote tells itself apart from what students handed in.
class TestProgramFiles : public QObject
{
    Q_OBJECT

private slots:
    void marks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");  // empty: no file
        QTest::addColumn<bool>("program");
        QTest::addColumn<bool>("receipt");
        QTest::addColumn<bool>("replaces");
        const QByteArray receipt = render_receipt(QStringLiteral("S1"), 70, {}, QStringLiteral("CS1"), QString(),
                                                  QStringLiteral("1 of 1"), QStringLiteral("Level 2 (Credit/Pass)"));
        const QByteArray unmarked = render_not_marked_receipt(QStringLiteral("S2"), QStringLiteral("Damaged"), {},
                                                              QStringLiteral("CS1"), QString());
        const QByteArray summary = render_class_audit(ClassAudit(), QStringLiteral("CS1"));
        QTest::addRow("a receipt") << QStringLiteral("S1.pdf") << receipt << true << true << false;
        QTest::addRow("a receipt of a file not marked")
            << QStringLiteral("S2.pdf") << unmarked << true << true << false;
        QTest::addRow("a class summary") << QStringLiteral("summary.pdf") << summary << true << false << false;
        QTest::addRow("a student's PDF") << QStringLiteral("S3.pdf") << QByteArray("%PDF-1.4\n1 0 obj\n<< >>\nendobj\n")
                                         << false << false << true;
        QTest::addRow("the words in a PDF's text, not its information")
            << QStringLiteral("S4.pdf")
            << QByteArray("%PDF-1.4\nstream\n(Brinmoor University Grading System) (BrinmoorReceipt)\nendstream\n")
            << false << false << true;
        QTest::addRow("a DOCX") << QStringLiteral("S5.docx") << QByteArray("PK\x03\x04") << false << false << true;
        QTest::addRow("a DOCX named like a receipt") << QStringLiteral("S6.docx") << receipt << true << true << false;
        QTest::addRow("a text file") << QStringLiteral("notes.txt") << QByteArray("notes") << false << false << false;
        QTest::addRow("nothing there") << QStringLiteral("S7.pdf") << QByteArray() << false << false << false;
    }
    void marks()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, program);
        QFETCH(bool, receipt);
        QFETCH(bool, replaces);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(name);
        if (!bytes.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        QCOMPARE(is_program_pdf(path), program);
        QCOMPARE(is_receipt_file(path), receipt);
        QCOMPARE(would_replace_a_document(path), replaces);
    }
};

QTEST_GUILESS_MAIN(TestProgramFiles)
#include "test_program_files.moc"
