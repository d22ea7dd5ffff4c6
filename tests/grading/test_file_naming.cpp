#include "grading/file_naming.h"

#include <QTest>

namespace {

QStringList list(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* item : items)
        out.append(QString::fromUtf8(item));
    return out;
}

}  // namespace

class TestFileNaming : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void words_data();
    void words();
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

void TestFileNaming::words_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    QTest::addRow("empty") << "" << QStringList();
    QTest::addRow("blank") << " \t\n\r\f\v " << QStringList();
    QTest::addRow("ASCII spaces") << "  one two\tthree\n" << list({"one", "two", "three"});
    QTest::addRow("no-break space") << "one\u00a0two" << list({"one", "two"});
    QTest::addRow("figure and narrow no-break spaces") << "1\u20072\u202f3" << list({"1", "2", "3"});
    QTest::addRow("ideographic space and line separator") << "a\u3000b\u2028c" << list({"a", "b", "c"});
    QTest::addRow("next line") << "a\u0085b" << list({"a", "b"});
    QTest::addRow("zero-width space joins") << "a\u200bb" << list({"a\u200bb"});
    QTest::addRow("byte-order mark joins") << "a\ufeffb" << list({"a\ufeffb"});
    QTest::addRow("characters beyond the BMP") << "\U0001F600 \U0001D400x" << list({"\U0001F600", "\U0001D400x"});
}

void TestFileNaming::words()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QCOMPARE(split_words(text), words);
    QCOMPARE(count_words(text), words.size());
}

QTEST_GUILESS_MAIN(TestFileNaming)
#include "test_file_naming.moc"
