#include "paths/path_manager.h"
#include "storage/database_manager.h"
#include "support/stdout_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

QTEST_APPLESS_MAIN(TestStartup)
#include "test_startup.moc"
