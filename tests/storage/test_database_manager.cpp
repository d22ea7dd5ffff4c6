#include "paths/path_manager.h"
#include "storage/database_manager.h"
#include "support/breakdown_entries.h"
#include "support/raw_database.h"
#include "support/stdout_capture.h"
#include "support/temp_database.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

using Row = QVariantList;

int record_count(const QString& path)
{
    return raw_query(path, QStringLiteral("SELECT count(*) FROM results")).at(0).at(0).toInt();
}

const Breakdown SAMPLE{
    entry(QStringLiteral("Font Size"), QStringLiteral("0/15"), QStringLiteral("Lost 15 pts: Incorrect size detected.")),
    entry(QStringLiteral("Spacing"), QStringLiteral("10/10"), QStringLiteral("Correct (1.5 lines)"))};

}  // namespace

class TestDatabaseManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void first_start_creates_folder_table_and_logs();
    void second_start_keeps_records();
    void data_folder_failure_falls_back();
    void resave_updates_and_keeps_key();
    void saved_fields_exact();
    void records_per_course_and_student_data();
    void records_per_course_and_student();
    void courses_in_binary_order();
    void students_of_one_course_in_binary_order();
    void texts_are_bound_not_spliced_data();
    void texts_are_bound_not_spliced();
    void read_only_database_fails_and_keeps_records();
    void unusable_file_fails_data();
    void unusable_file_fails();
    void concurrent_writers_lose_nothing_data();
    void concurrent_writers_lose_nothing();
    void strict_data_folder_refuses();
    void check_writable_data();
    void check_writable();
    void locked_save_gives_up_with_its_reason();

private:
    QByteArray saved_xdg_;
    QString saved_db_path_;
};

void TestDatabaseManager::init()
{
    saved_xdg_ = qgetenv("XDG_DATA_HOME");
    saved_db_path_ = DatabaseManager::DB_PATH;
}

void TestDatabaseManager::cleanup()
{
    qputenv("XDG_DATA_HOME", saved_xdg_);
    DatabaseManager::DB_PATH = saved_db_path_;
}

