/*
 * Checks the SQLite store behind DatabaseManager from two sides: results and assessments go in
 * through its calls or through save_marked, and come back both through those calls and as plain
 * rows that raw_query reads from the file. The store is reached through one static path,
 * DatabaseManager::DB_PATH, and the data folder through XDG_DATA_HOME; both are process-wide, so
 * init keeps them and cleanup puts them back around a test. Failures are expected as
 * DatabaseError, whose text is the reason followed by what was being done and the path. Two tests
 * also start a helper program, so that the file's locks are tried between processes and not only
 * between threads.
 */
#include "marked_fixtures.h"
#include "paths/path_manager.h"
#include "storage/breakdown_json.h"
#include "storage/database_manager.h"
#include "storage/result_json.h"
#include "support/breakdown_entries.h"
#include "support/raw_database.h"
#include "support/saved_results.h"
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

// Counts the rows of all courses and assessments together, so a stray record shows up that a query
// for one course would not return.
int record_count(const QString& path)
{
    // An aggregate gives one row even for an empty table, so taking the first cell needs no check
    // here.
    return raw_query(path, QStringLiteral("SELECT count(*) FROM results")).at(0).at(0).toInt();
}

// A breakdown with two entries, for tests that need one that is not empty. Saving something else
// over it shows that nothing of the old one stays.
const Breakdown SAMPLE{
    entry(QStringLiteral("Font Size"), QStringLiteral("0/15"), QStringLiteral("Lost 15 pts: Incorrect size detected.")),
    entry(QStringLiteral("Spacing"), QStringLiteral("10/10"), QStringLiteral("Correct (1.5 lines)"))};

}  // namespace

// Qt Test calls the private slots in the order they are declared. A slot whose name ends in _data
// is not a test: it runs before the slot of the same name and supplies its rows. A new test has to
// be declared here under private slots, or it is never run.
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
    void stored_results_come_back_whole_data();
    void stored_results_come_back_whole();
    void assessments_keep_their_results_apart();
    void marking_again_replaces_the_whole_result();
    void not_marked_has_no_grade_data();
    void not_marked_has_no_grade();
    void assessments_saved_and_listed();
    void unreadable_stored_result_names_its_student_data();
    void unreadable_stored_result_names_its_student();

private:
    // A variable that was not set is kept as an empty value and comes back set but empty, which
    // QStandardPaths treats as not set.
    QByteArray saved_xdg_;
    QString saved_db_path_;
};

// Runs before each row of a test with data, not once per test, so no row starts with the path
// another row left behind.
void TestDatabaseManager::init()
{
    saved_xdg_ = qgetenv("XDG_DATA_HOME");
    saved_db_path_ = DatabaseManager::DB_PATH;
}

// Qt Test calls this after a failed test too. A failing QCOMPARE returns from the test at once, so
// anything put back at the end of a test body would be skipped just then.
void TestDatabaseManager::cleanup()
{
    qputenv("XDG_DATA_HOME", saved_xdg_);
    DatabaseManager::DB_PATH = saved_db_path_;
}

void TestDatabaseManager::first_start_creates_folder_table_and_logs()
{
    // The folder and all in it are deleted when the test returns, so the real data folder of
    // whoever runs the tests is not touched.
    QTemporaryDir home;
    // Missing parents are created too.
    const QString xdg = home.filePath(QStringLiteral("fresh/share"));
    // The environment holds bytes, not text; encodeName gives the same bytes Qt uses for file
    // names, so a path with accents survives the trip.
    qputenv("XDG_DATA_HOME", QFile::encodeName(xdg));

    // Resolving sets DB_PATH and makes the folder, but not the file: the checks below expect the
    // folder to be there and the file not yet.
    const QString path = DatabaseManager::resolve_db_path();
    // Only the two ends of the path are compared, since Qt may put the program's name between the
    // data location and the application's own folder.
    QVERIFY2(path.startsWith(xdg + QLatin1Char('/')), qPrintable(path));
    QVERIFY2(path.endsWith(QLatin1String("/BrinmoorUniversity/brinmoor_grading.db")), qPrintable(path));
    QCOMPARE(DatabaseManager::DB_PATH, path);
    QVERIFY(QFileInfo(QFileInfo(path).path()).isDir());
    QVERIFY(!QFile::exists(path));

    // Starts after the path was resolved, so the line compared comes from init_db alone.
    StdoutCapture out;
    DatabaseManager::init_db();
    QCOMPARE(out.text(), QStringLiteral("Database initialized at: %1\n").arg(path));

    QVERIFY(QFile::exists(path));
    // user_version is a number in the file header that SQLite leaves to the application. It is 0
    // in a new file, so another value shows that init_db wrote it.
    QCOMPARE(raw_query(path, QStringLiteral("PRAGMA user_version")).at(0).at(0).toInt(),
             DatabaseManager::SCHEMA_VERSION);
    // name, type, NOT NULL, primary key
    auto columns_of = [&](const QString& table) {
        QVector<QStringList> actual;
        // table_info gives position, name, type, NOT NULL, default value and key. Cells 0 and 4,
        // the position and the default, are left out, so a changed default is not noticed here.
        for (const Row& c : raw_query(path, QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')')))
            actual.append({c.at(1).toString(), c.at(2).toString(), c.at(3).toString(), c.at(5).toString()});
        return actual;
    };
    // Builds an expected row in the form columns_of returns, with the flags as text: column("id",
    // "INTEGER", false, true) becomes {"id", "INTEGER", "0", "1"}.
    auto column = [](const char* name, const char* type, bool not_null, bool key = false) {
        return QStringList{QLatin1String(name), QLatin1String(type),
                           not_null ? QStringLiteral("1") : QStringLiteral("0"),
                           key ? QStringLiteral("1") : QStringLiteral("0")};
    };
    // Compared element by element, so a column that is added, missing, renamed or moved fails. A
    // change to the schema has to be made here as well. The id shows 0 for NOT NULL because SQLite
    // reports only what was declared.
    const QVector<QStringList> results{
        column("id", "INTEGER", false, true),
        column("course_code", "TEXT", true),
        column("assessment", "TEXT", true),
        column("student_identifier", "TEXT", true),
        column("student_display", "TEXT", false),
        column("outcome", "TEXT", true),
        column("grade", "INTEGER", false),  // NULL: no mark
        column("feedback", "TEXT", false),
        column("breakdown", "TEXT", false),
        column("breakdown_json", "TEXT", false),
        column("evidence_json", "TEXT", false),
        column("input_json", "TEXT", false),
        column("scheme_name", "TEXT", false),
        column("scheme_sha256", "TEXT", false),
        column("date_graded", "TEXT", false),
        column("final_mark", "INTEGER", false),  // NULL: the machine's mark stands
        column("final_reason", "TEXT", false),
        column("comment", "TEXT", false),
        column("state", "TEXT", true),
        column("file_sha256", "TEXT", false),
        column("file_size", "INTEGER", false),
    };
    QCOMPARE(columns_of(QStringLiteral("results")), results);
    const QVector<QStringList> assessments{
        column("id", "INTEGER", false, true), column("course_code", "TEXT", true), column("title", "TEXT", true),
        column("scheme_json", "TEXT", true),  column("created", "TEXT", true),     column("updated", "TEXT", true),
        column("workflow", "INTEGER", true),
    };
    QCOMPARE(columns_of(QStringLiteral("assessments")), assessments);
    // The history names its result by course, assessment and student, not by the id of the results
    // table.
    const QVector<QStringList> history{
        column("id", "INTEGER", false, true),    column("course_code", "TEXT", true),
        column("assessment", "TEXT", true),      column("student_identifier", "TEXT", true),
        column("changed_at", "TEXT", true),      column("what", "TEXT", true),
        column("previous_value", "TEXT", false), column("new_value", "TEXT", false),
        column("reason", "TEXT", false),         column("user_name", "TEXT", true),
    };
    QCOMPARE(columns_of(QStringLiteral("history")), history);
    for (const QString& table : {QStringLiteral("results"), QStringLiteral("assessments"), QStringLiteral("history")}) {
        // table_info does not tell AUTOINCREMENT, so it is looked for in the stored CREATE
        // statement. Without it SQLite may give the id of a deleted last row to a new one.
        const QString sql =
            raw_query(path, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '") + table + QLatin1Char('\''))
                .at(0)
                .at(0)
                .toString();
        QVERIFY2(sql.contains(QLatin1String("AUTOINCREMENT")), qPrintable(sql));
    }
    // The one index of results and assessments is its key: a course's assessment's student, a course's
    // title; the history's is by result; the given texts' their key (the fingerprints' key is their
    // result's id, the table's own row id).
    QCOMPARE(raw_query(path, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index'")).at(0).at(0),
             QVariant(4));
    QCOMPARE(raw_query(path, QStringLiteral("SELECT name FROM pragma_index_info('history_by_result')")),
             (QVector<Row>{{QStringLiteral("course_code")},
                           {QStringLiteral("assessment")},
                           {QStringLiteral("student_identifier")}}));
    // This is the name SQLite gives the first index it makes itself for a UNIQUE or key constraint
    // of the table. It therefore also proves that the three columns together are unique, which
    // lets a second save find the first.
    const QVector<Row> keys = raw_query(path, QStringLiteral("SELECT name FROM pragma_index_info("
                                                             "'sqlite_autoindex_results_1')"));
    QCOMPARE(keys, (QVector<Row>{{QStringLiteral("course_code")},
                                 {QStringLiteral("assessment")},
                                 {QStringLiteral("student_identifier")}}));
    // A fresh file holds no records, and asking it for its courses gives an empty list, not an
    // error.
    QCOMPARE(record_count(path), 0);
    QCOMPARE(DatabaseManager::get_all_courses(), QStringList());
}

