#include "grading/file_naming.h"

#include <QTest>

class TestFileNaming : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void students_data();
    void students();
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

// A byte of a name that was not UTF-8 arrives as U+DC80 to U+DCFF (io/file_name_codec.h).
QString with_byte(const char* before, ushort byte, const char* after)
{
    return QString::fromUtf8(before) + QChar(ushort(0xDC00 + byte)) + QString::fromUtf8(after);
}

void TestFileNaming::students_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("written");  // shown
    QTest::addColumn<QString>("student");  // the key
    // What unzip makes of Müller and Möller from a zip in the old DOS code page: two students.
    QTest::addRow("byte 0x81") << with_byte("/c/M", 0x81, "ller.docx") << "M%81ller"
                               << "M%81ller";
    QTest::addRow("byte 0x94") << with_byte("/c/M", 0x94, "ller.docx") << "M%94ller"
                               << "M%94ller";
    QTest::addRow("two bytes") << with_byte("S", 0xE4, "") + QChar(0xDCB8) + QStringLiteral(".pdf") << "S%E4%B8"
                               << "S%E4%B8";
    QTest::addRow("byte in the extension only") << with_byte("S1.doc", 0xFF, "") << "S1"
                                                << "S1";
    // The same name typed on two systems is one student; it is shown as it was written.
    QTest::addRow("composed") << QStringLiteral("M\u00fcller.docx") << QStringLiteral("M\u00fcller")
                              << QStringLiteral("M\u00fcller");
    QTest::addRow("decomposed") << QStringLiteral("Mu\u0308ller.docx") << QStringLiteral("Mu\u0308ller")
                                << QStringLiteral("M\u00fcller");
    QTest::addRow("decomposed Hangul") << QStringLiteral("\u1100\u1161.pdf") << QStringLiteral("\u1100\u1161")
                                       << QStringLiteral("\uAC00");
    QTest::addRow("pair kept") << QStringLiteral("\U0001F600.docx") << QStringLiteral("\U0001F600")
                               << QStringLiteral("\U0001F600");
    QTest::addRow("half a pair") << QString(QStringLiteral("A") + QChar(0xD83D) + QStringLiteral(".docx"))
                                 << QStringLiteral("A\uFFFD") << QStringLiteral("A\uFFFD");
    // Typed with a percent sign: the same key as the byte 0x81; the intake tells the two apart.
    QTest::addRow("percent typed") << QStringLiteral("M%81ller.docx") << "M%81ller"
                                   << "M%81ller";
}

void TestFileNaming::students()
{
    QFETCH(QString, path);
    QFETCH(QString, written);
    QFETCH(QString, student);
    QCOMPARE(student_name_as_written(path), written);
    QCOMPARE(student_identifier(path), student);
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
