/*
 * Builds results databases of versions 0, 1 and 2, and one marked as version 4, in a temporary
 * folder, and checks what DatabaseManager makes of them: the rows, the layout, the copy kept
 * beside the file and the text printed. An old file is written with raw SQL, its bytes are read
 * before DatabaseManager first touches it, and the upgrade then runs as part of an ordinary call
 * such as create_table. DatabaseManager finds its file through the static DB_PATH, so a test that
 * points it elsewhere must point it back before going on. Where two programs matter, a helper
 * process opens the same file, driven by lines over its pipes.
 */
#include "storage/database_manager.h"
#include "storage/result_json.h"
#include "support/file_size_limit.h"
#include "support/raw_database.h"
#include "support/stdout_capture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <unistd.h>

namespace {

using Row = QVariantList;

// A record as version 0 of the database kept it; every value as stored, NULL included.
struct OldRecord {
    QString course;
    QString student;
    QVariant grade;
    // These three columns may be NULL in the old table, and a QVariant can carry that: a null one
    // is stored as NULL, while one holding an empty string is stored as empty text. CLASS has both
    // cases, "bare" with NULL and "odd" with empty feedback.
    QVariant feedback;
    QVariant breakdown_json;
    QVariant date_graded;
};

// The table of version 0, as the program created it.
const QString VERSION_0_TABLE = QStringLiteral("CREATE TABLE IF NOT EXISTS results ("
                                               "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                               "course_code TEXT NOT NULL, "
                                               "student_identifier TEXT NOT NULL, "
                                               "grade INTEGER NOT NULL, "
                                               "feedback TEXT, "
                                               "breakdown_json TEXT, "
                                               "date_graded TEXT)");

// A database file of version 0 holding `records`, in their order (their ids 1, 2, ...).
void write_version_0(const QString& path, const QVector<OldRecord>& records)
{
    // A connection name of its own keeps this apart from any connection DatabaseManager or
    // raw_query has open in the same process.
    const QString name = QStringLiteral("version-0");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // A failing QVERIFY returns from this helper only. The calling test is marked as failed
        // but runs on, so its later checks may fail as well; the first message is the one to read.
        QVERIFY(db.open());
        QSqlQuery query(db);
        // No user_version is written here: SQLite gives 0 for a file that never set it, and that
        // is what makes this a file of version 0.
        QVERIFY2(query.exec(VERSION_0_TABLE), qPrintable(query.lastError().text()));
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO results (course_code, student_identifier, grade, feedback, "
                                             "breakdown_json, date_graded) VALUES (?, ?, ?, ?, ?, ?)")));
        // The statement is prepared once. After each exec the positional binding starts again at
        // the first placeholder, so the six values must be added in the order of the column list.
        for (const OldRecord& r : records) {
            query.addBindValue(r.course);
            query.addBindValue(r.student);
            query.addBindValue(r.grade);
            query.addBindValue(r.feedback);
            query.addBindValue(r.breakdown_json);
            query.addBindValue(r.date_graded);
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
        db.close();
    }
    // removeDatabase must come after the block has ended: while a QSqlDatabase or QSqlQuery of the
    // connection still exists, Qt warns that it is in use and the queries stop working.
    QSqlDatabase::removeDatabase(name);
}

// The tables of version 1, as the program created them.
const QStringList VERSION_1_TABLES{
    QStringLiteral("CREATE TABLE assessments (id INTEGER PRIMARY KEY AUTOINCREMENT, course_code TEXT NOT NULL, "
                   "title TEXT NOT NULL, scheme_json TEXT NOT NULL, created TEXT NOT NULL, updated TEXT NOT NULL, "
                   "UNIQUE (course_code, title))"),
    QStringLiteral("CREATE TABLE results (id INTEGER PRIMARY KEY AUTOINCREMENT, course_code TEXT NOT NULL, "
                   "assessment TEXT NOT NULL, student_identifier TEXT NOT NULL, student_display TEXT, "
                   "outcome TEXT NOT NULL CHECK (outcome IN ('marked', 'not_marked', 'unsupported', "
                   "'not_installed')), grade INTEGER, feedback TEXT, breakdown TEXT, breakdown_json TEXT, "
                   "evidence_json TEXT, input_json TEXT, scheme_name TEXT, scheme_sha256 TEXT, date_graded TEXT, "
                   "UNIQUE (course_code, assessment, student_identifier), "
                   "CHECK ((grade IS NULL) = (outcome <> 'marked')))"),
};