// The second init_db meets a file that has its tables and a record. Creating the tables has to be
// a step that leaves existing ones alone, or every start of the program would lose the results.
void TestDatabaseManager::second_start_keeps_records()
{
    TempDatabase db;
    save_marked(QStringLiteral("CS11"), QStringLiteral("s1"), 70, QStringLiteral("ok"), SAMPLE);
    DatabaseManager::init_db();
    QCOMPARE(record_count(db.path()), 1);
    QCOMPARE(DatabaseManager::get_all_courses(), QStringList{QStringLiteral("CS11")});
}

void TestDatabaseManager::data_folder_failure_falls_back()
{
    // A plain file where the data location should be: the folder cannot be made, not even by root.
    QTemporaryFile blocker;
    // The file gets its name and comes into being only with open(), so the environment can be set
    // only after it.
    QVERIFY(blocker.open());
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker.fileName()));

    StdoutCapture out;
    // The folder function does not throw here: it prints one line and gives the current folder, so
    // the program can still start.
    const QString folder = PathManager::get_app_data_path();
    const QString log = out.text();
    QCOMPARE(folder, QStringLiteral("."));
    QVERIFY2(log.startsWith(QLatin1String("Error creating data directory: ")), qPrintable(log));
    // A newline at the end and only one in all means exactly one line was printed.
    QVERIFY2(log.endsWith(QLatin1Char('\n')) && log.count(QLatin1Char('\n')) == 1, qPrintable(log));
    // The fallback gives a path relative to the working directory. The call also leaves it in
    // DB_PATH, which cleanup undoes.
    QCOMPARE(DatabaseManager::resolve_db_path(), QStringLiteral("./brinmoor_grading.db"));
}

void TestDatabaseManager::resave_updates_and_keeps_key()
{
    TempDatabase db;
    // Saved first so that the record under test is not the only one. It takes id 1 and s1 takes id
    // 2; a save that deleted and inserted again would move s1 to 3, which the comparison of the
    // ids would show.
    save_marked(QStringLiteral("CS11"), QStringLiteral("other"), 10, QString(), {});
    save_marked(QStringLiteral("CS11"), QStringLiteral("s1"), 55, QStringLiteral("first"), SAMPLE);
    const QVector<Row> before =
        raw_query(db.path(), QStringLiteral("SELECT id FROM results WHERE student_identifier = 's1'"));
    QCOMPARE(before.size(), 1);

    // Every field differs from the first save, and there is one entry where SAMPLE has two, so an
    // entry left over from the first would be seen.
    const Breakdown second{
        entry(QStringLiteral("Content"), QStringLiteral("40/40"), QStringLiteral("Rubric match: 100%"))};
    save_marked(QStringLiteral("CS11"), QStringLiteral("s1"), 92, QStringLiteral("second"), second);

    const QVector<Row> after =
        raw_query(db.path(), QStringLiteral("SELECT id, grade, feedback, breakdown_json FROM results "
                                            "WHERE student_identifier = 's1'"));
    QCOMPARE(after.size(), 1);
    // The id has to survive a second save, since other tables may refer to the result by it.
    QCOMPARE(after.at(0).at(0), before.at(0).at(0));
    QCOMPARE(after.at(0).at(1).toInt(), 92);
    QCOMPARE(after.at(0).at(2).toString(), QStringLiteral("second"));
    // The breakdown is stored as a list of lists in the order criterion, score, text, with a blank
    // after each comma. The comparison is on the exact text, so a change of spacing fails too.
    QCOMPARE(after.at(0).at(3).toString(), QStringLiteral("[[\"Content\", \"40/40\", \"Rubric match: 100%\"]]"));
    // Three saves, two students: the third save updated a record.
    QCOMPARE(record_count(db.path()), 2);
}

