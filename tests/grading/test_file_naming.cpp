#include "grading/file_naming.h"

#include <QTest>

class TestFileNaming : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
};

void TestFileNaming::names_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("student");
    QTest::addRow("plain") << "ABC123.docx"
                           << ".docx"
                           << "ABC123";
    QTest::addRow("with folders") << "/home/lecturer/class/ABC123.pdf"
                                  << ".pdf"
                                  << "ABC123";
    QTest::addRow("last dot counts") << "ABC123.final.docx"
                                     << ".docx"
                                     << "ABC123.final";
    QTest::addRow("case kept") << "abc.DOCX"
                               << ".DOCX"
                               << "abc";
    QTest::addRow("leading dot only") << ".docx"
                                      << ""
                                      << ".docx";
    QTest::addRow("leading dots then extension") << "..notes.txt"
                                                 << ".txt"
                                                 << "..notes";
    QTest::addRow("only dots") << "..."
                               << ""
                               << "...";
    QTest::addRow("no extension") << "README"
                                  << ""
                                  << "README";
    QTest::addRow("trailing dot") << "ABC."
                                  << "."
                                  << "ABC";
    QTest::addRow("dot in a folder name") << "/tmp/v1.2/ABC"
                                          << ""
                                          << "ABC";
    QTest::addRow("non-ASCII name") << "\u0141\u00f3d\u017a.docx"
                                    << ".docx"
                                    << "\u0141\u00f3d\u017a";
}

void TestFileNaming::names()
{
    QFETCH(QString, path);
    QFETCH(QString, extension);
    QFETCH(QString, student);
    QCOMPARE(file_extension(path), extension);
    QCOMPARE(student_identifier(path), student);
}

QTEST_GUILESS_MAIN(TestFileNaming)
#include "test_file_naming.moc"