void TestDatabaseManager::first_start_creates_folder_table_and_logs()
{
    QTemporaryDir home;
    // Missing parents are created too.
    const QString xdg = home.filePath(QStringLiteral("fresh/share"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(xdg));

    const QString path = DatabaseManager::resolve_db_path();
    QVERIFY2(path.startsWith(xdg + QLatin1Char('/')), qPrintable(path));
    QVERIFY2(path.endsWith(QLatin1String("/BrinmoorUniversity/brinmoor_grading.db")), qPrintable(path));
    QCOMPARE(DatabaseManager::DB_PATH, path);
    QVERIFY(QFileInfo(QFileInfo(path).path()).isDir());
    QVERIFY(!QFile::exists(path));

    StdoutCapture out;
    DatabaseManager::init_db();
    QCOMPARE(out.text(), QStringLiteral("Database initialized at: %1\n").arg(path));

    QVERIFY(QFile::exists(path));
    const QVector<Row> columns = raw_query(path, QStringLiteral("PRAGMA table_info(results)"));
    // name, type, NOT NULL, primary key
    const QVector<QStringList> expected{
        {QStringLiteral("id"), QStringLiteral("INTEGER"), QStringLiteral("0"), QStringLiteral("1")},
        {QStringLiteral("course_code"), QStringLiteral("TEXT"), QStringLiteral("1"), QStringLiteral("0")},
        {QStringLiteral("student_identifier"), QStringLiteral("TEXT"), QStringLiteral("1"), QStringLiteral("0")},
        {QStringLiteral("grade"), QStringLiteral("INTEGER"), QStringLiteral("1"), QStringLiteral("0")},
        {QStringLiteral("feedback"), QStringLiteral("TEXT"), QStringLiteral("0"), QStringLiteral("0")},
        {QStringLiteral("breakdown_json"), QStringLiteral("TEXT"), QStringLiteral("0"), QStringLiteral("0")},
        {QStringLiteral("date_graded"), QStringLiteral("TEXT"), QStringLiteral("0"), QStringLiteral("0")},
    };
    QVector<QStringList> actual;
    for (const Row& c : columns)
        actual.append({c.at(1).toString(), c.at(2).toString(), c.at(3).toString(), c.at(5).toString()});
    QCOMPARE(actual, expected);
    const QString sql =
        raw_query(path, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'results'")).at(0).at(0).toString();
    QVERIFY2(sql.contains(QLatin1String("AUTOINCREMENT")), qPrintable(sql));
    QCOMPARE(raw_query(path, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index'")).at(0).at(0),
             QVariant(0));
    QCOMPARE(record_count(path), 0);
    QCOMPARE(DatabaseManager::get_all_courses(), QStringList());
}

void TestDatabaseManager::second_start_keeps_records()
{
    TempDatabase db;
    DatabaseManager::save_result(QStringLiteral("CS11"), QStringLiteral("s1"), 70, QStringLiteral("ok"), SAMPLE);
    DatabaseManager::init_db();
    QCOMPARE(record_count(db.path()), 1);
    QCOMPARE(DatabaseManager::get_all_courses(), QStringList{QStringLiteral("CS11")});
}

void TestDatabaseManager::data_folder_failure_falls_back()
{
    // A plain file where the data location should be: the folder cannot be made, not even by root.
    QTemporaryFile blocker;
    QVERIFY(blocker.open());
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker.fileName()));

    StdoutCapture out;
    const QString folder = PathManager::get_app_data_path();
    const QString log = out.text();
    QCOMPARE(folder, QStringLiteral("."));
    QVERIFY2(log.startsWith(QLatin1String("Error creating data directory: ")), qPrintable(log));
    QVERIFY2(log.endsWith(QLatin1Char('\n')) && log.count(QLatin1Char('\n')) == 1, qPrintable(log));
    QCOMPARE(DatabaseManager::resolve_db_path(), QStringLiteral("./brinmoor_grading.db"));
}

void TestDatabaseManager::resave_updates_and_keeps_key()
{
    TempDatabase db;
    DatabaseManager::save_result(QStringLiteral("CS11"), QStringLiteral("other"), 10, QString(), {});
    DatabaseManager::save_result(QStringLiteral("CS11"), QStringLiteral("s1"), 55, QStringLiteral("first"), SAMPLE);
    const QVector<Row> before =
        raw_query(db.path(), QStringLiteral("SELECT id FROM results WHERE student_identifier = 's1'"));
    QCOMPARE(before.size(), 1);

    const Breakdown second{
        entry(QStringLiteral("Content"), QStringLiteral("40/40"), QStringLiteral("Rubric match: 100%"))};
    DatabaseManager::save_result(QStringLiteral("CS11"), QStringLiteral("s1"), 92, QStringLiteral("second"), second);

    const QVector<Row> after =
        raw_query(db.path(), QStringLiteral("SELECT id, grade, feedback, breakdown_json FROM results "
                                            "WHERE student_identifier = 's1'"));
    QCOMPARE(after.size(), 1);
    QCOMPARE(after.at(0).at(0), before.at(0).at(0));
    QCOMPARE(after.at(0).at(1).toInt(), 92);
    QCOMPARE(after.at(0).at(2).toString(), QStringLiteral("second"));
    QCOMPARE(after.at(0).at(3).toString(), QStringLiteral("[[\"Content\", \"40/40\", \"Rubric match: 100%\"]]"));
    QCOMPARE(record_count(db.path()), 2);
}

void TestDatabaseManager::saved_fields_exact()
{
    TempDatabase db;
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    const Breakdown accented{
        entry(QStringLiteral("Content"), QStringLiteral("40/40"), QStringLiteral("Tr\u00e8s bien, caf\u00e9"))};
    DatabaseManager::save_result(QStringLiteral("CS11"), QStringLiteral("s1"), 88, QStringLiteral("Grading Complete."),
                                 accented);
    DatabaseManager::save_result(QStringLiteral("CS11"), QStringLiteral("s2"), 0, QStringLiteral("Error: x"), {});
    const QDateTime after = QDateTime::currentDateTime();

    const QVector<Row> rows =
        raw_query(db.path(), QStringLiteral("SELECT course_code, student_identifier, grade, feedback, breakdown_json, "
                                            "CAST(breakdown_json AS BLOB), date_graded FROM results ORDER BY id"));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).at(0).toString(), QStringLiteral("CS11"));
    QCOMPARE(rows.at(0).at(1).toString(), QStringLiteral("s1"));
    QCOMPARE(rows.at(0).at(2).toInt(), 88);
    QCOMPARE(rows.at(0).at(3).toString(), QStringLiteral("Grading Complete."));
    // The stored bytes themselves: é as the six ASCII characters \u00e9.
    QCOMPARE(rows.at(0).at(5).toByteArray(), QByteArray("[[\"Content\", \"40/40\", \"Tr\\u00e8s bien, caf\\u00e9\"]]"));
    QCOMPARE(rows.at(1).at(4).toString(), QStringLiteral("[]"));

    for (const Row& row : rows) {
        const QString date = row.at(6).toString();
        QVERIFY2(
            QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$")).match(date).hasMatch(),
            qPrintable(date));
        const QDateTime stamp = QDateTime::fromString(date, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY2(stamp >= before.addSecs(-1) && stamp <= after, qPrintable(date));
    }

    const QVector<StudentRecord> students = DatabaseManager::get_students_by_course(QStringLiteral("CS11"));
    QCOMPARE(students.size(), 2);
    QCOMPARE(students.at(0).student_identifier, QStringLiteral("s1"));
    QCOMPARE(students.at(0).grade, 88);
    QCOMPARE(students.at(0).date_graded, rows.at(0).at(6).toString());
}