void TestDatabaseManager::saved_fields_exact()
{
    TempDatabase db;
    // Stored times have whole seconds. A save at 10:00:05.300 is stored as 10:00:05 and would seem
    // to lie before a start taken at 10:00:05.200, so the start is moved back.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    const Breakdown accented{
        entry(QStringLiteral("Content"), QStringLiteral("40/40"), QStringLiteral("Tr\u00e8s bien, caf\u00e9"))};
    save_marked(QStringLiteral("CS11"), QStringLiteral("s1"), 88, QStringLiteral("Grading Complete."), accented);
    // The other end of the range: a grade of 0 and no breakdown at all. The empty breakdown is
    // stored as an empty list, not as NULL.
    save_marked(QStringLiteral("CS11"), QStringLiteral("s2"), 0, QStringLiteral("Error: x"), {});
    const QDateTime after = QDateTime::currentDateTime();

    // The cast to BLOB hands over the stored bytes without decoding them as text. ORDER BY id
    // gives the order of saving, so row 0 is s1.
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
        // The pattern checks the stored text itself: fixed width, zeros in front, no time zone. In
        // that form the dates also sort correctly as text.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$")).match(date).hasMatch(),
            qPrintable(date));
        const QDateTime stamp = QDateTime::fromString(date, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY2(stamp >= before.addSecs(-1) && stamp <= after, qPrintable(date));
    }

    // Read through the manager, the date has to be the very text in the file and not one formatted
    // anew.
    const QVector<StudentRecord> students = DatabaseManager::get_students_by_course(QStringLiteral("CS11"));
    QCOMPARE(students.size(), 2);
    QCOMPARE(students.at(0).student_identifier, QStringLiteral("s1"));
    QCOMPARE(students.at(0).grade, 88);
    QCOMPARE(students.at(0).date_graded, rows.at(0).at(6).toString());
}

