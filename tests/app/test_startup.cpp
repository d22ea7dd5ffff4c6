#include "batch/extraction_folders.h"
#include "paths/path_manager.h"
#include "storage/database_manager.h"
#include "support/stdout_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

// Runs without an application object, as start-up does before it creates one.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void data_folder_created_under_xdg_data_home();
    void data_folder_failure_falls_back_to_working_dir();
    void database_path_is_in_data_folder();
    void init_db_logs_and_creates_table();
    void program_starts_with_fusion_and_its_data_folder();
    void program_exits_when_the_self_check_fails();
    void program_removes_what_a_killed_session_left();
    void program_refuses_a_broken_pdf_reader_data();
    void program_refuses_a_broken_pdf_reader();

private:
    QTemporaryDir home_;
};

void TestStartup::data_folder_created_under_xdg_data_home()
{
    const QString base = home_.filePath(QStringLiteral("nested/share"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(base));
    const QString path = PathManager::get_app_data_path();
    QCOMPARE(path, base + QStringLiteral("/BrinmoorUniversity"));
    QVERIFY(QFileInfo(path).isDir());
}

void TestStartup::data_folder_failure_falls_back_to_working_dir()
{
    // A file where a folder should be: the folder cannot be created.
    const QString blocker = home_.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker));

    StdoutCapture capture;
    const QString path = PathManager::get_app_data_path();
    const QString log = capture.text();
    QCOMPARE(path, QStringLiteral("."));
    QVERIFY2(log.startsWith(QLatin1String("Error creating data directory: ")), qPrintable(log));
    QVERIFY2(log.contains(QLatin1String("BrinmoorUniversity")), qPrintable(log));
    QCOMPARE(log.count(QLatin1Char('\n')), 1);
}

void TestStartup::database_path_is_in_data_folder()
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(home_.filePath(QStringLiteral("db"))));
    QCOMPARE(DatabaseManager::resolve_db_path(),
             home_.filePath(QStringLiteral("db/BrinmoorUniversity/brinmoor_grading.db")));
    QCOMPARE(DatabaseManager::DB_PATH, home_.filePath(QStringLiteral("db/BrinmoorUniversity/brinmoor_grading.db")));
}

void TestStartup::init_db_logs_and_creates_table()
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(home_.filePath(QStringLiteral("first"))));
    DatabaseManager::resolve_db_path();
    QVERIFY(!QFile::exists(DatabaseManager::DB_PATH));
    StdoutCapture capture;
    DatabaseManager::init_db();
    QCOMPARE(capture.text(), QStringLiteral("Database initialized at: %1\n").arg(DatabaseManager::DB_PATH));
    QVERIFY(QFile::exists(DatabaseManager::DB_PATH));
    QVERIFY(DatabaseManager::get_all_courses().isEmpty());
}

namespace {

struct Started {
    int exit_code = -1;
    QString out;
    QString err;
};

// The real window program (or a copy of it at `program`), offscreen, with `variables` added to its
// environment.
Started start_program(const QString& data_home, const QStringList& variables,
                      const QString& program = QStringLiteral(BRINMOOR_GRADING_EXE))
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data_home);
    for (const QString& variable : variables)
        environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(environment);
    process.start(program, QStringList());
    Started started;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return started;
    started.exit_code = process.exitCode();
    started.out = QString::fromUtf8(process.readAllStandardOutput());
    started.err = QString::fromUtf8(process.readAllStandardError());
    return started;
}

}  // namespace

// The data folder is resolved before the application object exists: no program name is added to
// the location. The style is Fusion.
void TestStartup::program_starts_with_fusion_and_its_data_folder()
{
    const QString base = home_.filePath(QStringLiteral("program"));
    const Started started = start_program(base, {QStringLiteral("BRINMOOR_STARTUP_REPORT=1")});
    QCOMPARE(started.exit_code, 0);
    QCOMPARE(started.out, QStringLiteral("style: fusion\ndatabase: ") + base +
                              QStringLiteral("/BrinmoorUniversity/brinmoor_grading.db\n"));
    QVERIFY(QFileInfo(base + QStringLiteral("/BrinmoorUniversity")).isDir());
}