void TestDatabaseManager::records_per_course_and_student_data()
{
    using Save = QPair<QString, QString>;  // course, student
    QTest::addColumn<QVector<Save>>("saves");
    QTest::addColumn<int>("records");

    QTest::addRow("same course and student twice")
        << QVector<Save>{{QStringLiteral("CS11"), QStringLiteral("s1")}, {QStringLiteral("CS11"), QStringLiteral("s1")}}
        << 1;
    QTest::addRow("same student in two courses")
        << QVector<Save>{{QStringLiteral("CS11"), QStringLiteral("s1")}, {QStringLiteral("MA20"), QStringLiteral("s1")}}
        << 2;
    QTest::addRow("course codes differ in case")
        << QVector<Save>{{QStringLiteral("CS11"), QStringLiteral("s1")}, {QStringLiteral("cs11"), QStringLiteral("s1")}}
        << 2;
    QTest::addRow("student identifiers differ in case")
        << QVector<Save>{{QStringLiteral("CS11"), QStringLiteral("S1")}, {QStringLiteral("CS11"), QStringLiteral("s1")}}
        << 2;
    QTest::addRow("trailing blank is another course") << QVector<Save>{{QStringLiteral("CS11"), QStringLiteral("s1")},
                                                                       {QStringLiteral("CS11 "), QStringLiteral("s1")}}
                                                      << 2;
    QTest::addRow("accented identifiers kept apart")
        << QVector<Save>{{QStringLiteral("CS11"), QStringLiteral("\u00e9l\u00e8ve")},
                         {QStringLiteral("CS11"), QStringLiteral("eleve")},
                         {QStringLiteral("CS11"), QStringLiteral("\u00e9l\u00e8ve")}}
        << 2;
}

void TestDatabaseManager::records_per_course_and_student()
{
    using Save = QPair<QString, QString>;
    QFETCH(QVector<Save>, saves);
    QFETCH(int, records);
    TempDatabase db;
    int grade = 0;
    for (const Save& save : saves)
        DatabaseManager::save_result(save.first, save.second, ++grade, QString(), {});
    QCOMPARE(record_count(db.path()), records);
    // Whatever was saved last for a pair is what the pair holds.
    for (const Save& save : saves) {
        const QVector<StudentRecord> students = DatabaseManager::get_students_by_course(save.first);
        int last = 0;
        for (int i = 0; i < saves.size(); ++i) {
            if (saves.at(i) == save)
                last = i + 1;
        }
        bool found = false;
        for (const StudentRecord& s : students) {
            if (s.student_identifier == save.second) {
                QVERIFY(!found);
                found = true;
                QCOMPARE(s.grade, last);
            }
        }
        QVERIFY(found);
    }
}