void TestDatabaseManager::records_per_course_and_student_data()
{
    using Save = QPair<QString, QString>;  // course, student
    // QFETCH has to name the type the column was added with, which is why the test declares the
    // same alias again.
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
    // SQLite's default collation compares bytes, so a blank at the end counts. Nothing trims the
    // code on the way in, either.
    QTest::addRow("trailing blank is another course") << QVector<Save>{{QStringLiteral("CS11"), QStringLiteral("s1")},
                                                                       {QStringLiteral("CS11 "), QStringLiteral("s1")}}
                                                      << 2;
    // Three saves but two records: the third repeats the first, and the spelling without accents
    // is a student of its own.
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
    // Each save gets its place in the list as its grade, counted from 1, so a grade read back
    // tells which save it came from.
    int grade = 0;
    for (const Save& save : saves)
        save_marked(save.first, save.second, ++grade, QString(), {});
    QCOMPARE(record_count(db.path()), records);
    // Whatever was saved last for a pair is what the pair holds.
    for (const Save& save : saves) {
        const QVector<StudentRecord> students = DatabaseManager::get_students_by_course(save.first);
        // Finds the place of the last save for this pair, which is also the grade it should hold.
        // In the accented row the first pair was saved first and third, so last is 3; for the one
        // without accents it is 2.
        int last = 0;
        for (int i = 0; i < saves.size(); ++i) {
            if (saves.at(i) == save)
                last = i + 1;
        }
        bool found = false;
        for (const StudentRecord& s : students) {
            if (s.student_identifier == save.second) {
                // A second record for the same student fails here, even if its grade were right.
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
    // No courses is a plain empty list, not an error.
    QCOMPARE(DatabaseManager::get_all_courses(), QStringList());
    // CS11 comes twice, under two students, and must be listed once. The order here differs from
    // the sorted one, so a list in order of saving fails.
    const QStringList saved{QStringLiteral("cs11"), QStringLiteral("CS11"), QStringLiteral("\u00e9CO1"),
                            QStringLiteral("a1"),   QStringLiteral("Z9"),   QStringLiteral("B2"),
                            QStringLiteral("CS11"), QStringLiteral("CS2")};
    int n = 0;
    for (const QString& course : saved)
        save_marked(course, QStringLiteral("s%1").arg(n++), 50, QString(), {});
    // Order by bytes: capitals come before small letters, and the accented letter, whose UTF-8
    // bytes are above all ASCII, comes last. CS11 stands before CS2 because '1' is below '2'; the
    // digits are not read as numbers.
    const QStringList expected{QStringLiteral("B2"),       QStringLiteral("CS11"), QStringLiteral("CS2"),
                               QStringLiteral("Z9"),       QStringLiteral("a1"),   QStringLiteral("cs11"),
                               QStringLiteral("\u00e9CO1")};
    QCOMPARE(DatabaseManager::get_all_courses(), expected);
}

void TestDatabaseManager::students_of_one_course_in_binary_order()
{
    TempDatabase db;
    // The grades run from 60 in this order: s10 60, S2 61, s2 62, ABC123.final 63, s1 64.
    const QStringList students{QStringLiteral("s10"), QStringLiteral("S2"), QStringLiteral("s2"),
                               QStringLiteral("ABC123.final"), QStringLiteral("s1")};
    int grade = 60;
    for (const QString& s : students)
        save_marked(QStringLiteral("CS11"), s, grade++, QString(), {});
    // Two courses whose codes differ only in case or by a blank. Their students A0 and A1 would
    // sort to the front if they were taken for students of CS11.
    save_marked(QStringLiteral("cs11"), QStringLiteral("A0"), 1, QString(), {});
    save_marked(QStringLiteral("CS11 "), QStringLiteral("A1"), 1, QString(), {});

    const QVector<StudentRecord> records = DatabaseManager::get_students_by_course(QStringLiteral("CS11"));
    QStringList ids;
    QList<int> grades;
    for (const StudentRecord& r : records) {
        ids.append(r.student_identifier);
        grades.append(r.grade);
    }
    QCOMPARE(ids, (QStringList{QStringLiteral("ABC123.final"), QStringLiteral("S2"), QStringLiteral("s1"),
                               QStringLiteral("s10"), QStringLiteral("s2")}));
    // The grades in the order of the sorted names. It shows that each grade stayed with its
    // student and was not merely sorted along or left in order of saving.
    QCOMPARE(grades, (QList<int>{63, 61, 64, 60, 62}));
    // A course nobody has heard of gives an empty list, the same as one without results.
    QCOMPARE(DatabaseManager::get_students_by_course(QStringLiteral("XX99")).size(), 0);
}

void TestDatabaseManager::texts_are_bound_not_spliced_data()
{
    QTest::addColumn<QString>("course");
    QTest::addColumn<QString>("student");

    QTest::addRow("quote in student") << QStringLiteral("CS11") << QStringLiteral("O'Brien");
    // Pasted into the SQL text, this would close the string and drop the table; bound as a value,
    // it is only an odd name.
    QTest::addRow("statement in student") << QStringLiteral("CS11") << QStringLiteral("x'); DROP TABLE results; --");
    QTest::addRow("quotes in course") << QStringLiteral("C\"S'11") << QStringLiteral("s1");
    // Both characters are wildcards of LIKE. CS% as a pattern would match the neighbour's CS11x
    // too, so the search has to compare for equality.
    QTest::addRow("percent and underscore") << QStringLiteral("CS%") << QStringLiteral("s_1");
    // The question mark is itself the sign for a bound value, so it must not be taken for one when
    // it comes in as text.
    QTest::addRow("question mark") << QStringLiteral("CS?") << QStringLiteral("?");
}

void TestDatabaseManager::texts_are_bound_not_spliced()
{
    QFETCH(QString, course);
    QFETCH(QString, student);
    TempDatabase db;
    // A neighbour that a spliced LIKE or a broken quote would hit.
    save_marked(QStringLiteral("CS11x"), QStringLiteral("s1x"), 5, QString(), {});
    // The pair is saved twice on purpose: the second save has to find the first by the same odd
    // texts. The feedback has both kinds of quote, as it passes through the same statement.
    save_marked(course, student, 70, QStringLiteral("it's \"fine\""), SAMPLE);
    save_marked(course, student, 71, QStringLiteral("again"), SAMPLE);

    // The neighbour and the one pair. Three would mean that the second save did not recognise the
    // first.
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
    save_marked(QStringLiteral("CS11"), QStringLiteral("s1"), 77, QStringLiteral("kept"), SAMPLE);
    make_read_only(db.path());
    // A check that fails inside a helper returns from the helper only. Without this test the body
    // would go on with a file that can still be written.
    if (QTest::currentTestFailed())
        return;

    // s1 has a record and s2 has none, so both an update and an insert meet the read-only file.
    for (const QString& student : {QStringLiteral("s1"), QStringLiteral("s2")}) {
        bool thrown = false;
        try {
            save_marked(QStringLiteral("CS11"), student, 12, QStringLiteral("lost"), {});
        } catch (const DatabaseError& error) {
            thrown = true;
            // SQLite's reason, then what was being done and where, for the lecturer's message.
            QCOMPARE(error.text,
                     QStringLiteral("attempt to write a readonly database (saving a result, %1)").arg(db.path()));
            QCOMPARE(error.reason, QStringLiteral("attempt to write a readonly database"));
            QCOMPARE(QString::fromUtf8(error.what()), error.text);
        }
        // The checks in the catch block run only if something was thrown. This one catches a save
        // that returns quietly without having stored anything.
        QVERIFY2(thrown, qPrintable(student));
    }

    // Reading still works, and the stored record is as it was.
    DatabaseManager::init_db();
    // init_db ran just before, as at a start of the program: with the tables in place it has to
    // get by without writing to the file.
    const QVector<StudentRecord> records = DatabaseManager::get_students_by_course(QStringLiteral("CS11"));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.at(0).grade, 77);
    QCOMPARE(raw_query(db.path(), QStringLiteral("SELECT feedback FROM results")).at(0).at(0).toString(),
             QStringLiteral("kept"));
}

void TestDatabaseManager::unusable_file_fails_data()
{
    QTest::addColumn<QString>("relative_path");
    // Null and empty differ here: a null array means that no file is written, and that nothing is
    // compared at the end.
    QTest::addColumn<QByteArray>("content");  // written there first unless null

    // SQLite looks at a file's header only when the first statement needs it. Opening such a file
    // succeeds, and the error comes later, from the work itself.
    QTest::addRow("not a database") << QStringLiteral("brinmoor_grading.db")
                                    << QByteArray("PK\x03\x04 this is somebody's essay, not a database", 44);
    // SQLite creates a missing file but not a missing folder.
    QTest::addRow("folder missing") << QStringLiteral("gone/brinmoor_grading.db") << QByteArray();
    // The slash at the end is a sign to the test that it should make a folder of this name.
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
        // The slash has done its work and is taken off, so that DB_PATH and the path in the error
        // text are the plain name.
        path.chop(1);
    }
    if (!content.isNull()) {
        // The file object ends with this block, which writes out and closes the file before the
        // database code opens it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    DatabaseManager::DB_PATH = path;

    int failures = 0;
    // The ways into the store used here: starting, saving, and the two lists. Reading is among
    // them because an unusable file must not pass for an empty one.
    const std::function<void()> operations[] = {
        [] { DatabaseManager::init_db(); },
        [] { save_marked(QStringLiteral("CS11"), QStringLiteral("s1"), 1, QString(), {}); },
        [] { DatabaseManager::get_all_courses(); },
        [] { DatabaseManager::get_students_by_course(QStringLiteral("CS11")); },
    };
    for (const auto& operation : operations) {
        StdoutCapture quiet;  // init_db logs its line first
        try {
            operation();
        } catch (const DatabaseError& error) {
            // The text ends in the form "(what was being done, path)", so the user can tell which
            // file is meant whatever the reason was.
            QVERIFY2(error.text.endsWith(QStringLiteral(", %1)").arg(path)), qPrintable(error.text));
            ++failures;
        }
    }
    // A count, since an operation that throws nothing leaves no other trace: each of the four has
    // to fail.
    QCOMPARE(failures, 4);
    if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);  // never overwritten
    }
}

