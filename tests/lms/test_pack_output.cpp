#include "lms/lms_error.h"
#include "lms/pack_output.h"
#include "zip_fixture.h"

#include <QtTest>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>

namespace {

const QString SHEET = QStringLiteral("moodle-grades.csv");
const QString ZIP = QStringLiteral("feedback-files.zip");
const QString LIST = QStringLiteral("not-marked.txt");
const QStringList NAMES{SHEET, ZIP, LIST};

// The renames of a commit, counted; the one numbered `fail_at` fails as a full or broken disk would.
// Without `exchange`, the file system knows only the plain rename, as some do.
struct RenameScript {
    bool exchange = true;
    int fail_at = 0;
    int calls = 0;
};
RenameScript script;

int scripted_rename(const char* from, const char* to, unsigned int flags)
{
    if (!script.exchange && flags != 0) {
        errno = EINVAL;
        return -1;
    }
    if (++script.calls == script.fail_at) {
        errno = EIO;
        return -1;
    }
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Every entry of the folder, the hidden ones included, with its content.
QMap<QString, QByteArray> contents(const QString& folder)
{
    QMap<QString, QByteArray> out;
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        out.insert(name, read(QDir(folder).filePath(name)));
    return out;
}

}  // namespace

// Putting a return pack in place: all of it or, whatever fails, the folder as it was.
class TestPackOutput : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { PackOutput::set_rename_call(nullptr); }
    void commit_data();
    void commit();
    void leftovers_are_removed();
    void folder_in_the_way();
};

void TestPackOutput::commit_data()
{
    QTest::addColumn<bool>("exchange");
    QTest::addColumn<bool>("previous");  // a previous pack of all three files in the folder
    QTest::addColumn<int>("fail_at");    // 0: nothing fails
    // With exchange: the sheet and the zip are swapped with the previous ones (1, 2), the previous
    // list moved aside (3). Without: each previous file is moved aside before the new one is
    // placed (1 to 4), then the list (5). Into an empty folder: two placements.
    for (const bool exchange : {true, false}) {
        const char* how = exchange ? "swapping" : "moving aside";
        const int renames = exchange ? 3 : 5;
        for (int fail_at = 0; fail_at <= renames; ++fail_at)
            QTest::addRow("%s, previous pack, rename %d fails", how, fail_at) << exchange << true << fail_at;
        for (int fail_at = 0; fail_at <= 2; ++fail_at)
            QTest::addRow("%s, empty folder, rename %d fails", how, fail_at) << exchange << false << fail_at;
    }
}

void TestPackOutput::commit()
{
    QFETCH(bool, exchange);
    QFETCH(bool, previous);
    QFETCH(int, fail_at);
    const QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("pack"));
    QVERIFY(QDir().mkpath(folder));
    const QString receipt = dir.filePath(QStringLiteral("r.pdf"));
    QVERIFY(write(receipt, "%PDF new"));
    if (previous) {
        QVERIFY(write(QDir(folder).filePath(SHEET), "old sheet"));
        QVERIFY(write(QDir(folder).filePath(ZIP), "old zip"));
        QVERIFY(write(QDir(folder).filePath(LIST), "old list"));
    }
    const QMap<QString, QByteArray> before = contents(folder);

    script = {exchange, fail_at, 0};
    PackOutput::set_rename_call(&scripted_rename);
    QString error;
    QStringList written;
    {
        PackOutput output(folder, NAMES);
        output.add_file(SHEET, "new sheet");
        output.add_zip(ZIP, {{QStringLiteral("Anna_1_assignsubmission_file_r.pdf"), receipt}});
        try {
            written = output.commit();
        } catch (const LmsError& e) {
            error = e.text;
        }
    }
    QVERIFY2(script.calls >= fail_at, "the failing rename is never reached");
    if (fail_at > 0) {
        QVERIFY2(error.startsWith(QStringLiteral("Cannot put ")), qPrintable(error));
        QVERIFY2(error.endsWith(QStringLiteral(" in place (Input/output error); the folder is as it was")),
                 qPrintable(error));
        QCOMPARE(contents(folder), before);  // the previous pack whole, no staging file left
        return;
    }
    QCOMPARE(error, QString());
    QCOMPARE(written, (QStringList{QDir(folder).filePath(SHEET), QDir(folder).filePath(ZIP)}));
    // The previous list is gone with the rest of that pack: it would name students of another run.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             (QStringList{ZIP, SHEET}));
    QCOMPARE(read(QDir(folder).filePath(SHEET)), QByteArray("new sheet"));
    QCOMPARE(read_zip(QDir(folder).filePath(ZIP)).contents, QVector<QByteArray>{"%PDF new"});
    QCOMPARE(QFileInfo(QDir(folder).filePath(SHEET)).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
}

// What a pack that stopped half-way left (its staging files, libzip's beside them) goes with the
// next pack into that folder; nothing else does.
void TestPackOutput::leftovers_are_removed()
{
    const QTemporaryDir dir;
    const QStringList left{QStringLiteral(".moodle-grades.csv.Ab12Cd"), QStringLiteral(".feedback-files.zip.Xy34Zw"),
                           QStringLiteral(".feedback-files.zip.Xy34Zw.q9r8s7"),
                           QStringLiteral(".not-marked.txt.ZZ99zz")};
    const QStringList kept{QStringLiteral(".moodle-grades.csv.Ab12Cd.old"),
                           QStringLiteral(".other.csv.Ab12Cd"),
                           QStringLiteral("moodle-grades.csv.Ab12Cd"),
                           QStringLiteral(".moodle-grades.csv.Ab12"),
                           QStringLiteral("moodle-grades.csv"),
                           QStringLiteral(".canvas-grades.csv.Ab12Cd")};
    for (const QString& name : left + kept)
        QVERIFY(write(dir.filePath(name), "x"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral(".moodle-grades.csv.Dir123")));
    const PackOutput output(dir.path(), NAMES);
    QStringList expected = kept;
    expected.append(QStringLiteral(".moodle-grades.csv.Dir123"));
    expected.sort();
    QStringList found = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    found.sort();
    QCOMPARE(found, expected);
}

// A folder where a pack file goes is never swapped away or replaced.
void TestPackOutput::folder_in_the_way()
{
    const QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(ZIP + QStringLiteral("/inside")));
    QVERIFY(write(dir.filePath(SHEET), "old sheet"));
    const QMap<QString, QByteArray> before = contents(dir.path());
    {
        PackOutput output(dir.path(), NAMES);
        output.add_file(SHEET, "new sheet");
        output.add_file(ZIP, "new zip");
        try {
            output.commit();
            QFAIL("committed");
        } catch (const LmsError& e) {
            QCOMPARE(e.text, QStringLiteral("Cannot put ") + QDir(dir.path()).filePath(ZIP) +
                                 QStringLiteral(" in place: it is a folder"));
        }
    }
    QCOMPARE(contents(dir.path()), before);
    QVERIFY(QFileInfo(QDir(dir.path()).filePath(ZIP + QStringLiteral("/inside"))).isDir());
}

QTEST_GUILESS_MAIN(TestPackOutput)
#include "test_pack_output.moc"