void TestDatabaseManager::courses_in_binary_order()
{
    TempDatabase db;
    QCOMPARE(DatabaseManager::get_all_courses(), QStringList());
    const QStringList saved{QStringLiteral("cs11"), QStringLiteral("CS11"), QStringLiteral("\u00e9CO1"),
                            QStringLiteral("a1"),   QStringLiteral("Z9"),   QStringLiteral("B2"),
                            QStringLiteral("CS11"), QStringLiteral("CS2")};
    int n = 0;
    for (const QString& course : saved)
        DatabaseManager::save_result(course, QStringLiteral("s%1").arg(n++), 50, QString(), {});
    const QStringList expected{QStringLiteral("B2"),       QStringLiteral("CS11"), QStringLiteral("CS2"),
                               QStringLiteral("Z9"),       QStringLiteral("a1"),   QStringLiteral("cs11"),
                               QStringLiteral("\u00e9CO1")};
    QCOMPARE(DatabaseManager::get_all_courses(), expected);
}

void TestDatabaseManager::students_of_one_course_in_binary_order()
{
    TempDatabase db;
    const QStringList students{QStringLiteral("s10"), QStringLiteral("S2"), QStringLiteral("s2"),
                               QStringLiteral("ABC123.final"), QStringLiteral("s1")};
    int grade = 60;
    for (const QString& s : students)
        DatabaseManager::save_result(QStringLiteral("CS11"), s, grade++, QString(), {});
    DatabaseManager::save_result(QStringLiteral("cs11"), QStringLiteral("A0"), 1, QString(), {});
    DatabaseManager::save_result(QStringLiteral("CS11 "), QStringLiteral("A1"), 1, QString(), {});

    const QVector<StudentRecord> records = DatabaseManager::get_students_by_course(QStringLiteral("CS11"));
    QStringList ids;
    QList<int> grades;
    for (const StudentRecord& r : records) {
        ids.append(r.student_identifier);
        grades.append(r.grade);
    }
    QCOMPARE(ids, (QStringList{QStringLiteral("ABC123.final"), QStringLiteral("S2"), QStringLiteral("s1"),
                               QStringLiteral("s10"), QStringLiteral("s2")}));
    QCOMPARE(grades, (QList<int>{63, 61, 64, 60, 62}));
    QCOMPARE(DatabaseManager::get_students_by_course(QStringLiteral("XX99")).size(), 0);
}

void TestDatabaseManager::texts_are_bound_not_spliced_data()
{
    QTest::addColumn<QString>("course");
    QTest::addColumn<QString>("student");

    QTest::addRow("quote in student") << QStringLiteral("CS11") << QStringLiteral("O'Brien");
    QTest::addRow("statement in student") << QStringLiteral("CS11") << QStringLiteral("x'); DROP TABLE results; --");
    QTest::addRow("quotes in course") << QStringLiteral("C\"S'11") << QStringLiteral("s1");
    QTest::addRow("percent and underscore") << QStringLiteral("CS%") << QStringLiteral("s_1");
    QTest::addRow("question mark") << QStringLiteral("CS?") << QStringLiteral("?");
}

void TestDatabaseManager::texts_are_bound_not_spliced()
{
    QFETCH(QString, course);
    QFETCH(QString, student);
    TempDatabase db;
    // A neighbour that a spliced LIKE or a broken quote would hit.
    DatabaseManager::save_result(QStringLiteral("CS11x"), QStringLiteral("s1x"), 5, QString(), {});
    DatabaseManager::save_result(course, student, 70, QStringLiteral("it's \"fine\""), SAMPLE);
    DatabaseManager::save_result(course, student, 71, QStringLiteral("again"), SAMPLE);

    QCOMPARE(record_count(db.path()), 2);
    QVERIFY(DatabaseManager::get_all_courses().contains(course));
    const QVector<StudentRecord> records = DatabaseManager::get_students_by_course(course);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.at(0).student_identifier, student);
    QCOMPARE(records.at(0).grade, 71);
}