// A database file of version 1: an assessment "Essay 1" of CS101 saved with the default scheme, and
// results in it and in the course's unnamed assessment, one of them not marked.
void write_version_1(const QString& path)
{
    // As in write_version_0, the inner block ends the database and query objects before the named
    // connection is removed.
    const QString name = QStringLiteral("version-1");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (const QString& table : VERSION_1_TABLES)
            QVERIFY2(query.exec(table), qPrintable(query.lastError().text()));
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO assessments (course_code, title, scheme_json, created, "
                                             "updated) VALUES ('CS101', 'Essay 1', ?, '2026-01-05 10:00:00', "
                                             "'2026-01-05 10:00:00')")));
        // The scheme is stored as the JSON text this program writes for its default scheme, so
        // reading the assessment back has a real scheme to parse.
        query.addBindValue(QString::fromUtf8(scheme_json(default_scheme())));
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        const QString breakdown = QStringLiteral("[{\"category\": \"Content\", \"kind\": \"share\", \"points\": 30, "
                                                 "\"maximum\": 40, \"deduction\": 0, \"comment\": \"Rubric\"}]");
        // The rows must meet the constraints of version 1. The grade is NULL exactly where the
        // outcome is not 'marked', so S2 has no 0 there, and S1 may appear twice because the
        // unique key includes the assessment: 'Essay 1' in one row, the empty title in the other.
        for (const QString& values :
             {QStringLiteral("('CS101', 'Essay 1', 'S1', 'S1 \u00b7 Ann', 'marked', 74, 'Grading Complete.', ?, "
                             "'[[\"Content\", \"30/40\", \"Rubric\"]]', NULL, NULL, 'Brinmoor standard', 'abc', "
                             "'2026-01-05 10:01:00')"),
              QStringLiteral("('CS101', 'Essay 1', 'S2', NULL, 'not_marked', NULL, 'Error: damaged', ?, NULL, NULL, "
                             "NULL, 'Brinmoor standard', 'abc', '2026-01-05 10:02:00')"),
              QStringLiteral("('CS101', '', 'S1', NULL, 'marked', 50, NULL, ?, NULL, NULL, NULL, NULL, NULL, "
                             "'2025-12-01 09:00:00')")}) {
            QVERIFY(query.prepare(QStringLiteral("INSERT INTO results (course_code, assessment, student_identifier, "
                                                 "student_display, outcome, grade, feedback, breakdown, "
                                                 "breakdown_json, evidence_json, input_json, scheme_name, "
                                                 "scheme_sha256, date_graded) VALUES ") +
                                  values));
            // Each row's text holds one placeholder, in the breakdown column, so this single
            // binding fits all three statements.
            query.addBindValue(breakdown);
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
        // Without this the file would count as version 0, although its tables are those of version
        // 1.
        QVERIFY(query.exec(QStringLiteral("PRAGMA user_version = 1")));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// A file that cannot be opened gives an empty array, the same as an empty file. Comparing a copy
// with a non-empty original therefore fails when the copy is missing.
QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The copies kept beside the database, by name.
QStringList copies(const QString& folder)
{
    // The pattern holds the database's own file name, so path_ must keep the name init gives it.
    // Sorting by name makes the order of the list settled; with one copy, first() is that copy.
    return QDir(folder).entryList({QStringLiteral("brinmoor_grading.db.bak-*")}, QDir::Files, QDir::Name);
}

// The name of the day's copy, "-N" after it unless N is 1; either day's when the test ran over midnight.
bool is_copy_of_today(const QString& name, const QDate& started, int n = 1)
{
    // `started` is to be taken before the upgrade runs. A test begun on 2024-03-05 just before
    // midnight may find a copy named for 2024-03-05 or for 2024-03-06, and both are accepted.
    for (const QDate& day : {started, QDate::currentDate()}) {
        QString expected = QStringLiteral("brinmoor_grading.db.bak-") + day.toString(QStringLiteral("yyyy-MM-dd"));
        // For n = 2 the name ends in "-2"; the first copy of a day has no number at all.
        if (n > 1)
            expected += QLatin1Char('-') + QString::number(n);
        if (name == expected)
            return true;
    }
    return false;
}

// raw_query gives rows of values, so at(0).at(0) is the first column of the first row. The counts
// further down are read in the same way.
int user_version(const QString& path)
{
    return raw_query(path, QStringLiteral("PRAGMA user_version")).at(0).at(0).toInt();
}

// Eight records, each for a case of its own; their places matter, as the expected outcomes are
// listed in the same order. "s1" is in two courses and must stay two students. "broken" and "old"
// had a grade of 0 that stood for no mark, with two different marks texts, and "img" had one for
// an unsupported file. "img" also has a date in another form, "bare" has NULL in each column that
// allows it, and "odd" has a marks text that is not in whole numbers.
const QVector<OldRecord> CLASS{
    {QStringLiteral("CS101"), QStringLiteral("s1"), 88, QStringLiteral("Grading Complete. See breakdown for details."),
     QStringLiteral("[[\"Font Name\", \"15/15\", \"Correct (Times New Roman)\"], [\"Font Size\", \"0/15\", \"Lost 15 "
                    "pts: Incorrect size detected.\"], [\"Content\", \"32/40\", \"Rubric match: 80%\"]]"),
     QStringLiteral("2024-03-05 14:07:09")},
    {QStringLiteral("CS101"), QStringLiteral("\u00e9l\u00e8ve \u5b66\u751f"), 40, QStringLiteral("Tr\u00e8s bien"),
     QStringLiteral("[[\"Format Penalty\", \"-40\", \"Deduction: \\u00e9\"], [\"Cap Rule\", \"-5\", \"capped\"]]"),
     QStringLiteral("2023-12-31 23:59:59")},
    {QStringLiteral("CS101"), QStringLiteral("broken"), 0, QStringLiteral("Error: The file is damaged"),
     QStringLiteral("[[\"Error\", \"Not marked\", \"The file is damaged\"]]"), QStringLiteral("2024-03-05 14:07:10")},
    {QStringLiteral("MA20"), QStringLiteral("s1"), 75, QStringLiteral("Grading Complete. See breakdown for details."),
     QStringLiteral("[[\"Format\", \"N/A\", \"PDF used (Formatting skipped)\"], [\"Content\", \"75\", \"Based on "
                    "length\"]]"),
     QStringLiteral("2022-01-01 00:00:00")},
    {QStringLiteral("MA20"), QStringLiteral("old"), 0, QStringLiteral("Error: Cannot open"),
     QStringLiteral("[[\"Error\", \"0\", \"Cannot open\"]]"), QStringLiteral("2021-06-30 08:00:00")},
    {QStringLiteral("PH1"), QStringLiteral("img"), 0, QStringLiteral("Unsupported file format."),
     QStringLiteral("[[\"Error\", \"Not marked\", \"File format not supported\"]]"), QStringLiteral("05/03/2024")},
    {QStringLiteral("PH1"), QStringLiteral("bare"), 40, QVariant(QVariant::String), QVariant(QVariant::String),
     QVariant(QVariant::String)},
    {QStringLiteral("PH1"), QStringLiteral("odd"), 12, QStringLiteral(""),
     QStringLiteral("[[\"Length\", \"12.5/20\", \"hand-edited\"]]"), QStringLiteral("2024-01-01 00:00:00")},
};

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. It
// calls init before and cleanup after each test, and again for each row of a test with data, so
// every row starts in an empty folder. A slot ending in _data supplies the rows of the slot named
// without that ending.
class TestDatabaseUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void upgrade_keeps_every_record();
    void upgrade_keeps_the_latest_of_repeated_records();
    void upgraded_once_and_copied_once();
    void upgrade_from_version_1_keeps_every_result();
    void upgrade_from_version_2_keeps_every_result();
    void copy_never_replaces_a_file();
    void new_file_needs_no_copy_data();
    void new_file_needs_no_copy();
    void newer_database_refused_untouched();
    void failed_copy_changes_nothing_data();
    void failed_copy_changes_nothing();
    void two_processes_upgrade_once();

private:
    // DB_PATH is static and outlives a test, so its earlier value is held here from init until
    // cleanup puts it back.
    QString saved_db_path_;
    // Owns the folder of the running test; resetting it deletes the folder with the database and
    // its copies, so none carry over to the next test.
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
};

void TestDatabaseUpgrade::init()
{
    saved_db_path_ = DatabaseManager::DB_PATH;
    // The order counts: the folder must exist before path_ is made from it, and path_ before
    // DB_PATH takes it.
    dir_ = std::make_unique<QTemporaryDir>();
    path_ = dir_->filePath(QStringLiteral("brinmoor_grading.db"));
    DatabaseManager::DB_PATH = path_;
}

