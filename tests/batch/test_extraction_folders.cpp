#include "batch/extraction_folders.h"
#include "batch/intake.h"
#include "lms/zip_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <memory>

namespace {

int mode_of(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// A child that has extracted the zip and waits; its folder once it says so.
struct Child {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QString folder;
};

}  // namespace

// Extracted submissions live in one private folder per intake, go with it, and whatever a killed
// process leaves is removed at the next start, never what a running one holds.
class TestExtractionFolders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void run_folder_is_private_and_goes_with_the_intake();
    void killed_process_folder_removed_at_next_start();
    void signal_removes_the_folder_data();
    void signal_removes_the_folder();
    void abandoned_folders_data();
    void abandoned_folders();
    void roots_data();
    void roots();

private:
    void start_child(Child& child, const QStringList& extra = QStringList());

    QTemporaryDir dir_;
    QString zip_;
    std::unique_ptr<QTemporaryDir> parent_;
    QString root_;
};

void TestExtractionFolders::initTestCase()
{
    QVERIFY(dir_.isValid());
    zip_ = dir_.filePath(QStringLiteral("class.zip"));
    QVERIFY(ZipFixture()
                .add(QStringLiteral("S1.docx"), "one")
                .add(QStringLiteral("S2.pdf"), "two")
                .add(QStringLiteral("notes.txt"), "n")
                .write(zip_));
}

void TestExtractionFolders::init()
{
    parent_ = std::make_unique<QTemporaryDir>();
    QVERIFY(parent_->isValid());
    root_ = parent_->filePath(QStringLiteral("brinmoor-grading"));
}

