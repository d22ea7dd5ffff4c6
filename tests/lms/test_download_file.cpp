#include "lms/download_file.h"
#include "lms/lms_error.h"
#include "lms/moodle_pack.h"
#include "packed.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes the file in a folder and returns its path. A struct, so that Qt's name for the type is a
// plain one (a std::function's would not be normalised).
struct Maker {
    std::function<QString(const QString&)> make;
    QString operator()(const QString& dir) const { return make(dir); }
};

QString quoted(const QString& s)
{
    return QStringLiteral("\u201C") + s + QStringLiteral("\u201D");
}

}  // namespace

Q_DECLARE_METATYPE(Maker)

// A worksheet or gradebook is read only when it is a regular file within the cap: never a pipe
// (which would block the program), a device, a folder or a file of gigabytes.
class TestDownloadFile : public QObject
{
    Q_OBJECT
private slots:
    void refused_data();
    void refused();
    void read_whole();
    void download_where_the_pack_goes();
};

void TestDownloadFile::refused_data()
{
    QTest::addColumn<Maker>("make");
    QTest::addColumn<QString>("why");  // after "The worksheet “{path}”"
    QTest::addRow("missing") << Maker{[](const QString& dir) { return dir + QStringLiteral("/Grades.csv"); }}
                             << " does not exist.";
    QTest::addRow("folder") << Maker{[](const QString& dir) {
        QDir(dir).mkdir(QStringLiteral("Grades.csv"));
        return dir + QStringLiteral("/Grades.csv");
    }} << " is a folder, not a file.";
    QTest::addRow("pipe") << Maker{[](const QString& dir) {
        const QString path = dir + QStringLiteral("/Grades.csv");
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
    }} << " is not a regular file (a pipe, a device or a socket).";
    QTest::addRow("device") << Maker{[](const QString&) { return QStringLiteral("/dev/zero"); }}
                            << " is not a regular file (a pipe, a device or a socket).";
    QTest::addRow("2 GB") << Maker{[](const QString& dir) {
        const QString path = dir + QStringLiteral("/Grades.csv");
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(qint64(2) * 1000 * 1000 * 1000) ? path : QString();
    }} << " is 1.9 GiB; a worksheet is never near that big (at most 64 MiB is read).";
    QTest::addRow("just over the cap") << Maker{[](const QString& dir) {
        const QString path = dir + QStringLiteral("/Grades.csv");
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(DOWNLOAD_FILE_CAP + 1) ? path : QString();
    }} << " is 64.0 MiB; a worksheet is never near that big (at most 64 MiB is read).";
}

// Refused with the same reason whether only looked at (the dialog) or read (the pack), at once, and
// with nothing written.
void TestDownloadFile::refused()
{
    QFETCH(Maker, make);
    QFETCH(QString, why);
    const QTemporaryDir dir;
    const QString path = make(dir.path());
    QVERIFY(!path.isEmpty());
    const QString expected = QStringLiteral("The worksheet ") + quoted(path) + why;
    QCOMPARE(download_file_problem(path, QStringLiteral("worksheet")), expected);
    try {
        read_download_file(path, QStringLiteral("worksheet"));
        QFAIL("read");
    } catch (const LmsError& e) {
        QCOMPARE(e.text, expected);
    }

    Packed anna;
    anna.origin = *parse_moodle_entry(QStringLiteral("Anna_1234567_assignsubmission_file/essay.docx"));
    anna.result.grade = 70;
    anna.receipt_path = dir.filePath(QStringLiteral("r.pdf"));
    QFile receipt(anna.receipt_path);
    QVERIFY(receipt.open(QIODevice::WriteOnly));
    receipt.close();
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    moodle::PackOptions options;
    options.worksheet_path = path;
    try {
        write_pack_of<moodle::PackFormat>({anna}, options, out);
        QFAIL("written");
    } catch (const LmsError& e) {
        QCOMPARE(e.text, expected);
    }
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void TestDownloadFile::read_whole()
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Grades.csv"));
    QByteArray bytes;
    for (int i = 0; i < 100000; ++i)
        bytes += "\"Participant " + QByteArray::number(i) + "\",,100.00,-\n";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();
    QCOMPARE(download_file_problem(path, QStringLiteral("worksheet")), QString());
    QCOMPARE(read_download_file(path, QStringLiteral("worksheet")), bytes);
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    if (::geteuid() != 0)
        QVERIFY_EXCEPTION_THROWN(read_download_file(path, QStringLiteral("worksheet")), LmsError);
}

// The worksheet named as the pack's own: refused, and left as it was.
void TestDownloadFile::download_where_the_pack_goes()
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(moodle::WORKSHEET_FILE);
    const QByteArray sheet = "Identifier,Grade,\"Last modified (grade)\"\n\"Participant 1234567\",,-\n";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(sheet);
    file.close();
    Packed anna;
    anna.origin = *parse_moodle_entry(QStringLiteral("Anna_1234567_assignsubmission_file/essay.docx"));
    anna.result.grade = 70;
    moodle::PackOptions options;
    options.worksheet_path = path;
    try {
        write_pack_of<moodle::PackFormat>({anna}, options, dir.path());
        QFAIL("written");
    } catch (const LmsError& e) {
        QCOMPARE(e.text, QStringLiteral("The filled worksheet would replace the one downloaded from Moodle, ") + path +
                             QStringLiteral(": choose another folder"));
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), sheet);
}

QTEST_GUILESS_MAIN(TestDownloadFile)
#include "test_download_file.moc"