void TestDatabaseUpgrade::cleanup()
{
    DatabaseManager::DB_PATH = saved_db_path_;
    // failed_copy_changes_nothing takes the write permission away and may return early on a failed
    // check. Without it the files inside could not be deleted, and the folder would stay behind.
    // cleanup runs after a failed test too.
    QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    dir_.reset();
}

// Every record becomes one of its course's unnamed assessment with its key, grade, feedback,
// breakdown text and date exactly as they were; a file that could not be marked has no mark; the
// file is kept as it was beside it.
void TestDatabaseUpgrade::upgrade_keeps_every_record()
{
    write_version_0(path_, CLASS);
    // Read before init_db, as the copy is held against these bytes afterwards; once upgraded,
    // path_ no longer has them.
    const QByteArray original = file_bytes(path_);
    const QDate started = QDate::currentDate();

    QString logged;
    {
        // The capture lasts for this block only, so its text must be taken inside it, and the
        // messages of the checks below are not caught in it.
        StdoutCapture out;
        DatabaseManager::init_db();
        logged = out.text();
    }
    QCOMPARE(user_version(path_), DatabaseManager::SCHEMA_VERSION);
    const QStringList kept = copies(dir_->path());
    QCOMPARE(kept.size(), 1);
    QVERIFY2(is_copy_of_today(kept.first(), started), qPrintable(kept.first()));
    const QString copy = dir_->filePath(kept.first());
    QCOMPARE(file_bytes(copy), original);
    // init_db prints its own line first and then the upgrade's. The tests that call create_table
    // expect the upgrade's line alone.
    QCOMPARE(logged, QStringLiteral("Database initialized at: ") + path_ +
                         QStringLiteral("\nResults database upgraded to version 3; the earlier file is kept as ") +
                         copy + QLatin1Char('\n'));
    // The copy is still a database of version 0.
    QCOMPARE(user_version(copy), 0);

    // The column list fixes the numbers used in the loop: 0 is the id, 5 the grade, 7 the
    // breakdown text, 9 to 11 the columns version 0 did not have. ORDER BY id puts row i beside
    // record i of CLASS.
    const QVector<Row> rows = raw_query(
        path_, QStringLiteral("SELECT id, course_code, assessment, student_identifier, outcome, grade, feedback, "
                              "breakdown_json, date_graded, student_display, evidence_json, input_json, scheme_name, "
                              "scheme_sha256 FROM results ORDER BY id"));
    QCOMPARE(rows.size(), CLASS.size());
    // In the order of CLASS: the third and fifth records are the two "Error: ..." ones and the
    // sixth is the unsupported file. All three had a grade of 0 in the old table.
    const QStringList outcomes{QStringLiteral("marked"), QStringLiteral("marked"),     QStringLiteral("not_marked"),
                               QStringLiteral("marked"), QStringLiteral("not_marked"), QStringLiteral("unsupported"),
                               QStringLiteral("marked"), QStringLiteral("marked")};
    for (int i = 0; i < rows.size(); ++i) {
        const Row& row = rows.at(i);
        const OldRecord& old = CLASS.at(i);
        const QByteArray at = old.course.toUtf8() + '/' + old.student.toUtf8();
        // The ids are kept, not given anew: write_version_0 numbered the records from 1, so the
        // record at i has id i + 1.
        QCOMPARE(row.at(0).toInt(), i + 1);
        QCOMPARE(row.at(1).toString(), old.course);
        QCOMPARE(row.at(2).toString(), QStringLiteral(""));
        // The comparison above cannot tell NULL from empty text, since both read as an empty
        // string. The difference matters: SQLite counts NULLs as distinct in a unique key, so a
        // NULL title would let one student in twice.
        QVERIFY2(!row.at(2).isNull(), at.constData());
        QCOMPARE(row.at(3).toString(), old.student);
        QCOMPARE(row.at(4).toString(), outcomes.at(i));
        // toInt gives 0 for NULL, so a comparison of numbers would not show a 0 left in a row
        // without a mark; that case is checked with isNull instead.
        if (outcomes.at(i) == QLatin1String("marked"))
            QCOMPARE(row.at(5).toInt(), old.grade.toInt());
        else
            QVERIFY2(row.at(5).isNull(), at.constData());  // no mark, not 0
        // For feedback, breakdown and date both checks are needed: isNull tells the NULL of "bare"
        // from the empty feedback of "odd", which toString gives as equal strings.
        QCOMPARE(row.at(6).isNull(), old.feedback.isNull());
        QCOMPARE(row.at(6).toString(), old.feedback.toString());
        QCOMPARE(row.at(7).isNull(), old.breakdown_json.isNull());
        QCOMPARE(row.at(7).toString(), old.breakdown_json.toString());
        QCOMPARE(row.at(8).isNull(), old.date_graded.isNull());
        QCOMPARE(row.at(8).toString(), old.date_graded.toString());
        for (int k = 9; k <= 11; ++k)
            QVERIFY2(row.at(k).isNull(), at.constData());  // no display, evidence or input kept then
        QCOMPARE(row.at(12).toString(), QStringLiteral("Brinmoor standard"));
        QVERIFY2(row.at(13).isNull(), at.constData());  // the keywords it was given are not known
    }

    // Read back as results: the typed breakdown rebuilt where the marks text allows it.
    QCOMPARE(DatabaseManager::get_all_courses(),
             (QStringList{QStringLiteral("CS101"), QStringLiteral("MA20"), QStringLiteral("PH1")}));
    // Results come back in order of student, not of id: "broken", "s1" and then the accented name,
    // whose ids are 3, 1 and 2. The indexes below rest on that order.
    const QVector<StoredResult> cs101 = DatabaseManager::get_results(QStringLiteral("CS101"), QString());
    QCOMPARE(cs101.size(), 3);
    QCOMPARE(cs101.at(0).marked.input.student, QStringLiteral("broken"));
    QCOMPARE(cs101.at(0).marked.result.outcome, GradingResult::Outcome::NotMarked);
    QCOMPARE(cs101.at(0).marked.result.breakdown,
             Breakdown{BreakdownEntry::failure(QStringLiteral("The file is damaged"))});
    QCOMPARE(cs101.at(1).marked.input.student, QStringLiteral("s1"));
    // The table holds NULL for the display name, as checked above; on reading, the student
    // identifier takes its place.
    QCOMPARE(cs101.at(1).marked.input.display, QStringLiteral("s1"));
    QCOMPARE(cs101.at(1).marked.result.grade, 88);
    QCOMPARE(cs101.at(1).marked.result.course_code, QStringLiteral("CS101"));
    QCOMPARE(cs101.at(1).marked.result.evidence.kind, Evidence::Kind::None);
    QCOMPARE(cs101.at(1).date_graded, QStringLiteral("2024-03-05 14:07:09"));
    // The old marks texts are turned into typed entries: "15/15" becomes 15 of 15 and "0/15"
    // becomes 0 of 15, both as criteria, while "32/40" under "Content" becomes a share.
    QCOMPARE(
        cs101.at(1).marked.result.breakdown,
        (Breakdown{
            BreakdownEntry::criterion(QStringLiteral("Font Name"), 15, 15, QStringLiteral("Correct (Times New Roman)")),
            BreakdownEntry::criterion(QStringLiteral("Font Size"), 0, 15,
                                      QStringLiteral("Lost 15 pts: Incorrect size detected.")),
            BreakdownEntry::share(QStringLiteral("Content"), 32, 40, QStringLiteral("Rubric match: 80%"))}));
    // "-40" becomes a deduction of 40, with the sign carried by the kind of entry. The comment was
    // stored with a JSON escape, which is decoded here to the letter itself, while the raw column
    // checked above still holds the escape as written.
    QCOMPARE(
        cs101.at(2).marked.result.breakdown,
        (Breakdown{BreakdownEntry::deducted(QStringLiteral("Format Penalty"), 40, QStringLiteral("Deduction: \u00e9")),
                   BreakdownEntry::deducted(QStringLiteral("Cap Rule"), 5, QStringLiteral("capped"))}));
    const QVector<StoredResult> ma20 = DatabaseManager::get_results(QStringLiteral("MA20"), QString());
    // This is "old", whose marks text is "0" and not "Not marked" as for "broken"; it has to count
    // as not marked all the same.
    QCOMPARE(ma20.at(0).marked.result.outcome, GradingResult::Outcome::NotMarked);
    // A plain "75" with no maximum beside it becomes a score, not a share or a criterion.
    QCOMPARE(ma20.at(1).marked.result.breakdown.at(1),
             BreakdownEntry::score(QStringLiteral("Content"), 75, QStringLiteral("Based on length")));
    const QVector<StoredResult> ph1 = DatabaseManager::get_results(QStringLiteral("PH1"), QString());
    QCOMPARE(ph1.size(), 3);
    QCOMPARE(ph1.at(0).marked.input.student, QStringLiteral("bare"));
    QCOMPARE(ph1.at(0).marked.result.breakdown, Breakdown());
    QCOMPARE(ph1.at(1).marked.result.outcome, GradingResult::Outcome::Unsupported);
    QCOMPARE(ph1.at(1).marked.result.breakdown,
             Breakdown{BreakdownEntry::failure(QStringLiteral("File format not supported"), 100)});
    // A marks text the rules never write is kept as text, with no typed breakdown made up from it.
    QCOMPARE(ph1.at(2).marked.input.student, QStringLiteral("odd"));
    QCOMPARE(ph1.at(2).marked.result.breakdown, Breakdown());
    // The typed column is NULL, not an empty list, while breakdown_json still has the hand-edited
    // text, as the loop above has checked.
    QCOMPARE(raw_query(path_, QStringLiteral("SELECT breakdown FROM results WHERE student_identifier = 'odd'"))
                 .at(0)
                 .at(0)
                 .isNull(),
             true);

    const QVector<StudentRecord> students = DatabaseManager::get_students_by_course(QStringLiteral("CS101"));
    QCOMPARE(students.size(), 3);
    QCOMPARE(students.at(0).marked(), false);
    // The first student is "broken". Its stored grade is NULL, but a StudentRecord gives 0, so
    // marked() has to be asked before the number means anything.
    QCOMPARE(students.at(0).grade, 0);
    QCOMPARE(students.at(2).student_identifier, QStringLiteral("\u00e9l\u00e8ve \u5b66\u751f"));
    QCOMPARE(students.at(2).display, QStringLiteral("\u00e9l\u00e8ve \u5b66\u751f"));
    QCOMPARE(students.at(2).date_graded, QStringLiteral("2023-12-31 23:59:59"));
    QCOMPARE(students.at(2).grade, 40);

    // The course's unnamed assessment, never saved, by the default scheme.
    const QVector<Assessment> assessments = DatabaseManager::get_assessments(QStringLiteral("MA20"));
    QCOMPARE(assessments.size(), 1);
    QCOMPARE(assessments.first().title, QStringLiteral(""));
    QCOMPARE(assessments.first().scheme, default_scheme());
    // The assessment listed above has no row of its own: it is given because the course has
    // results under the empty title, and reading it does not save it.
    QCOMPARE(raw_query(path_, QStringLiteral("SELECT count(*) FROM assessments")).at(0).at(0).toInt(), 0);
    // No helper table may stay behind from the upgrade. In LIKE the underscore stands for any one
    // character, so this finds each name that starts with "results" and goes on, but not the table
    // "results" itself.
    QCOMPARE(raw_query(path_, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name LIKE 'results_%'"))
                 .at(0)
                 .at(0)
                 .toInt(),
             0);

    // New results go beside the old ones, after their ids.
    MarkedSubmission marked;
    marked.input.student = QStringLiteral("s2");
    marked.result.grade = 70;
    DatabaseManager::save_result(QStringLiteral("CS101"), QString(), marked, default_scheme());
    // The numbering goes on from the old records: after ids 1 to 8 the new result gets 9.
    QCOMPARE(
        raw_query(path_, QStringLiteral("SELECT id FROM results WHERE student_identifier = 's2'")).at(0).at(0).toInt(),
        CLASS.size() + 1);
}

// A file of version 1 gains the lecturer's part of each result (none yet: every result Marked, no
// final mark, no comment, no digest), the assessments their workflow (off) and an empty history;
// every value it had stays, and the file is kept as it was beside it.
void TestDatabaseUpgrade::upgrade_from_version_1_keeps_every_result()
{
    write_version_1(path_);
    const QByteArray original = file_bytes(path_);
    // SELECT * gives the columns in table order, so these rows can be compared by position later,
    // provided the new columns stand after the old ones.
    const QVector<Row> results_before = raw_query(path_, QStringLiteral("SELECT * FROM results ORDER BY id"));
    const QVector<Row> assessments_before = raw_query(path_, QStringLiteral("SELECT * FROM assessments ORDER BY id"));
    const QDate started = QDate::currentDate();

    QString logged;
    {
        StdoutCapture out;
        DatabaseManager::create_table();
        logged = out.text();
    }
    QCOMPARE(user_version(path_), DatabaseManager::SCHEMA_VERSION);
    const QStringList kept = copies(dir_->path());
    QCOMPARE(kept.size(), 1);
    QVERIFY2(is_copy_of_today(kept.first(), started), qPrintable(kept.first()));
    const QString copy = dir_->filePath(kept.first());
    QCOMPARE(file_bytes(copy), original);
    QCOMPARE(user_version(copy), 1);
    QCOMPARE(logged, QStringLiteral("Results database upgraded to version 3; the earlier file is kept as ") + copy +
                         QLatin1Char('\n'));

    // Every column of version 1 as it was, then the new ones.
    const QVector<Row> results = raw_query(path_, QStringLiteral("SELECT * FROM results ORDER BY id"));
    QCOMPARE(results.size(), results_before.size());
    for (int i = 0; i < results.size(); ++i) {
        // Each row is cut at the old width: the 15 columns of version 1 must be equal value for
        // value, and the remaining 6 are those the upgrade added.
        QCOMPARE(results.at(i).mid(0, results_before.at(i).size()), results_before.at(i));
        // final_mark, final_reason, comment, state, file_sha256, file_size
        const Row added = results.at(i).mid(results_before.at(i).size());
        QCOMPARE(added.size(), 6);
        // Index 3 is left out because the state is the one new column with a value; it is checked
        // on its own below.
        for (const int k : {0, 1, 2, 4, 5})
            QVERIFY2(added.at(k).isNull(), qPrintable(QString::number(k)));
        QCOMPARE(added.at(3).toString(), QStringLiteral("marked"));
    }
    const QVector<Row> assessments = raw_query(path_, QStringLiteral("SELECT * FROM assessments ORDER BY id"));
    QCOMPARE(assessments.size(), 1);
    QCOMPARE(assessments.at(0).mid(0, assessments_before.at(0).size()), assessments_before.at(0));
    // The workflow flag is the last column of the table, and 0 is off.
    QCOMPARE(assessments.at(0).last().toInt(), 0);
    QCOMPARE(raw_query(path_, QStringLiteral("SELECT count(*) FROM history")).at(0).at(0).toInt(), 0);
    // The same layout as a new file's.
    QTemporaryDir fresh_dir;
    const QString fresh = fresh_dir.filePath(QStringLiteral("new.db"));
    // The new file is made in another folder, so it cannot add to the copies beside path_. DB_PATH
    // has to go back before the next DatabaseManager call, which would otherwise work on the new
    // file.
    DatabaseManager::DB_PATH = fresh;
    DatabaseManager::create_table();
    DatabaseManager::DB_PATH = path_;
    // sqlite_master holds the text of each CREATE statement, so an upgraded table must match a new
    // one to the letter, not just have the same columns. Sorting by name removes the order in
    // which the tables were made.
    const QString layout = QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
    QCOMPARE(raw_query(path_, layout), raw_query(fresh, layout));

    // Read back, reviewed and stored again as any result of version 2.
    const QVector<StoredResult> essay =
        DatabaseManager::get_results(QStringLiteral("CS101"), QStringLiteral("Essay 1"));
    QCOMPARE(essay.size(), 2);
    QCOMPARE(essay.at(0).marked.result.grade, 74);
    QCOMPARE(essay.at(0).marked.review, Review());
    QVERIFY(!essay.at(0).marked.file.known());
    QCOMPARE(essay.at(1).marked.result.outcome, GradingResult::Outcome::NotMarked);
    QVERIFY(!DatabaseManager::get_assessment(QStringLiteral("CS101"), QStringLiteral("Essay 1"))->workflow);
    QVERIFY(DatabaseManager::adjust(QStringLiteral("CS101"), QStringLiteral("Essay 1"), QStringLiteral("S1"), 80,
                                    QStringLiteral("moderated"))
                .done());
    // The history was empty after the upgrade, so both entries come from the one adjustment above.
    QCOMPARE(DatabaseManager::history(QStringLiteral("CS101"), QStringLiteral("Essay 1")).size(), 2);
    // S1 of the unnamed assessment keeps its 50: the adjustment was for the S1 of "Essay 1" only.
    QCOMPARE(DatabaseManager::get_results(QStringLiteral("CS101"), QString()).at(0).marked.result.grade, 50);
}

// A file of version 2 gains the fingerprints and the given texts, both empty; every row it had stays
// as it was, the file is kept beside it, and its results take fingerprints from then on.
void TestDatabaseUpgrade::upgrade_from_version_2_keeps_every_result()
{
    // Version 2's layout is the current one without the two tables: made by this program in a file
    // of its own, which this process then never opens again.
    QTemporaryDir made_dir;
    const QString made = made_dir.filePath(QStringLiteral("version-2.db"));
    DatabaseManager::DB_PATH = made;
    {
        StdoutCapture quiet;
        DatabaseManager::create_table();
        MarkedSubmission marked;
        marked.input.student = QStringLiteral("S1");
        marked.input.path = QStringLiteral("/home/lecturer/S1.docx");
        marked.result.grade = 70;
        marked.result.feedback = QStringLiteral("Grading Complete.");
        DatabaseManager::save_result(QStringLiteral("CS101"), QStringLiteral("Essay 1"), marked, default_scheme());
        // The final mark of 75 beside the grade of 70 gives the upgrade a review and a history to
        // keep, not just a bare result.
        DatabaseManager::adjust(QStringLiteral("CS101"), QStringLiteral("Essay 1"), QStringLiteral("S1"), 75,
                                QStringLiteral("moderated"));
    }
    DatabaseManager::DB_PATH = path_;
    // Dropping the two tables and setting the number back both count: the number decides which
    // upgrade is run, and the tables must be missing for that upgrade to have something to add.
    raw_query(made, QStringLiteral("DROP TABLE fingerprints"));
    raw_query(made, QStringLiteral("DROP TABLE given_texts"));
    raw_query(made, QStringLiteral("PRAGMA user_version = 2"));
    // QFile::copy does not overwrite, so this relies on path_ not existing yet; no DatabaseManager
    // call has been made on it so far.
    QVERIFY(QFile::copy(made, path_));
    const QByteArray original = file_bytes(path_);
    // One query covers both tables. UNION ALL needs equal numbers of columns, so the count of the
    // history is filled up with 20 NULLs to the 21 columns of results. A column added to or taken
    // from results means changing the number of NULLs here.
    const QString rows = QStringLiteral(
        "SELECT * FROM results UNION ALL SELECT NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
        "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, count(*) FROM history");
    const QVector<Row> before = raw_query(path_, rows);

    QString logged;
    {
        StdoutCapture out;
        DatabaseManager::create_table();
        logged = out.text();
    }
    QCOMPARE(user_version(path_), DatabaseManager::SCHEMA_VERSION);
    const QStringList kept = copies(dir_->path());
    QCOMPARE(kept.size(), 1);
    const QString copy = dir_->filePath(kept.first());
    QCOMPARE(file_bytes(copy), original);
    QCOMPARE(user_version(copy), 2);
    QCOMPARE(logged, QStringLiteral("Results database upgraded to version 3; the earlier file is kept as ") + copy +
                         QLatin1Char('\n'));
    QCOMPARE(raw_query(path_, rows), before);
    QCOMPARE(raw_query(path_, QStringLiteral("SELECT count(*) FROM fingerprints")).at(0).at(0).toInt(), 0);
    QCOMPARE(raw_query(path_, QStringLiteral("SELECT count(*) FROM given_texts")).at(0).at(0).toInt(), 0);
    // The same layout as a new file's.
    QTemporaryDir fresh_dir;
    const QString fresh = fresh_dir.filePath(QStringLiteral("new.db"));
    DatabaseManager::DB_PATH = fresh;
    DatabaseManager::create_table();
    DatabaseManager::DB_PATH = path_;
    const QString layout = QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
    QCOMPARE(raw_query(path_, layout), raw_query(fresh, layout));

    // The result is there with its review, with no fingerprints, and takes them.
    QCOMPARE(DatabaseManager::count_without_fingerprints(QStringLiteral("CS101"), QStringLiteral("Essay 1")), 1);
    const QVector<StoredResult> results =
        DatabaseManager::get_results(QStringLiteral("CS101"), QStringLiteral("Essay 1"));
    QCOMPARE(results.size(), 1);
    // This is the lecturer's 75, kept apart from the program's grade of 70.
    QCOMPARE(results.at(0).marked.review.final_mark, std::optional<int>(75));
    StoredFingerprints prints;
    prints.n = 4;
    prints.window = 5;
    prints.hashes = {11, 12};
    // The result is saved again under the same student, this time with fingerprints; one record is
    // expected afterwards, as the student is still one.
    DatabaseManager::save_marked_result(QStringLiteral("CS101"), QStringLiteral("Essay 1"), results.at(0).marked,
                                        default_scheme(), DatabaseManager::BUSY_TIMEOUT_MS, prints);
    const QVector<FingerprintRecord> records =
        DatabaseManager::get_fingerprints(QStringLiteral("CS101"), QStringLiteral("Essay 1"));
    QCOMPARE(records.size(), 1);
    QVERIFY(records.at(0).prints.hashes == prints.hashes);
}

// Version 0 could hold one student twice in a course (written by hand, or before the lookup took
// the lock); the upgrade keeps the one graded last, and the copy keeps both.
void TestDatabaseUpgrade::upgrade_keeps_the_latest_of_repeated_records()
{
    // The ids are 1 to 5 in this order. For s1 the later date has the lower id, so id 1 must win
    // over id 2, and going by the id alone would fail. For s2 the dates are equal and the higher
    // id decides, 4 over 3. The s1 of MA20 is another course's student and no repeat.
    write_version_0(path_, {{QStringLiteral("CS101"), QStringLiteral("s1"), 60, QStringLiteral("newest"),
                             QStringLiteral("[]"), QStringLiteral("2024-03-06 09:00:00")},
                            {QStringLiteral("CS101"), QStringLiteral("s1"), 50, QStringLiteral("older"),
                             QStringLiteral("[]"), QStringLiteral("2024-03-05 09:00:00")},
                            {QStringLiteral("CS101"), QStringLiteral("s2"), 10, QStringLiteral("first"),
                             QStringLiteral("[]"), QStringLiteral("2024-03-05 09:00:00")},
                            {QStringLiteral("CS101"), QStringLiteral("s2"), 20, QStringLiteral("same time, later"),
                             QStringLiteral("[]"), QStringLiteral("2024-03-05 09:00:00")},
                            {QStringLiteral("MA20"), QStringLiteral("s1"), 30, QStringLiteral("other course"),
                             QStringLiteral("[]"), QStringLiteral("2020-01-01 00:00:00")}});
    QString logged;
    {
        StdoutCapture out;
        DatabaseManager::create_table();
        logged = out.text();
    }
    // Five records less the three kept makes 2. Only the end of the line is checked, since the
    // path of the copy stands before it.
    QVERIFY2(logged.endsWith(QLatin1String(" (2 repeated records of a student are only there: the latest was kept)\n")),
             qPrintable(logged));
    const QVector<Row> rows = raw_query(
        path_, QStringLiteral("SELECT id, course_code, student_identifier, feedback FROM results ORDER BY id"));
    // The kept rows hold on to their old ids, so gaps remain where the repeats were.
    QCOMPARE(rows, (QVector<Row>{{1, QStringLiteral("CS101"), QStringLiteral("s1"), QStringLiteral("newest")},
                                 {4, QStringLiteral("CS101"), QStringLiteral("s2"), QStringLiteral("same time, later")},
                                 {5, QStringLiteral("MA20"), QStringLiteral("s1"), QStringLiteral("other course")}}));
    QCOMPARE(raw_query(dir_->filePath(copies(dir_->path()).first()), QStringLiteral("SELECT count(*) FROM results"))
                 .at(0)
                 .at(0)
                 .toInt(),
             5);
}

// Another process opening the upgraded file, as the next start of the program does, finds it done:
// no second copy, nothing changed.
void TestDatabaseUpgrade::upgraded_once_and_copied_once()
{
    write_version_0(path_, CLASS);
    {
        StdoutCapture quiet;
        DatabaseManager::create_table();
    }
    QCOMPARE(copies(dir_->path()).size(), 1);
    const QByteArray upgraded = file_bytes(path_);

    // The helper program prints "ready" and then waits for a line, so the test decides when it
    // goes on. Being a process of its own, it shares nothing that this one remembers about the
    // file.
    QProcess next;
    next.start(QStringLiteral(BRINMOOR_DB_WRITER), {QStringLiteral("open"), path_});
    QVERIFY(next.waitForReadyRead(60000));
    QCOMPARE(next.readLine(), QByteArray("ready\n"));
    next.write("\n");
    QVERIFY(next.waitForFinished(60000));
    QCOMPARE(next.readAllStandardError(), QByteArray());
    QCOMPARE(next.exitCode(), 0);
    // The "ready" line was taken by readLine above, so this is whatever the helper printed after
    // it was told to go on.
    QCOMPARE(next.readAllStandardOutput(), QByteArray());  // no upgrade told
    QCOMPARE(copies(dir_->path()).size(), 1);
    QCOMPARE(file_bytes(path_), upgraded);
}

// A copy of that day already there (an earlier upgrade of another file of the same name, say) is
// never replaced: the next free "-N" is taken.
void TestDatabaseUpgrade::copy_never_replaces_a_file()
{
    write_version_0(path_, CLASS);
    const QByteArray original = file_bytes(path_);
    const QDate started = QDate::currentDate();
    // The name a copy would get today. With this one and "-2" both taken, the next free name is
    // "-3".
    const QString base = path_ + QStringLiteral(".bak-") + started.toString(QStringLiteral("yyyy-MM-dd"));
    for (const QString& taken : {base, base + QStringLiteral("-2")}) {
        QFile file(taken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each file holds its own path as text, so a replaced or swapped file shows in the
        // comparison below. The data reaches the disk when `file` is closed at the end of the
        // pass.
        file.write(taken.toUtf8());
    }
    {
        StdoutCapture quiet;
        DatabaseManager::create_table();
    }
    // The two files put there beforehand and the one new copy.
    QCOMPARE(copies(dir_->path()).size(), 3);
    for (const QString& taken : {base, base + QStringLiteral("-2")})
        QCOMPARE(file_bytes(taken), taken.toUtf8());
    // Over midnight the new day's own name is free, and taken instead.
    const QString copy =
        QFile::exists(base + QStringLiteral("-3"))
            ? base + QStringLiteral("-3")
            : path_ + QStringLiteral(".bak-") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(file_bytes(copy), original);
}

void TestDatabaseUpgrade::new_file_needs_no_copy_data()
{
    QTest::addColumn<bool>("empty_file_first");
    QTest::addRow("no file") << false;
    QTest::addRow("an empty file") << true;
}

// Nothing to keep: the tables of the current version straight away, and no copy.
void TestDatabaseUpgrade::new_file_needs_no_copy()
{
    QFETCH(bool, empty_file_first);
    // SQLite takes a file of no bytes as an empty database whose user_version is 0, the same
    // number as a version 0 file. The number alone therefore does not tell that there is nothing
    // to keep.
    if (empty_file_first) {
        QFile file(path_);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    StdoutCapture out;
    DatabaseManager::create_table();
    QCOMPARE(out.text(), QString());
    QCOMPARE(user_version(path_), DatabaseManager::SCHEMA_VERSION);
    QCOMPARE(copies(dir_->path()), QStringList());
    QCOMPARE(raw_query(path_, QStringLiteral("SELECT count(*) FROM results")).at(0).at(0).toInt(), 0);
}

// A newer program's file is left exactly as it is, not even its version written, and every
// operation says why in words naming both versions.
void TestDatabaseUpgrade::newer_database_refused_untouched()
{
    write_version_0(path_, CLASS);
    // The tables inside are still those of version 0, so the refusal can rest on the number alone.
    raw_query(path_, QStringLiteral("PRAGMA user_version = 4"));
    const QByteArray original = file_bytes(path_);
    const QString expected = QStringLiteral("The results database ") + path_ +
                             QStringLiteral(" was written by a newer version of this program (database version 4; "
                                            "this program reads version 3 and older). It has not been changed.");

    MarkedSubmission marked;
    marked.input.student = QStringLiteral("s9");
    // Operations that read and operations that write are both here, as each of them must check the
    // version before it does anything else. Values returned are dropped; only the exception
    // counts.
    const std::function<void()> operations[] = {
        [] { DatabaseManager::init_db(); },
        [] { DatabaseManager::check_writable(); },
        [&] { DatabaseManager::save_result(QStringLiteral("CS101"), QString(), marked, default_scheme()); },
        [] {
            DatabaseManager::save_assessment({QStringLiteral("CS101"), QStringLiteral("Essay"), default_scheme()});
        },
        [] { DatabaseManager::get_all_courses(); },
        [] { DatabaseManager::get_assessments(QStringLiteral("CS101")); },
        [] { DatabaseManager::get_assessment(QStringLiteral("CS101"), QString()); },
        [] { DatabaseManager::get_students_by_course(QStringLiteral("CS101")); },
        [] { DatabaseManager::get_results(QStringLiteral("CS101"), QString()); },
    };
    // An operation that throws nothing would pass the loop unnoticed, so the refusals are counted
    // and held against the number of operations. Any other kind of exception is not caught and
    // fails the test.
    int refused = 0;
    for (const auto& operation : operations) {
        StdoutCapture quiet;  // init_db logs its line first
        try {
            operation();
        } catch (const NewerDatabaseError& error) {
            QCOMPARE(error.text, expected);
            QCOMPARE(error.database_version, 4);
            QCOMPARE(error.program_version, 3);
            // The reason is the cause alone, worded to fit into a longer sentence, while the text
            // above is the whole message with the path.
            QCOMPARE(error.reason, QStringLiteral("it was written by a newer version of this program (database "
                                                  "version 4; this program reads version 3 and older)"));
            ++refused;
        }
    }
    QCOMPARE(refused, int(std::size(operations)));
    QCOMPARE(file_bytes(path_), original);
    // The database is the only file in the folder: no copy has been made and no journal is left.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{QStringLiteral("brinmoor_grading.db")});

    // Another process is told the same.
    QProcess other;
    other.start(QStringLiteral(BRINMOOR_DB_WRITER), {QStringLiteral("open"), path_});
    QVERIFY(other.waitForReadyRead(60000));
    other.readLine();
    other.write("\n");
    QVERIFY(other.waitForFinished(60000));
    // The helper must fail with exit code 1 and give the same message on its error output, with
    // nothing before or after it.
    QCOMPARE(other.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(other.readAllStandardError()), expected + QLatin1Char('\n'));
    QCOMPARE(file_bytes(path_), original);
}

void TestDatabaseUpgrade::failed_copy_changes_nothing_data()
{
    // `cause` picks how the copy is hindered, and `reason` is the system's own wording for that
    // error, expected at the end of the message.
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("reason");  // after "cannot keep a copy of the file as {copy}: "
    QTest::addRow("folder read-only") << 0 << "read-only"
                                      << "Permission denied";
    QTest::addRow("no room for the copy") << 0 << "full"
                                          << "File too large";
    QTest::addRow("version 1, folder read-only") << 1 << "read-only"
                                                 << "Permission denied";
    QTest::addRow("version 1, no room for the copy") << 1 << "full"
                                                     << "File too large";
}

// Without its copy the file is not upgraded: it stays a database of its version, byte for byte, no
// part of a copy is left, and the failure names the copy and why.
void TestDatabaseUpgrade::failed_copy_changes_nothing()
{
    QFETCH(int, version);
    QFETCH(QString, cause);
    QFETCH(QString, reason);
    // The permission bits do not hold root back: the copy would succeed, and the test would fail
    // for no fault of the upgrade.
    if (cause == QLatin1String("read-only") && ::geteuid() == 0)
        QSKIP("root writes into a read-only folder");
    if (version == 0)
        write_version_0(path_, CLASS);
    else
        write_version_1(path_);
    const int records = raw_query(path_, QStringLiteral("SELECT count(*) FROM results")).at(0).at(0).toInt();
    const QByteArray original = file_bytes(path_);
    // The limit below is 4096 bytes, so a smaller file could be copied in full and the failure
    // would never come.
    QVERIFY(original.size() > 4096);

    QString text;
    QString thrown_reason;
    {
        // Declared outside the if so that it lasts until the block ends, past the attempt; it must
        // be gone before the upgrade is tried again further down.
        std::unique_ptr<FileSizeLimit> limit;
        if (cause == QLatin1String("read-only"))
            QVERIFY(QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::ExeOwner));
        else
            limit = std::make_unique<FileSizeLimit>(4096);
        try {
            // If this throws nothing, both strings stay empty and the check of how the reason
            // starts fails, so a missing error does not go unnoticed.
            DatabaseManager::create_table();
        } catch (const DatabaseError& error) {
            text = error.text;
            thrown_reason = error.reason;
        }
    }
    // The folder has to be writable again before the second attempt at the end, which must
    // succeed.
    QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString copy = path_ + QStringLiteral(".bak-");
    // The name is checked only up to ".bak-": the date after it may change over midnight, and the
    // system's reason is checked from the end.
    QVERIFY2(thrown_reason.startsWith(QStringLiteral("cannot keep a copy of the file as ") + copy), qPrintable(text));
    QVERIFY2(thrown_reason.endsWith(QStringLiteral(": ") + reason), qPrintable(text));
    QCOMPARE(text, thrown_reason + QStringLiteral(" (upgrading the results database, ") + path_ + QLatin1Char(')'));
    QCOMPARE(file_bytes(path_), original);
    QCOMPARE(copies(dir_->path()), QStringList());
    QCOMPARE(user_version(path_), version);
    QCOMPARE(raw_query(path_, QStringLiteral("SELECT count(*) FROM results")).at(0).at(0).toInt(), records);

    // Once the copy can be written, the next operation upgrades it.
    StdoutCapture quiet;
    // An ordinary reading call is enough to start the upgrade. Version 0 has the three courses of
    // CLASS, version 1 only CS101.
    QCOMPARE(DatabaseManager::get_all_courses().size(), version == 0 ? 3 : 1);
    QCOMPARE(user_version(path_), DatabaseManager::SCHEMA_VERSION);
    // This copy equals the bytes read before the failed attempt, so that attempt has changed
    // nothing in what is now kept.
    QCOMPARE(file_bytes(dir_->filePath(copies(dir_->path()).first())), original);
}

// Two programs starting on the same file of version 0 at once: one upgrades it, the other waits
// and finds it done. One copy, every record once.
void TestDatabaseUpgrade::two_processes_upgrade_once()
{
    // A file this large keeps the upgrade busy for longer, which makes it likelier that the two
    // processes meet. The students run from S00000 to S02999, all different, and the grades go
    // round from 0 to 100.
    QVector<OldRecord> many;
    for (int i = 0; i < 3000; ++i)
        many.append({QStringLiteral("CS101"), QStringLiteral("S%1").arg(i, 5, 10, QLatin1Char('0')), i % 101,
                     QStringLiteral("Grading Complete."), QStringLiteral("[[\"Content\", \"32/40\", \"Rubric\"]]"),
                     QStringLiteral("2024-03-05 14:07:09")});
    write_version_0(path_, many);
    const QByteArray original = file_bytes(path_);

    QProcess first;
    QProcess second;
    // Both are started and have said "ready" before either is told to go on, so the time one takes
    // to start does not give the other a lead.
    for (QProcess* p : {&first, &second}) {
        p->start(QStringLiteral(BRINMOOR_DB_WRITER), {QStringLiteral("open"), path_});
        QVERIFY(p->waitForReadyRead(60000));
        QCOMPARE(p->readLine(), QByteArray("ready\n"));
    }
    // Both told at once: a write waits in the QProcess until it is flushed.
    first.write("\n");
    second.write("\n");
    QVERIFY(first.waitForBytesWritten(60000));
    QVERIFY(second.waitForBytesWritten(60000));
    for (QProcess* p : {&first, &second}) {
        // The time allowed is longer here, as one process may have to wait for the whole upgrade
        // of the other. Both must end with 0 and no error: finding the file locked must lead to
        // waiting, not to failure.
        QVERIFY(p->waitForFinished(120000));
        QCOMPARE(p->readAllStandardError(), QByteArray());
        QCOMPARE(p->exitCode(), 0);
    }
    // Either process may win, so the two outputs are joined and the upgrade must be told exactly
    // once in them.
    const QByteArray told = first.readAllStandardOutput() + second.readAllStandardOutput();
    QCOMPARE(told.count("Results database upgraded to version 3"), 1);
    const QStringList kept = copies(dir_->path());
    QCOMPARE(kept.size(), 1);
    QCOMPARE(file_bytes(dir_->filePath(kept.first())), original);
    QCOMPARE(user_version(path_), DatabaseManager::SCHEMA_VERSION);
    // The two counts together show that no record was lost and none was stored twice.
    QCOMPARE(raw_query(path_, QStringLiteral("SELECT count(*), count(DISTINCT student_identifier) FROM results")).at(0),
             (Row{3000, 3000}));
}

// Makes a main with a QCoreApplication, so no display is needed. The moc output is included after
// it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDatabaseUpgrade)
#include "test_database_upgrade.moc"