void TestDatabaseManager::read_only_database_fails_and_keeps_records()
{
    TempDatabase db;
    DatabaseManager::save_result(QStringLiteral("CS11"), QStringLiteral("s1"), 77, QStringLiteral("kept"), SAMPLE);
    make_read_only(db.path());
    if (QTest::currentTestFailed())
        return;

    for (const QString& student : {QStringLiteral("s1"), QStringLiteral("s2")}) {
        bool thrown = false;
        try {
            DatabaseManager::save_result(QStringLiteral("CS11"), student, 12, QStringLiteral("lost"), {});
        } catch (const DatabaseError& error) {
            thrown = true;
            // SQLite's reason, then what was being done and where, for the lecturer's message.
            QCOMPARE(error.text,
                     QStringLiteral("attempt to write a readonly database (saving a result, %1)").arg(db.path()));
            QCOMPARE(error.reason, QStringLiteral("attempt to write a readonly database"));
            QCOMPARE(QString::fromUtf8(error.what()), error.text);
        }
        QVERIFY2(thrown, qPrintable(student));
    }

    // Reading still works, and the stored record is as it was.
    DatabaseManager::init_db();
    const QVector<StudentRecord> records = DatabaseManager::get_students_by_course(QStringLiteral("CS11"));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.at(0).grade, 77);
    QCOMPARE(raw_query(db.path(), QStringLiteral("SELECT feedback FROM results")).at(0).at(0).toString(),
             QStringLiteral("kept"));
}

void TestDatabaseManager::unusable_file_fails_data()
{
    QTest::addColumn<QString>("relative_path");
    QTest::addColumn<QByteArray>("content");  // written there first unless null

    QTest::addRow("not a database") << QStringLiteral("brinmoor_grading.db")
                                    << QByteArray("PK\x03\x04 this is somebody's essay, not a database", 44);
    QTest::addRow("folder missing") << QStringLiteral("gone/brinmoor_grading.db") << QByteArray();
    QTest::addRow("a folder, not a file") << QStringLiteral("dir.db/") << QByteArray();
}

void TestDatabaseManager::unusable_file_fails()
{
    QFETCH(QString, relative_path);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QString path = dir.filePath(relative_path);
    if (relative_path.endsWith(QLatin1Char('/'))) {
        QVERIFY(QDir().mkpath(path));
        path.chop(1);
    }
    if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    DatabaseManager::DB_PATH = path;

    int failures = 0;
    const std::function<void()> operations[] = {
        [] { DatabaseManager::init_db(); },
        [] { DatabaseManager::save_result(QStringLiteral("CS11"), QStringLiteral("s1"), 1, QString(), {}); },
        [] { DatabaseManager::get_all_courses(); },
        [] { DatabaseManager::get_students_by_course(QStringLiteral("CS11")); },
    };
    for (const auto& operation : operations) {
        StdoutCapture quiet;  // init_db logs its line first
        try {
            operation();
        } catch (const DatabaseError& error) {
            QVERIFY2(error.text.endsWith(QStringLiteral(", %1)").arg(path)), qPrintable(error.text));
            ++failures;
        }
    }
    QCOMPARE(failures, 4);
    if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);  // never overwritten
    }
}

void TestDatabaseManager::concurrent_writers_lose_nothing_data()
{
    QTest::addColumn<bool>("second_process");
    QTest::addColumn<bool>("same_students");

    QTest::addRow("two threads, own students") << false << false;
    QTest::addRow("two threads, same students") << false << true;
    QTest::addRow("second process, own students") << true << false;
    QTest::addRow("second process, same students") << true << true;
}