void TestDatabaseManager::concurrent_writers_lose_nothing_data()
{
    // Threads and processes are both tried because SQLite's locks have to hold between two
    // connections of one program and between two programs alike.
    QTest::addColumn<bool>("second_process");
    // With their own students the writers only insert, 200 records in all. With the same students
    // each name is written by both, so an insert in one may become an update in the other.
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
    // Half as long as the test waits for a thread below, so that a refused save can still be named
    // before that wait runs out.
    constexpr int BUSY_TIMEOUT_MS = 120000;
    TempDatabase db;

    const QString prefix_a = QStringLiteral("A");
    const QString prefix_b = same_students ? prefix_a : QStringLiteral("B");
    // Guards the two lists below, which the writers in this process share. The longest time needs
    // no lock, being atomic.
    QMutex mutex;
    QStringList busy;    // refused: the lock was not free within the busy timeout
    QStringList failed;  // any other failure
    QAtomicInteger<qint64> longest_ms;
    // The body of a writer thread. It holds the locals above by reference, so the threads have to
    // be finished before the lists are read and before the test returns.
    auto write_all = [&](const QString& writer, const QString& prefix, int grade) {
        for (int i = 0; i < COUNT; ++i) {
            // Four digits with zeros in front: 7 gives A0007. The names then sort as text in the
            // order of their numbers.
            const QString student = prefix + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
            QElapsedTimer clock;
            clock.start();
            try {
                // Each writer uses one grade for all its saves, 40 or 75, so a record shows who
                // wrote it. The long timeout is passed per save and leaves the program's own
                // setting alone.
                save_marked(QStringLiteral("CS11"), student, grade, QStringLiteral("thread"), {}, BUSY_TIMEOUT_MS);
                const qint64 took = clock.elapsed();
                // Keeps the maximum without a lock. The exchange succeeds only if the value is
                // still the one seen. Say 30 was seen, this save took 50, and another thread has
                // stored 60 meanwhile: the exchange fails, 60 is read, and as 50 is not more the
                // loop ends.
                for (qint64 seen = longest_ms.loadRelaxed(); took > seen && !longest_ms.testAndSetRelaxed(seen, took);)
                    seen = longest_ms.loadRelaxed();
            } catch (const DatabaseError& error) {
                // The message is put together before the lock is taken, so the other thread waits
                // only for the append. Saves are counted from 1, as a reader would.
                const QString what = QStringLiteral("writer ") + writer + QStringLiteral(", save ") +
                                     QString::number(i + 1) + QStringLiteral(" of ") + QString::number(COUNT) +
                                     QStringLiteral(" (") + student + QStringLiteral("): ") + error.text;
                // "database is locked" is SQLite's wording for a lock not gained in time. The
                // choice between the lists rests on this exact text.
                const QMutexLocker lock(&mutex);
                (error.reason == QLatin1String("database is locked") ? busy : failed).append(what);
            }
        }
    };

    // create() only prepares the thread; it runs from start(). That leaves time to bring up the
    // second writer first.
    std::unique_ptr<QThread> thread_a(QThread::create(write_all, QStringLiteral("A"), prefix_a, 40));
    QProcess process;
    std::unique_ptr<QThread> thread_b;
    if (second_process) {
        process.setProgram(QStringLiteral(BRINMOOR_DB_WRITER));
        // The same count and timeout as thread A, and the same grade 75 as thread B would use, so
        // the checks at the end hold for either kind of second writer.
        process.setArguments({db.path(), QStringLiteral("CS11"), prefix_b, QString::number(COUNT), QStringLiteral("75"),
                              QString::number(BUSY_TIMEOUT_MS)});
        process.start();
        QVERIFY(process.waitForStarted(60000));
        QVERIFY(process.waitForReadyRead(60000));
        // Starting a process takes far longer than starting a thread. Thread A therefore waits for
        // this line; otherwise it might have finished before the other began, and the two would
        // never meet at the lock.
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
        // Asked before the exit code, which means something only for a process that ended by
        // itself.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // The writer names each save that failed, one a line, "busy: ..." or "failed: ...".
        const QStringList lines = QString::fromLocal8Bit(process.readAllStandardError()).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            // "busy: " is six characters long, hence mid(6). The empty piece that split leaves
            // after the last newline falls through both branches.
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
    // The named failures come before the counts below, so that a broken run shows its reasons and
    // not just a wrong number.
    QVERIFY2(failed.isEmpty(), qPrintable(QStringLiteral("saves failed:\n") + failed.join(QLatin1Char('\n'))));
    QVERIFY2(busy.isEmpty(), qPrintable(QStringLiteral("saves refused, the other writer holding the lock past the "
                                                       "busy timeout:\n") +
                                        busy.join(QLatin1Char('\n'))));

    const QVector<StudentRecord> records = DatabaseManager::get_students_by_course(QStringLiteral("CS11"));
    // 100 students when both write the same ones, 200 otherwise. The next line compares this with
    // the whole table, so no record has ended up under another course or assessment.
    QCOMPARE(records.size(), same_students ? COUNT : 2 * COUNT);
    QCOMPARE(record_count(db.path()), records.size());
    // Every identifier exactly once (binary order makes a duplicate adjacent).
    for (int i = 1; i < records.size(); ++i)
        QVERIFY2(records.at(i - 1).student_identifier != records.at(i).student_identifier,
                 qPrintable(records.at(i).student_identifier));
    // When both write the same students, the last save wins and which one that is depends on
    // timing, so the grades can be foretold only for students kept apart.
    if (!same_students) {
        for (const StudentRecord& r : records)
            QCOMPARE(r.grade, r.student_identifier.startsWith(prefix_a) ? 40 : 75);
    }
}

void TestDatabaseManager::strict_data_folder_refuses()
{
    QTemporaryFile blocker;
    QVERIFY(blocker.open());
    // The data location now runs through a plain file, so no folder can be made below it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker.fileName()));
    const QString previous = DatabaseManager::DB_PATH;
    QString error;
    bool resolved = true;
    QString logged;
    {
        // The capture lives only in this block, so the printed text is copied out before the block
        // ends.
        StdoutCapture out;
        resolved = DatabaseManager::resolve_db_path_strictly(&error);
        logged = out.text();
    }
    QVERIFY(!resolved);
    // With the application object, Qt has added the program's name to the location.
    QCOMPARE(error, QStringLiteral("cannot create the data folder '") +
                        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                        QStringLiteral("/BrinmoorUniversity': Not a directory"));
    // A refused call leaves the path as it was. The plain resolve function falls back to the
    // working directory instead; this one leaves the decision to its caller.
    QCOMPARE(DatabaseManager::DB_PATH, previous);
    QCOMPARE(logged, QString());  // the caller says it, once

    const QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    // The same call succeeds once the location is a real folder, and only then does it set
    // DB_PATH.
    QVERIFY(DatabaseManager::resolve_db_path_strictly(&error));
    QCOMPARE(DatabaseManager::DB_PATH, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                           QStringLiteral("/BrinmoorUniversity/brinmoor_grading.db"));
    DatabaseManager::DB_PATH = previous;
}

void TestDatabaseManager::check_writable_data()
{
    QTest::addColumn<QString>("state");
    // An empty reason stands for no exception at all.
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
    save_marked(QStringLiteral("CS11"), QStringLiteral("s1"), 77, QStringLiteral("kept"), SAMPLE);
    // Only after the save, which the file would otherwise refuse too.
    if (state == QLatin1String("read-only"))
        make_read_only(db.path());
    // Stays empty unless the check throws, so one comparison serves both rows.
    QString thrown;
    try {
        DatabaseManager::check_writable();
    } catch (const DatabaseError& error) {
        thrown = error.reason;
    }
    QCOMPARE(thrown, reason);
    // The check may have to try a write to find out, but it must leave no record behind and lose
    // none.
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
    // The helper says when it has the lock. Without waiting for this line the save might come
    // first and go through.
    QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
    QString reason;
    try {
        // The timeout the window uses, given here explicitly, since the other process does not let
        // go by itself while this save waits.
        save_marked(QStringLiteral("CS11"), QStringLiteral("s1"), 50, QString(), {},
                    DatabaseManager::GUI_BUSY_TIMEOUT_MS);
    } catch (const DatabaseError& error) {
        reason = error.reason;
    }
    QCOMPARE(reason, QStringLiteral("database is locked"));
    // The system frees a process's file locks when it ends, so killing it is enough. The wait
    // after it is needed because kill() returns before the process is gone.
    holder.kill();
    QVERIFY(holder.waitForFinished(60000));
    save_marked(QStringLiteral("CS11"), QStringLiteral("s1"), 50, QString(), {}, DatabaseManager::GUI_BUSY_TIMEOUT_MS);
    QCOMPARE(raw_query(db.path(), QStringLiteral("SELECT COUNT(*) FROM results")).at(0).at(0).toInt(), 1);
}

void TestDatabaseManager::stored_results_come_back_whole_data()
{
    QTest::addColumn<MarkedSubmission>("marked");
    // Takes its rows from the list of fixtures, so a fixture added there is tried here without a
    // change to this test.
    for (const auto& [name, marked] : fixtures::all())
        QTest::newRow(name) << marked;
}

// What the window brings back of an assessment days later is every result as it was shown, with
// its evidence and the scheme that marked it.
void TestDatabaseManager::stored_results_come_back_whole()
{
    QFETCH(MarkedSubmission, marked);
    TempDatabase db;
    // The result names its course itself, beside the one passed to save_result; the two are made
    // to agree.
    marked.result.course_code = QStringLiteral("CS101");
    const MarkingScheme scheme = fixtures::own_scheme();
    // A second early, because the stored time has lost its fraction of a second.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    DatabaseManager::save_result(QStringLiteral("CS101"), QStringLiteral("Essay 1"), marked, scheme);
    const QVector<StoredResult> results =
        DatabaseManager::get_results(QStringLiteral("CS101"), QStringLiteral("Essay 1"));
    QCOMPARE(results.size(), 1);
    const StoredResult& stored = results.first();
    QCOMPARE(stored.course_code, QStringLiteral("CS101"));
    QCOMPARE(stored.assessment, QStringLiteral("Essay 1"));
    // The differences come as a list of texts, so a failure can show what differs instead of only
    // that something does.
    QCOMPARE(fixtures::differences(marked, stored.marked), QStringList());
    QCOMPARE(stored.scheme_name, scheme.name);
    // The hash is there beside the name because a scheme can be changed and keep its name.
    QCOMPARE(stored.scheme_sha256, scheme_sha256(scheme));
    const QDateTime graded = QDateTime::fromString(stored.date_graded, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QVERIFY2(graded >= before && graded <= QDateTime::currentDateTime(), qPrintable(stored.date_graded));

    // The breakdown's stored text is still the one every earlier reader of the file knows.
    QCOMPARE(raw_query(db.path(), QStringLiteral("SELECT breakdown_json, student_display FROM results")).at(0),
             (Row{breakdown_json(marked.result.breakdown), marked.input.display}));
    const QVector<StudentRecord> students =
        DatabaseManager::get_students_by_course(QStringLiteral("CS101"), QStringLiteral("Essay 1"));
    QCOMPARE(students.size(), 1);
    QCOMPARE(students.first().student_identifier, marked.input.student);
    QCOMPARE(students.first().display, marked.input.display);
    QCOMPARE(students.first().outcome, marked.result.outcome);
    // The list gives 0 where there is no mark. The outcome, not the number, tells this from a real
    // 0.
    QCOMPARE(students.first().grade, marked.result.marked() ? marked.result.grade : 0);
}

// One course, two assessments, the same student in both: two records, each read with its own
// assessment; the unnamed one is QString() or "" alike.
void TestDatabaseManager::assessments_keep_their_results_apart()
{
    TempDatabase db;
    const MarkingScheme scheme = default_scheme();
    MarkedSubmission first = marked_result(QStringLiteral("s1"), 70, QStringLiteral("unnamed"), SAMPLE);
    MarkedSubmission second = marked_result(QStringLiteral("s1"), 55, QStringLiteral("essay"), {});
    DatabaseManager::save_result(QStringLiteral("CS101"), QString(), first, scheme);
    DatabaseManager::save_result(QStringLiteral("CS101"), QStringLiteral("Essay 1"), second, scheme);
    // The title differs from the one before only in case, which makes it a third assessment with a
    // record of its own.
    DatabaseManager::save_result(QStringLiteral("CS101"), QStringLiteral("essay 1"), second, scheme);
    QCOMPARE(record_count(db.path()), 3);

    // Leaving out the assessment means the unnamed one, not all of them: the same student has 55
    // in the others, and 70 has to come back.
    QCOMPARE(DatabaseManager::get_students_by_course(QStringLiteral("CS101")).at(0).grade, 70);
    QCOMPARE(DatabaseManager::get_students_by_course(QStringLiteral("CS101"), QStringLiteral("")).size(), 1);
    const QVector<StudentRecord> essay =
        DatabaseManager::get_students_by_course(QStringLiteral("CS101"), QStringLiteral("Essay 1"));
    QCOMPARE(essay.size(), 1);
    QCOMPARE(essay.first().grade, 55);
    QCOMPARE(DatabaseManager::get_results(QStringLiteral("CS101"), QString()).at(0).marked.result.feedback,
             QStringLiteral("unnamed"));
    QCOMPARE(
        DatabaseManager::get_results(QStringLiteral("CS101"), QStringLiteral("Essay 1")).at(0).marked.result.feedback,
        QStringLiteral("essay"));
    // An unknown title gives no results and no error.
    QCOMPARE(DatabaseManager::get_results(QStringLiteral("CS101"), QStringLiteral("Essay 2")).size(), 0);
    // Three assessments, but the course is listed once.
    QCOMPARE(DatabaseManager::get_all_courses(), QStringList{QStringLiteral("CS101")});
}

// Marking a student again for the same assessment replaces the record, input and evidence too,
// and keeps its id; nothing of the first marking is left in it.
void TestDatabaseManager::marking_again_replaces_the_whole_result()
{
    TempDatabase db;
    const MarkedSubmission first = fixtures::canvas_marked();
    // Marked from another kind of file, so the input and the evidence differ as well as the mark,
    // and anything left of the first would show.
    MarkedSubmission again = fixtures::pdf_marked();
    // The same student in the same assessment is what makes this a second marking. With another
    // name it would simply add a record.
    again.input.student = first.input.student;
    DatabaseManager::save_result(QStringLiteral("CS101"), QStringLiteral("Essay 1"), first, fixtures::own_scheme());
    const QVariant id = raw_query(db.path(), QStringLiteral("SELECT id FROM results")).at(0).at(0);
    DatabaseManager::save_result(QStringLiteral("CS101"), QStringLiteral("Essay 1"), again, default_scheme());

    QCOMPARE(record_count(db.path()), 1);
    QCOMPARE(raw_query(db.path(), QStringLiteral("SELECT id FROM results")).at(0).at(0), id);
    const QVector<StoredResult> results =
        DatabaseManager::get_results(QStringLiteral("CS101"), QStringLiteral("Essay 1"));
    QCOMPARE(results.size(), 1);
    QCOMPARE(fixtures::differences(again, results.first().marked), QStringList());
    // The scheme's name and hash belong to the marking too: the first was done with another
    // scheme, and its values must not stay.
    QCOMPARE(results.first().scheme_name, QStringLiteral("Brinmoor standard"));
    QCOMPARE(results.first().scheme_sha256, scheme_sha256(default_scheme()));
}

void TestDatabaseManager::not_marked_has_no_grade_data()
{
    QTest::addColumn<MarkedSubmission>("marked");
    QTest::addRow("not marked") << fixtures::not_marked();
    QTest::addRow("unsupported") << fixtures::unsupported();
}

// A file not marked has no mark: NULL in the file, not 0, even when the result holds a number.
void TestDatabaseManager::not_marked_has_no_grade()
{
    QFETCH(MarkedSubmission, marked);
    TempDatabase db;
    // A number planted beside an outcome that has no mark, to show that the outcome decides what
    // is stored.
    marked.result.grade = 37;
    DatabaseManager::save_result(QStringLiteral("CS101"), QString(), marked, default_scheme());
    const Row row = raw_query(db.path(), QStringLiteral("SELECT grade, outcome FROM results")).at(0);
    // The table's CHECK ties both columns together: 37 beside an outcome other than 'marked' gives
    // 0 = 1 and is refused, and so is 'marked' without a grade, 1 = 0. The save therefore has to
    // turn the number into NULL itself. isNull is used because toInt would make 0 of it.
    QVERIFY(row.at(0).isNull());
    QCOMPARE(row.at(1).toString(), outcome_name(marked.result.outcome));
    const StudentRecord record = DatabaseManager::get_students_by_course(QStringLiteral("CS101")).at(0);
    QVERIFY(!record.marked());
    QCOMPARE(record.outcome, marked.result.outcome);
    QCOMPARE(record.grade, 0);
    const StoredResult stored = DatabaseManager::get_results(QStringLiteral("CS101"), QString()).at(0);
    QCOMPARE(stored.marked.result.outcome, marked.result.outcome);
    QVERIFY(!stored.marked.result.marked());
    // And the file itself refuses a mark beside a result that has none.
    QVERIFY(raw_query(db.path(), QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'results'"))
                .at(0)
                .at(0)
                .toString()
                .contains(QLatin1String("CHECK ((grade IS NULL) = (outcome <> 'marked'))")));
}

// An assessment saved keeps its scheme, a second save replaces it; one with results that was never
// saved is listed with the default scheme. The unnamed one comes first, the others by title.
void TestDatabaseManager::assessments_saved_and_listed()
{
    TempDatabase db;
    const MarkingScheme own = fixtures::own_scheme();
    MarkingScheme changed = own;
    // One changed number is enough to tell the second save of Essay 1 from the first.
    changed.length.min_words = 900;
    // Essay 2 is saved before Essay 1, so a list in order of saving would not pass for one sorted
    // by title.
    DatabaseManager::save_assessment({QStringLiteral("CS101"), QStringLiteral("Essay 2"), own});
    DatabaseManager::save_assessment({QStringLiteral("CS101"), QStringLiteral("Essay 1"), own});
    DatabaseManager::save_assessment({QStringLiteral("MA20"), QStringLiteral("Proofs"), own});
    // Read before the second save, to compare the time of creation afterwards.
    const Row created = raw_query(db.path(), QStringLiteral("SELECT created, updated FROM assessments WHERE "
                                                            "title = 'Essay 1'"))
                            .at(0);
    DatabaseManager::save_assessment({QStringLiteral("CS101"), QStringLiteral("Essay 1"), changed});
    // The unnamed assessment and Draft are never saved as assessments; they exist only through the
    // results stored under them.
    DatabaseManager::save_result(QStringLiteral("CS101"), QString(),
                                 marked_result(QStringLiteral("s1"), 50, QString(), {}), default_scheme());
    DatabaseManager::save_result(QStringLiteral("CS101"), QStringLiteral("Draft"),
                                 marked_result(QStringLiteral("s1"), 50, QString(), {}), own);
    DatabaseManager::save_result(QStringLiteral("CS101"), QStringLiteral("Essay 1"),
                                 marked_result(QStringLiteral("s2"), 50, QString(), {}), own);

    // The list joins two sources: saved assessments and titles found only among the results. Essay
    // 1 is in both and must appear once, which makes four titles.
    const QVector<Assessment> assessments = DatabaseManager::get_assessments(QStringLiteral("CS101"));
    QStringList titles;
    for (const Assessment& a : assessments) {
        titles.append(a.title);
        QCOMPARE(a.course_code, QStringLiteral("CS101"));
    }
    QCOMPARE(titles,
             (QStringList{QString(), QStringLiteral("Draft"), QStringLiteral("Essay 1"), QStringLiteral("Essay 2")}));
    QCOMPARE(assessments.at(0).scheme, default_scheme());
    QCOMPARE(assessments.at(1).scheme, default_scheme());  // never saved: the scheme of its results is not its own
    QCOMPARE(assessments.at(2).scheme, changed);
    QCOMPARE(assessments.at(3).scheme, own);
    QCOMPARE(record_count(db.path()), 3);
    // Essay 1, Essay 2 and Proofs. Neither saving a result nor listing the assessments may add a
    // row for the unnamed one or for Draft.
    QCOMPARE(raw_query(db.path(), QStringLiteral("SELECT count(*) FROM assessments")).at(0).at(0).toInt(), 3);
    // Created once; the stored scheme is its canonical document.
    const Row now = raw_query(db.path(), QStringLiteral("SELECT created, scheme_json FROM assessments WHERE "
                                                        "title = 'Essay 1'"))
                        .at(0);
    QCOMPARE(now.at(0), created.at(0));
    // Compared as bytes with what scheme_json gives, so the stored form cannot drift from the one
    // used elsewhere.
    QCOMPARE(now.at(1).toString().toUtf8(), scheme_json(changed));

    // The single lookup follows the same rules as the list: the saved scheme where there is one,
    // the default for an assessment known only by its results.
    QCOMPARE(DatabaseManager::get_assessment(QStringLiteral("CS101"), QStringLiteral("Essay 1"))->scheme, changed);
    QCOMPARE(DatabaseManager::get_assessment(QStringLiteral("CS101"), QStringLiteral("Draft"))->scheme,
             default_scheme());
    QCOMPARE(DatabaseManager::get_assessment(QStringLiteral("CS101"), QString())->title, QStringLiteral(""));
    QVERIFY(!DatabaseManager::get_assessment(QStringLiteral("CS101"), QStringLiteral("Essay 3")));
    // The unnamed assessment is not made up for every course: MA20 has no results under it, so
    // there is none to find. The course code is compared with regard to case, as the next line
    // shows.
    QVERIFY(!DatabaseManager::get_assessment(QStringLiteral("MA20"), QString()));
    QVERIFY(!DatabaseManager::get_assessment(QStringLiteral("cs101"), QStringLiteral("Essay 1")));
    // A course with an assessment and no results yet is a course all the same.
    QCOMPARE(DatabaseManager::get_all_courses(), (QStringList{QStringLiteral("CS101"), QStringLiteral("MA20")}));
    QCOMPARE(DatabaseManager::get_assessments(QStringLiteral("MA20")).size(), 1);
    QCOMPARE(DatabaseManager::get_assessments(QStringLiteral("XX99")).size(), 0);
}

void TestDatabaseManager::unreadable_stored_result_names_its_student_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    // The expected beginning of the message after the student's name; only the start is compared.
    QTest::addColumn<QString>("problem");
    QTest::addRow("evidence") << "evidence_json"
                              << R"({"kind":"odt"})"
                              << "evidence.kind: unknown value \"odt\"";
    QTest::addRow("input") << "input_json"
                           << "[]"
                           << "(document): not an object";
    // Not valid JSON at all. The rest of the message is the parser's own wording, so the row stops
    // after the place.
    QTest::addRow("breakdown") << "breakdown"
                               << "{"
                               << "(document): ";
    // Not a column of the results: this value sends the test to the assessments table. That branch
    // does not use the expected problem, hence the empty text.
    QTest::addRow("assessment's scheme") << "scheme"
                                         << "{}"
                                         << "";
}

// A record edited behind the program's back is reported, naming the student and the key, rather
// than shown with some of it missing.
void TestDatabaseManager::unreadable_stored_result_names_its_student()
{
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QString, problem);
    TempDatabase db;
    DatabaseManager::save_assessment({QStringLiteral("CS101"), QStringLiteral("Essay 1"), default_scheme()});
    DatabaseManager::save_result(QStringLiteral("CS101"), QStringLiteral("Essay 1"), fixtures::docx_marked(),
                                 default_scheme());
    QString text;
    QString reason;
    if (column == QLatin1String("scheme")) {
        // The value is pasted between single quotes, so a row must not contain one. No WHERE is
        // needed with a single assessment in the file.
        raw_query(db.path(), QStringLiteral("UPDATE assessments SET scheme_json = '") + value + QLatin1Char('\''));
        try {
            DatabaseManager::get_assessments(QStringLiteral("CS101"));
        } catch (const DatabaseError& error) {
            text = error.text;
            reason = error.reason;
        }
        // If nothing was thrown the reason is still empty, and the check fails here, so no
        // separate flag is needed.
        QVERIFY2(reason.startsWith(QStringLiteral("the scheme of the assessment \"Essay 1\" cannot be read: ")),
                 qPrintable(reason));
        // The text is made of the reason, the action and the path. The action differs from the one
        // for results, which tells the user which part of the file is damaged.
        QCOMPARE(text, reason + QStringLiteral(" (reading the course's assessments, ") + db.path() + QLatin1Char(')'));
        return;
    }
    // Changes the stored record directly, since the manager itself would not write such a value.
    // The column name cannot be bound, so it is spliced in from the fixed rows above.
    raw_query(db.path(),
              QStringLiteral("UPDATE results SET ") + column + QStringLiteral(" = '") + value + QLatin1Char('\''));
    try {
        DatabaseManager::get_results(QStringLiteral("CS101"), QStringLiteral("Essay 1"));
    } catch (const DatabaseError& error) {
        text = error.text;
        reason = error.reason;
    }
    // S100 is the student in the docx fixture. One unreadable record makes the whole call fail,
    // rather than being left out of the list unnoticed.
    QVERIFY2(reason.startsWith(QStringLiteral("the stored result of S100 cannot be read: ") + problem),
             qPrintable(reason));
    QCOMPARE(text, reason + QStringLiteral(" (reading the assessment's results, ") + db.path() + QLatin1Char(')'));
    // The list of students needs none of it.
    QCOMPARE(DatabaseManager::get_students_by_course(QStringLiteral("CS101"), QStringLiteral("Essay 1")).size(), 1);
}

// Makes a core application without a GUI, so the tests run without a display. The .moc file is
// included after it because a class with Q_OBJECT in a .cpp file has its generated code compiled
// in the same place.
QTEST_GUILESS_MAIN(TestDatabaseManager)
#include "test_database_manager.moc"
