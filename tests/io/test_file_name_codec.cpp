#include "grading/file_naming.h"
#include "io/file_descriptor.h"
#include "io/file_name_codec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

// File names that are not UTF-8 open again by the names Qt decodes for them.
class TestFileNameCodec : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { use_lossless_file_names(); }
    void round_trip_data();
    void round_trip();
    void identifier_keeps_the_bytes();
    void file_opens_by_decoded_name();
};

void TestFileNameCodec::round_trip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("decoded");
    QTest::addRow("ascii") << QByteArray("S1001.docx") << QStringLiteral("S1001.docx");
    QTest::addRow("utf-8") << QByteArray("Zo\xC3\xAB \xE4\xB8\xAD \xF0\x9F\x98\x80") << QStringLiteral("Zoë 中 😀");
    QTest::addRow("latin-1 byte") << QByteArray("S\x81"
                                                "1")
                                  << QString(QStringLiteral("S") + QChar(0xDC81) + QLatin1Char('1'));
    QTest::addRow("lone continuation") << QByteArray("\xBF") << QString(QChar(0xDCBF));
    QTest::addRow("truncated sequence") << QByteArray("a\xE4\xB8")
                                        << QString(QStringLiteral("a") + QChar(0xDCE4) + QChar(0xDCB8));
    QTest::addRow("overlong slash") << QByteArray("\xC0\xAF") << QString(QString(QChar(0xDCC0)) + QChar(0xDCAF));
    QTest::addRow("encoded surrogate") << QByteArray("\xED\xA0\x80")
                                       << QString(QString(QChar(0xDCED)) + QChar(0xDCA0) + QChar(0xDC80));
    QTest::addRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80")
                                     << QString(QString(QChar(0xDCF4)) + QChar(0xDC90) + QChar(0xDC80) + QChar(0xDC80));
}

void TestFileNameCodec::round_trip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, decoded);
    QCOMPARE(QFile::decodeName(bytes), decoded);
    QCOMPARE(QFile::encodeName(decoded), bytes);
    QCOMPARE(QString::fromLocal8Bit(bytes), decoded);
}

// What unzip writes for "Müller" and "Möller" (the old DOS code page's bytes) are two students.
void TestFileNameCodec::identifier_keeps_the_bytes()
{
    QCOMPARE(student_identifier(QFile::decodeName("/x/S\x81"
                                                  "1.docx")),
             QStringLiteral("S%811"));
    QCOMPARE(student_identifier(QFile::decodeName("/x/M\x81ller.docx")), QStringLiteral("M%81ller"));
    QCOMPARE(student_identifier(QFile::decodeName("/x/M\x94ller.docx")), QStringLiteral("M%94ller"));
    QCOMPARE(decode_lossless_utf8("M\x81ller"), QFile::decodeName("M\x81ller"));
    QCOMPARE(student_identifier(QStringLiteral("/x/Zoë.docx")), QStringLiteral("Zoë"));
}

void TestFileNameCodec::file_opens_by_decoded_name()
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.path()) + "/S\xE9t\xE9.docx";  // Latin-1 "Sété"
    FileDescriptor fd(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644));
    QVERIFY(fd);
    QCOMPARE(::write(fd.get(), "abc", 3), ssize_t(3));
    QVERIFY(fd.close());
    const QStringList names = QDir(dir.path()).entryList(QDir::Files);
    QCOMPARE(names.size(), 1);
    QFile file(QDir(dir.path()).filePath(names.first()));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    QCOMPARE(file.readAll(), QByteArray("abc"));
}

QTEST_MAIN(TestFileNameCodec)
#include "test_file_name_codec.moc"