// Starts the child and waits for it to say where it extracted the zip.
void TestExtractionFolders::start_child(Child& child, const QStringList& extra)
{
    child.process->start(QStringLiteral(BRINMOOR_EXTRACTION_CHILD), QStringList{root_, zip_} + extra);
    QVERIFY(child.process->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(child.process->canReadLine() || child.process->state() == QProcess::NotRunning, 30000);
    const QString line = QString::fromUtf8(child.process->readLine()).trimmed();
    QVERIFY2(line.startsWith(QLatin1String("extracted ")), child.process->readAllStandardError().constData());
    child.folder = line.mid(10);
}

void TestExtractionFolders::run_folder_is_private_and_goes_with_the_intake()
{
    QString first;
    QString extracted;
    {
        SubmissionIntake intake(root_);
        QCOMPARE(intake.extraction_folder(), QString());
        QVERIFY(!QFileInfo::exists(root_));  // nothing made before a zip needs it
        const IntakeResult taken = intake.expand_inputs(zip_);
        QCOMPARE(int(taken.problem), int(IntakeResult::Problem::None));
        QCOMPARE(taken.inputs.size(), 2);
        first = intake.extraction_folder();
        QCOMPARE(QFileInfo(first).absolutePath(), root_);
        QVERIFY2(QFileInfo(first).fileName().startsWith(QStringLiteral("run-") + QString::number(::getpid()) +
                                                        QLatin1Char('-')),
                 qPrintable(first));
        QCOMPARE(mode_of(root_), 0700);
        QCOMPARE(mode_of(first), 0700);
        extracted = taken.inputs.at(0).path;
        QVERIFY2(extracted.startsWith(first + QLatin1Char('/')), qPrintable(extracted));
        QVERIFY(QFile::exists(extracted));

        // A new list: the files go, and the same zip is taken again into a new folder.
        intake.clear();
        QVERIFY(intake.zips().empty());
        QVERIFY(!QFileInfo::exists(first));
        QCOMPARE(intake.extraction_folder(), QString());
        const IntakeResult again = intake.expand_inputs(zip_);
        QCOMPARE(int(again.problem), int(IntakeResult::Problem::None));
        QCOMPARE(again.inputs.size(), 2);
        QVERIFY(intake.extraction_folder() != first);
        extracted = intake.extraction_folder();
    }
    QVERIFY(!QFileInfo::exists(extracted));
    QCOMPARE(entries(root_), QStringList());
}

// A process killed after extracting leaves its folder; the next start removes
// it, and leaves those of processes still running, this one's included.
void TestExtractionFolders::killed_process_folder_removed_at_next_start()
{
    Child killed;
    start_child(killed);
    Child running;
    start_child(running);
    QVERIFY(!killed.folder.isEmpty());
    QVERIFY(!running.folder.isEmpty());
    QVERIFY(killed.folder != running.folder);
    QCOMPARE(entries(killed.folder).size(), 2);  // the lock and the zip's folder
    SubmissionIntake mine(root_);
    QCOMPARE(int(mine.expand_inputs(zip_).problem), int(IntakeResult::Problem::None));

    QCOMPARE(::kill(pid_t(killed.process->processId()), SIGKILL), 0);
    QVERIFY(killed.process->waitForFinished());
    QCOMPARE(killed.process->exitStatus(), QProcess::CrashExit);
    QVERIFY(QFileInfo::exists(killed.folder));  // nothing ran at its end

    QCOMPARE(remove_abandoned_extractions(root_), 1);
    QVERIFY(!QFileInfo::exists(killed.folder));
    QCOMPARE(entries(running.folder).size(), 2);
    QVERIFY(QFile::exists(mine.zips().at(0).submissions().at(0).path));

    // A normal end takes its own folder with it.
    running.process->closeWriteChannel();
    QVERIFY(running.process->waitForFinished());
    QCOMPARE(running.process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(running.process->exitCode(), 0);
    QVERIFY(!QFileInfo::exists(running.folder));
    QCOMPARE(remove_abandoned_extractions(root_), 0);
    QCOMPARE(entries(root_), QStringList{QFileInfo(mine.extraction_folder()).fileName()});
}

void TestExtractionFolders::signal_removes_the_folder_data()
{
    QTest::addColumn<int>("signal_number");
    QTest::addRow("Ctrl-C") << int(SIGINT);
    QTest::addRow("SIGTERM") << int(SIGTERM);
    QTest::addRow("terminal closed") << int(SIGHUP);
}

// Ended by the signal all the same, but without leaving its files.
void TestExtractionFolders::signal_removes_the_folder()
{
    QFETCH(int, signal_number);
    Child child;
    start_child(child, {QStringLiteral("--remove-on-signal")});
    QVERIFY(!child.folder.isEmpty());
    QVERIFY(QFileInfo::exists(child.folder));
    QCOMPARE(::kill(pid_t(child.process->processId()), signal_number), 0);
    QVERIFY(child.process->waitForFinished());
    QCOMPARE(child.process->exitStatus(), QProcess::CrashExit);
    QVERIFY(!QFileInfo::exists(child.folder));
}

void TestExtractionFolders::abandoned_folders_data()
{
    QTest::addColumn<QString>("name");  // "{pid}" is this process's
    QTest::addColumn<QString>("lock");  // none, free, held; "link": a link to a folder elsewhere
    QTest::addColumn<bool>("removed");
    const QString gone = QStringLiteral("run-999999999-");  // beyond any pid the system gives
    QTest::addRow("lock free, no such process") << gone + QStringLiteral("a") << "free" << true;
    // The lock decides: a pid can be given again to another process.
    QTest::addRow("lock free, pid of a running process") << QStringLiteral("run-{pid}-b") << "free" << true;
    QTest::addRow("lock held") << gone + QStringLiteral("c") << "held" << false;
    QTest::addRow("no lock, no such process") << gone + QStringLiteral("d") << "none" << true;
    QTest::addRow("no lock yet, process running") << QStringLiteral("run-{pid}-e") << "none" << false;
    QTest::addRow("not a run folder") << QStringLiteral("notes") << "free" << false;
    QTest::addRow("no pid in the name") << QStringLiteral("run-x-f") << "free" << false;
    QTest::addRow("a link named like a run folder") << gone + QStringLiteral("g") << "link" << false;
}

void TestExtractionFolders::abandoned_folders()
{
    QFETCH(QString, name);
    QFETCH(QString, lock);
    QFETCH(bool, removed);
    QVERIFY(QDir().mkpath(root_));
    QVERIFY(QFile::setPermissions(root_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString folder =
        QDir(root_).filePath(QString(name).replace(QLatin1String("{pid}"), QString::number(::getpid())));
    const QString elsewhere = parent_->filePath(QStringLiteral("elsewhere"));
    const QString kept = elsewhere + QStringLiteral("/essay.docx");
    if (lock == QLatin1String("link")) {
        QVERIFY(QDir().mkpath(elsewhere));
        QFile file(kept);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(elsewhere, folder));
    } else {
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/1.docx"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    FileDescriptor held;
    if (lock == QLatin1String("free") || lock == QLatin1String("held")) {
        held = FileDescriptor(::open(QFile::encodeName(folder + QStringLiteral("/lock")).constData(),
                                     O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        QVERIFY(held);
        if (lock == QLatin1String("held"))
            QCOMPARE(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
        else
            held.close();
    }
    QCOMPARE(remove_abandoned_extractions(root_), removed ? 1 : 0);
    QCOMPARE(QFileInfo::exists(folder) || QFileInfo(folder).isSymLink(), !removed);
    if (lock == QLatin1String("link"))
        QVERIFY(QFile::exists(kept));
}

void TestExtractionFolders::roots_data()
{
    QTest::addColumn<QString>("root");   // missing, open (ours, 0755), file, link, theirs
    QTest::addColumn<QString>("error");  // empty: taken
    QTest::addRow("missing") << "missing" << QString();
    QTest::addRow("ours, open to others") << "open" << QString();
    QTest::addRow("a file") << "file"
                            << "(it is not a folder)";
    QTest::addRow("a link to a folder") << "link"
                                        << "(it is a link, not a folder)";
    QTest::addRow("another user's") << "theirs"
                                    << "(it belongs to another user)";
}

// A root that is not a private folder of ours is never extracted into; the zip says why.
void TestExtractionFolders::roots()
{
    QFETCH(QString, root);
    QFETCH(QString, error);
    const QString target = parent_->filePath(QStringLiteral("target"));
    if (root == QLatin1String("open")) {
        QVERIFY(QDir().mkpath(root_));
        QVERIFY(QFile::setPermissions(root_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                 QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                 QFileDevice::ReadOther | QFileDevice::ExeOther));
    } else if (root == QLatin1String("file")) {
        QFile file(root_);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (root == QLatin1String("link")) {
        QVERIFY(QDir().mkpath(target));
        QVERIFY(QFile::link(target, root_));
    } else if (root == QLatin1String("theirs")) {
        QVERIFY(QDir().mkpath(root_));
        if (::chown(QFile::encodeName(root_).constData(), 65534, 65534) != 0)
            QSKIP("only the superuser can give a folder to another user");
    }
    SubmissionIntake intake(root_);
    const IntakeResult taken = intake.expand_inputs(zip_);
    if (error.isEmpty()) {
        QCOMPARE(int(taken.problem), int(IntakeResult::Problem::None));
        QCOMPARE(mode_of(root_), 0700);
        return;
    }
    QCOMPARE(int(taken.problem), int(IntakeResult::Problem::Unreadable));
    QCOMPARE(taken.error,
             QStringLiteral("Cannot make a folder for the submissions in ") + root_ + QLatin1Char(' ') + error);
    QVERIFY(taken.inputs.isEmpty());
    if (root == QLatin1String("link"))
        QCOMPARE(entries(target), QStringList());
}

QTEST_GUILESS_MAIN(TestExtractionFolders)
#include "test_extraction_folders.moc"