// The zips' files of a session that was killed go at the next start; those of a running one stay.
void TestStartup::program_removes_what_a_killed_session_left()
{
    const QTemporaryDir temp;
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const QString root = extraction_root();
    qunsetenv("TMPDIR");
    QString error;
    const std::optional<ExtractionRun> running = ExtractionRun::create(root, error);
    QVERIFY2(running, qPrintable(error));
    const QString left = root + QStringLiteral("/run-999999999-x");  // no process has that pid
    QVERIFY(QDir().mkpath(left + QStringLiteral("/brinmoor-submissions-1")));
    QFile file(left + QStringLiteral("/brinmoor-submissions-1/1.docx"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    const Started started =
        start_program(home_.filePath(QStringLiteral("cleaning")),
                      {QStringLiteral("BRINMOOR_STARTUP_REPORT=1"), QStringLiteral("TMPDIR=") + temp.path()});
    QCOMPARE(started.exit_code, 0);
    QVERIFY(!QFileInfo::exists(left));
    QVERIFY(QFileInfo(running->path()).isDir());
}

void TestStartup::program_exits_when_the_self_check_fails()
{
    const Started started = start_program(home_.filePath(QStringLiteral("failing")),
                                          {QStringLiteral("BRINMOOR_SELF_CHECK_FAIL=poppler cannot load a PDF"),
                                           QStringLiteral("BRINMOOR_STARTUP_REPORT=1")});
    QCOMPARE(started.exit_code, 1);
    QCOMPARE(started.out, QStringLiteral("Missing dependencies needed for offline grading and PDF generation.\n"
                                         "Error: poppler cannot load a PDF\n"
                                         "Install them with: apt-get install libzip4 libxml2 libpoppler-qt5-1 "
                                         "libhpdf-2.3.0\n"));
}

// A copy of the program in a folder of its own, beside no PDF reader or a broken one: start-up
// stops, names the part and the package to reinstall.
void TestStartup::program_refuses_a_broken_pdf_reader_data()
{
    QTest::addColumn<QByteArray>("reader");  // the file beside the program, none when empty
    QTest::addColumn<QString>("problem");    // "{folder}" stands for the folder of the copy
    QTest::addRow("missing") << QByteArray() << "the PDF reader brinmoor-pdf-text is missing";
    QTest::addRow("not the reader") << QByteArray("#!/bin/sh\necho 'this is not a PDF reader'\n")
                                    << "the PDF reader {folder}/brinmoor-pdf-text is not the one this program needs: "
                                       "it does not answer as the reader does";
    QTest::addRow("stops at once") << QByteArray("#!/bin/sh\nexit 3\n")
                                   << "the PDF reader {folder}/brinmoor-pdf-text stopped before it was ready (exit "
                                      "status 3)";
}

void TestStartup::program_refuses_a_broken_pdf_reader()
{
    QFETCH(QByteArray, reader);
    QFETCH(QString, problem);
    const QTemporaryDir folder;
    const QString canonical = QFileInfo(folder.path()).canonicalFilePath();
    const QString copy = folder.filePath(QStringLiteral("brinmoor-grading"));
    QVERIFY(QFile::copy(QStringLiteral(BRINMOOR_GRADING_EXE), copy));
    if (reader.isEmpty()) {
        // The program would find a reader installed on this machine.
        for (const QString& installed :
             {QStringLiteral(BRINMOOR_PDF_HELPER_DIR), canonical + QStringLiteral("/../libexec/brinmoor-grading")}) {
            if (QFileInfo(installed + QStringLiteral("/brinmoor-pdf-text")).isExecutable())
                QSKIP("the PDF reader is installed on this machine");
        }
    } else {
        QFile file(folder.filePath(QStringLiteral("brinmoor-pdf-text")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(reader), qint64(reader.size()));
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    const Started started =
        start_program(home_.filePath(QStringLiteral("reader")), {QStringLiteral("BRINMOOR_STARTUP_REPORT=1")}, copy);
    QCOMPARE(started.exit_code, 1);
    QCOMPARE(started.out, QStringLiteral("The program is not installed completely.\nError: ") +
                              QString(problem).replace(QLatin1String("{folder}"), canonical) +
                              QStringLiteral("\nReinstall it with: apt-get install --reinstall brinmoor-grading\n"));
}

QTEST_APPLESS_MAIN(TestStartup)
#include "test_startup.moc"