// Two writers save at once, each student after the other, as the window and brinmoor-grade do on
// one file: every save lands, and each student has one record. A save that fails is named with
// the database's reason; a refusal because the other writer held the lock past the busy timeout
// is told apart from any other failure.
//
// SQLite's lock is not fair: a waiting writer polls, and the other may take the lock again each
// time between two of its saves. On a loaded machine a save can so wait for most of the other
// writer's run, longer than the program's timeout: the writers here wait as long as a whole run
// may take, so what is tested is what the database keeps, not how long the machine took.
void TestDatabaseManager::concurrent_writers_lose_nothing()
{
    QFETCH(bool, second_process);
    QFETCH(bool, same_students);
    constexpr int COUNT = 100;
    constexpr int BUSY_TIMEOUT_MS = 120000;
    TempDatabase db;

    const QString prefix_a = QStringLiteral("A");
    const QString prefix_b = same_students ? prefix_a : QStringLiteral("B");
    QMutex mutex;
    QStringList busy;    // refused: the lock was not free within the busy timeout
    QStringList failed;  // any other failure
    QAtomicInteger<qint64> longest_ms;
    auto write_all = [&](const QString& writer, const QString& prefix, int grade) {
        for (int i = 0; i < COUNT; ++i) {
            const QString student = prefix + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
            QElapsedTimer clock;
            clock.start();
            try {
                DatabaseManager::save_result(QStringLiteral("CS11"), student, grade, QStringLiteral("thread"), {},
                                             BUSY_TIMEOUT_MS);
                const qint64 took = clock.elapsed();
                for (qint64 seen = longest_ms.loadRelaxed(); took > seen && !longest_ms.testAndSetRelaxed(seen, took);)
                    seen = longest_ms.loadRelaxed();
            } catch (const DatabaseError& error) {
                const QString what = QStringLiteral("writer ") + writer + QStringLiteral(", save ") +
                                     QString::number(i + 1) + QStringLiteral(" of ") + QString::number(COUNT) +
                                     QStringLiteral(" (") + student + QStringLiteral("): ") + error.text;
                const QMutexLocker lock(&mutex);
                (error.reason == QLatin1String("database is locked") ? busy : failed).append(what);
            }
        }
    };

    std::unique_ptr<QThread> thread_a(QThread::create(write_all, QStringLiteral("A"), prefix_a, 40));
    QProcess process;
    std::unique_ptr<QThread> thread_b;
    if (second_process) {
        process.setProgram(QStringLiteral(BRINMOOR_DB_WRITER));
        process.setArguments({db.path(), QStringLiteral("CS11"), prefix_b, QString::number(COUNT), QStringLiteral("75"),
                              QString::number(BUSY_TIMEOUT_MS)});
        process.start();
        QVERIFY(process.waitForStarted(60000));
        QVERIFY(process.waitForReadyRead(60000));
        QCOMPARE(process.readLine(), QByteArray("ready\n"));
        thread_a->start();
    } else {
        thread_b.reset(QThread::create(write_all, QStringLiteral("B"), prefix_b, 75));
        thread_a->start();
        thread_b->start();
    }
    QVERIFY(thread_a->wait(240000));
    if (second_process) {
        QVERIFY(process.waitForFinished(240000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // The writer names each save that failed, one a line, "busy: ..." or "failed: ...".
        const QStringList lines = QString::fromLocal8Bit(process.readAllStandardError()).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1String("busy: ")))
                busy.append(QStringLiteral("writer B (process), ") + line.mid(6));
            else if (!line.isEmpty())
                failed.append(QStringLiteral("writer B (process), ") + line);
        }
        QCOMPARE(process.exitCode(), busy.isEmpty() && failed.isEmpty() ? 0 : 1);
    } else {
        QVERIFY(thread_b->wait(240000));
    }
    // How long a save of writer A waited at most, for a reader of the log (never asserted).
    qInfo("longest save of writer A: %lld ms", longest_ms.loadRelaxed());
    QVERIFY2(failed.isEmpty(), qPrintable(QStringLiteral("saves failed:\n") + failed.join(QLatin1Char('\n'))));
    QVERIFY2(busy.isEmpty(), qPrintable(QStringLiteral("saves refused, the other writer holding the lock past the "
                                                       "busy timeout:\n") +
                                        busy.join(QLatin1Char('\n'))));

    const QVector<StudentRecord> records = DatabaseManager::get_students_by_course(QStringLiteral("CS11"));
    QCOMPARE(records.size(), same_students ? COUNT : 2 * COUNT);
    QCOMPARE(record_count(db.path()), records.size());
    // Every identifier exactly once (binary order makes a duplicate adjacent).
    for (int i = 1; i < records.size(); ++i)
        QVERIFY2(records.at(i - 1).student_identifier != records.at(i).student_identifier,
                 qPrintable(records.at(i).student_identifier));
    if (!same_students) {
        for (const StudentRecord& r : records)
            QCOMPARE(r.grade, r.student_identifier.startsWith(prefix_a) ? 40 : 75);
    }
}

