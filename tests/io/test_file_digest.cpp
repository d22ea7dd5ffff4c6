#include "io/file_digest.h"
#include "io/user_name.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// A file's digest is of the bytes it holds, and unknown for anything that is not a regular file
// read through; the user name is the account's.
class TestFileDigest : public QObject
{
    Q_OBJECT

private slots:
    void digests_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addRow("empty") << QByteArray();
        QTest::addRow("small") << QByteArray("essay");
        // Past one read's 64 KiB, with a byte at either end that a read dropping it would miss.
        QTest::addRow("several reads") << (QByteArray(1, 'a') + QByteArray(200000, 'x') + QByteArray(1, 'z'));
    }
    void digests()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("S1.docx"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const FileDigest digest = digest_file(path);
        QVERIFY(digest.known());
        QCOMPARE(digest.size, qint64(content.size()));
        QCOMPARE(digest.sha256, QCryptographicHash::hash(content, QCryptographicHash::Sha256));
        QCOMPARE(digest.hex(), QString::fromLatin1(digest.sha256.toHex()));
        QCOMPARE(FileDigest::from_hex(digest.hex(), digest.size), digest);
        QCOMPARE(FileDigest::from_hex(digest.hex().toUpper(), digest.size), digest);

        // One byte more is another file.
        QVERIFY(file.open(QIODevice::Append));
        file.write("!");
        file.close();
        QVERIFY(digest_file(path) != digest);
    }

    void unknown_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addRow("missing") << "missing";
        QTest::addRow("folder") << "folder";
        QTest::addRow("named pipe") << "fifo";
        QTest::addRow("device") << "device";
    }
    // Never blocks on a pipe, never reads a device for ever; an unknown digest equals nothing.
    void unknown()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("S1.docx"));
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(path));
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("device"))
            path = QStringLiteral("/dev/zero");
        const FileDigest digest = digest_file(path);
        QVERIFY(!digest.known());
        QCOMPARE(digest.hex(), QString());
        QVERIFY(digest != digest);
    }

    void from_hex_refuses_what_is_no_digest_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<qint64>("size");
        const QString good(64, QLatin1Char('a'));
        QTest::addRow("short") << good.left(62) << qint64(1);
        QTest::addRow("not hexadecimal") << QString(good).replace(10, 1, QLatin1Char('g')) << qint64(1);
        QTest::addRow("blank inside") << QString(good).replace(10, 2, QStringLiteral(" a")) << qint64(1);
        QTest::addRow("no size") << good << qint64(-1);
    }
    void from_hex_refuses_what_is_no_digest()
    {
        QFETCH(QString, hex);
        QFETCH(qint64, size);
        QVERIFY(!FileDigest::from_hex(hex, size).known());
    }

    void user_name_is_the_accounts()
    {
        QProcess id;
        id.start(QStringLiteral("id"), {QStringLiteral("-un")});
        QVERIFY(id.waitForFinished(30000));
        QCOMPARE(system_user_name(), QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed());
    }
};

QTEST_GUILESS_MAIN(TestFileDigest)
#include "test_file_digest.moc"