void TestDatabaseManager::strict_data_folder_refuses()
{
    QTemporaryFile blocker;
    QVERIFY(blocker.open());
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker.fileName()));
    const QString previous = DatabaseManager::DB_PATH;
    QString error;
    bool resolved = true;
    QString logged;
    {
        StdoutCapture out;
        resolved = DatabaseManager::resolve_db_path_strictly(&error);
        logged = out.text();
    }
    QVERIFY(!resolved);
    // With the application object, Qt has added the program's name to the location.
    QCOMPARE(error, QStringLiteral("cannot create the data folder '") +
                        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                        QStringLiteral("/BrinmoorUniversity': Not a directory"));
    QCOMPARE(DatabaseManager::DB_PATH, previous);
    QCOMPARE(logged, QString());  // the caller says it, once

    const QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    QVERIFY(DatabaseManager::resolve_db_path_strictly(&error));
    QCOMPARE(DatabaseManager::DB_PATH, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                           QStringLiteral("/BrinmoorUniversity/brinmoor_grading.db"));
    DatabaseManager::DB_PATH = previous;
}

void TestDatabaseManager::check_writable_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("reason");
    QTest::addRow("writable") << "writable" << QString();
    QTest::addRow("read-only") << "read-only"
                               << "attempt to write a readonly database";
}

// The table alone is not proof: a read-only file has one and still refuses every result.
void TestDatabaseManager::check_writable()
{
    QFETCH(QString, state);
    QFETCH(QString, reason);
    TempDatabase db;
    DatabaseManager::save_result(QStringLiteral("CS11"), QStringLiteral("s1"), 77, QStringLiteral("kept"), SAMPLE);
    if (state == QLatin1String("read-only"))
        make_read_only(db.path());
    QString thrown;
    try {
        DatabaseManager::check_writable();
    } catch (const DatabaseError& error) {
        thrown = error.reason;
    }
    QCOMPARE(thrown, reason);
    QCOMPARE(raw_query(db.path(), QStringLiteral("SELECT COUNT(*) FROM results")).at(0).at(0).toInt(), 1);
}

// Another process holds the write lock: a save with a short wait gives up with SQLite's reason and
// stores nothing; once the lock is gone it goes through.
void TestDatabaseManager::locked_save_gives_up_with_its_reason()
{
    TempDatabase db;
    QProcess holder;
    holder.start(QStringLiteral(BRINMOOR_DB_WRITER), {QStringLiteral("hold"), db.path(), QStringLiteral("600")});
    QVERIFY(holder.waitForReadyRead(60000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
    QString reason;
    try {
        DatabaseManager::save_result(QStringLiteral("CS11"), QStringLiteral("s1"), 50, QString(), {},
                                     DatabaseManager::GUI_BUSY_TIMEOUT_MS);
    } catch (const DatabaseError& error) {
        reason = error.reason;
    }
    QCOMPARE(reason, QStringLiteral("database is locked"));
    holder.kill();
    QVERIFY(holder.waitForFinished(60000));
    DatabaseManager::save_result(QStringLiteral("CS11"), QStringLiteral("s1"), 50, QString(), {},
                                 DatabaseManager::GUI_BUSY_TIMEOUT_MS);
    QCOMPARE(raw_query(db.path(), QStringLiteral("SELECT COUNT(*) FROM results")).at(0).at(0).toInt(), 1);
}

QTEST_GUILESS_MAIN(TestDatabaseManager)
#include "test_database_manager.moc"
