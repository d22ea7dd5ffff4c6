#include "io/user_name.h"
#include "storage/database_manager.h"
#include "support/breakdown_entries.h"
#include "support/raw_database.h"
#include "support/saved_results.h"
#include "support/temp_database.h"

#include <QDateTime>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <functional>
#include <signal.h>

namespace {

using Row = QVariantList;
using State = Review::State;

const QString COURSE = QStringLiteral("CS101");
const QString ESSAY = QStringLiteral("Essay 1");

const Breakdown BREAKDOWN{entry(QStringLiteral("Font Name"), QStringLiteral("15/15"), QStringLiteral("Correct")),
                          entry(QStringLiteral("Content"), QStringLiteral("45/85"), QStringLiteral("Rubric match"))};

FileDigest digest(char fill)
{
    FileDigest d;
    d.sha256 = QByteArray(32, fill);
    d.size = 1000;
    return d;
}

// A marked result of `student` with `grade`, marked from a file whose digest is all `file`.
MarkedSubmission marked_of(const QString& student, int grade, char file = 'a')
{
    MarkedSubmission m = marked_result(student, grade, QStringLiteral("Grading Complete."), BREAKDOWN);
    m.input.file_name = student + QStringLiteral(".docx");
    m.result.course_code = COURSE;
    m.result.assessment = ESSAY;
    m.file = digest(file);
    return m;
}

Remark save(const MarkedSubmission& m)
{
    return DatabaseManager::save_marked_result(COURSE, ESSAY, m, default_scheme());
}

// Everything stored, as another tool reads it: results and history, in order.
QVector<Row> everything(const QString& path)
{
    return raw_query(path, QStringLiteral("SELECT * FROM results ORDER BY id")) +
           raw_query(path, QStringLiteral("SELECT * FROM history ORDER BY id"));
}

int history_rows(const QString& path)
{
    return raw_query(path, QStringLiteral("SELECT count(*) FROM history")).at(0).at(0).toInt();
}

// "what|previous|next|reason" of each history row, oldest first.
QStringList history_text(const QString& student = QString())
{
    QStringList out;
    for (const HistoryEntry& e : DatabaseManager::history(COURSE, ESSAY, student))
        out.append(e.student + QLatin1Char(':') + change_key(e.change.what) + QLatin1Char('|') + e.change.previous +
                   QLatin1Char('|') + e.change.next + QLatin1Char('|') + e.change.reason);
    return out;
}

QStringList texts(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* item : items)
        out.append(QString::fromUtf8(item));
    return out;
}

// A statement run behind the program's back; its error, empty when it ran.
QString exec_raw(const QString& path, const QString& sql)
{
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("exec-raw"));
        db.setDatabaseName(path);
        if (!db.open())
            return db.lastError().text();
        QSqlQuery query(db);
        if (!query.exec(sql))
            error = query.lastError().databaseText();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("exec-raw"));
    return error;
}

}  // namespace

// The lecturer's changes as the database keeps them: each with its history, in one transaction,
// refused whole, never lost.
class TestReviewStorage : public QObject
{
    Q_OBJECT

private slots:
    void init() { db_ = std::make_unique<TempDatabase>(); }
    void cleanup() { db_.reset(); }

    void changes_are_stored_with_their_history();
    void refused_changes_store_nothing_data();
    void refused_changes_store_nothing();
    void a_change_and_its_history_are_one_transaction();
    void history_is_never_changed();
    void history_survives_a_killed_process();
    void release_data();
    void release();
    void workflow_switch();
    void marking_again_data();
    void marking_again();

private:
    std::unique_ptr<TempDatabase> db_;
};

// Adjusting, commenting, releasing and withdrawing, read back as each reader gives them, with the
// machine's result unchanged beside them and every step in the history.
void TestReviewStorage::changes_are_stored_with_their_history()
{
    save(marked_of(QStringLiteral("S1"), 60));
    save(marked_of(QStringLiteral("S2"), 75));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);

    const ReviewOutcome adjusted =
        DatabaseManager::adjust(COURSE, ESSAY, QStringLiteral("S1"), 68, QStringLiteral("tables were fine"));
    QVERIFY(adjusted.done());
    QCOMPARE(adjusted.changes, 2);
    QCOMPARE(adjusted.marked.review.final_mark, std::optional<int>(68));
    QVERIFY(
        DatabaseManager::comment(COURSE, ESSAY, QStringLiteral("S1"), QStringLiteral("Good.\n\nCite more.")).done());
    QVERIFY(DatabaseManager::release(COURSE, ESSAY, {QStringLiteral("S1")}).done());
    QVERIFY(DatabaseManager::withdraw_release(COURSE, ESSAY, QStringLiteral("S1"), QStringLiteral("rubric was wrong"))
                .done());

    const QVector<StoredResult> results = DatabaseManager::get_results(COURSE, ESSAY);
    QCOMPARE(results.size(), 2);
    const MarkedSubmission& s1 = results.at(0).marked;
    QCOMPARE(s1.result.grade, 60);  // the machine's, as it was
    QCOMPARE(s1.result.breakdown, BREAKDOWN);
    QCOMPARE(s1.review.final_mark, std::optional<int>(68));
    QCOMPARE(s1.review.reason, QStringLiteral("tables were fine"));
    QCOMPARE(s1.review.comment, QStringLiteral("Good.\n\nCite more."));
    QCOMPARE(s1.review.state, State::Reviewed);
    QCOMPARE(s1.file, digest('a'));
    QCOMPARE(results.at(1).marked.review, Review());

    const QVector<StudentRecord> records = DatabaseManager::get_students_by_course(COURSE, ESSAY);
    QCOMPARE(records.at(0).grade, 60);
    QCOMPARE(records.at(0).final_mark, std::optional<int>(68));
    QCOMPARE(records.at(0).state, State::Reviewed);
    QCOMPARE(records.at(1).final_mark, std::optional<int>());

    QCOMPARE(history_text(QStringLiteral("S1")),
             texts({"S1:mark||60|marked from S1.docx", "S1:mark|60|68 (marked 60)|tables were fine",
                    "S1:state|Marked|Reviewed|tables were fine", "S1:comment||Good.\n\nCite more.|",
                    "S1:state|Reviewed|Released|", "S1:state|Released|Reviewed|release withdrawn: rubric was wrong"}));
    QCOMPARE(history_text().size(), 7);  // S2's first mark too
    for (const HistoryEntry& e : DatabaseManager::history(COURSE, ESSAY)) {
        QCOMPARE(e.course_code, COURSE);
        QCOMPARE(e.assessment, ESSAY);
        QCOMPARE(e.user, system_user_name());
        // Local time with its offset: one instant, read back as such.
        const QDateTime when = QDateTime::fromString(e.when, Qt::ISODate);
        QVERIFY2(when.isValid(), qPrintable(e.when));
        QVERIFY2(e.when.endsWith(QLatin1Char('Z')) || e.when.at(e.when.size() - 6) == QLatin1Char('+') ||
                     e.when.at(e.when.size() - 6) == QLatin1Char('-'),
                 qPrintable(e.when));
        QVERIFY(when.toUTC() <= QDateTime::currentDateTimeUtc().addSecs(1));
    }
    QVERIFY(QDateTime::fromString(DatabaseManager::history(COURSE, ESSAY).last().when, Qt::ISODate) >= before);
    // Another assessment of the course has a history of its own.
    QCOMPARE(DatabaseManager::history(COURSE, QString()).size(), 0);
}

void TestReviewStorage::refused_changes_store_nothing_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<int>("refusal");  // ReviewOutcome::Refusal
    QTest::addRow("unknown student") << "adjust S9"
                                     << "S9 has no result in CS101 \u201CEssay 1\u201D"
                                     << int(ReviewOutcome::Refusal::UnknownStudent);
    QTest::addRow("another assessment's student")
        << "adjust S1 unnamed"
        << "S1 has no result in CS101" << int(ReviewOutcome::Refusal::UnknownStudent);
    QTest::addRow("invalid mark") << "adjust S1 101"
                                  << "S1: a mark is a whole number from 0 to 100, not 101"
                                  << int(ReviewOutcome::Refusal::NotAllowed);
    QTest::addRow("released") << "comment S2"
                              << "S2: its result is released: withdraw the release first"
                              << int(ReviewOutcome::Refusal::NotAllowed);
    QTest::addRow("not released") << "withdraw S1"
                                  << "S1: its result is not released" << int(ReviewOutcome::Refusal::NotAllowed);
    QTest::addRow("not marked") << "adjust S3"
                                << "S3: its file could not be marked, so it has no mark to adjust"
                                << int(ReviewOutcome::Refusal::NotAllowed);
}

void TestReviewStorage::refused_changes_store_nothing()
{
    QFETCH(QString, step);
    QFETCH(QString, refused);
    QFETCH(int, refusal);
    save(marked_of(QStringLiteral("S1"), 60));
    save(marked_of(QStringLiteral("S2"), 70));
    MarkedSubmission broken = marked_of(QStringLiteral("S3"), 0);
    broken.result.outcome = GradingResult::Outcome::NotMarked;
    broken.result.breakdown = {BreakdownEntry::failure(QStringLiteral("damaged"))};
    save(broken);
    QVERIFY(DatabaseManager::release(COURSE, ESSAY, {QStringLiteral("S2")}).done());
    const QVector<Row> stored = everything(db_->path());

    ReviewOutcome outcome;
    if (step == QLatin1String("adjust S9"))
        outcome = DatabaseManager::adjust(COURSE, ESSAY, QStringLiteral("S9"), 70, QStringLiteral("x"));
    else if (step == QLatin1String("adjust S1 unnamed"))
        outcome = DatabaseManager::adjust(COURSE, QString(), QStringLiteral("S1"), 70, QStringLiteral("x"));
    else if (step == QLatin1String("adjust S1 101"))
        outcome = DatabaseManager::adjust(COURSE, ESSAY, QStringLiteral("S1"), 101, QStringLiteral("x"));
    else if (step == QLatin1String("comment S2"))
        outcome = DatabaseManager::comment(COURSE, ESSAY, QStringLiteral("S2"), QStringLiteral("late note"));
    else if (step == QLatin1String("withdraw S1"))
        outcome = DatabaseManager::withdraw_release(COURSE, ESSAY, QStringLiteral("S1"), QStringLiteral("x"));
    else
        outcome = DatabaseManager::adjust(COURSE, ESSAY, QStringLiteral("S3"), 50, QStringLiteral("x"));
    QVERIFY(!outcome.done());
    QCOMPARE(outcome.refused, refused);
    QCOMPARE(int(outcome.refusal), refusal);
    QCOMPARE(outcome.changes, 0);
    QCOMPARE(everything(db_->path()), stored);
}

// A history row that cannot be written takes the change with it: the result is as it was.
void TestReviewStorage::a_change_and_its_history_are_one_transaction()
{
    save(marked_of(QStringLiteral("S1"), 60));
    const QVector<Row> stored = everything(db_->path());
    QCOMPARE(exec_raw(db_->path(), QStringLiteral("CREATE TRIGGER no_history BEFORE INSERT ON history "
                                                  "BEGIN SELECT RAISE(ABORT, 'history refused'); END")),
             QString());
    const std::function<void()> changes[] = {
        [] { DatabaseManager::adjust(COURSE, ESSAY, QStringLiteral("S1"), 70, QStringLiteral("x")); },
        [] { DatabaseManager::comment(COURSE, ESSAY, QStringLiteral("S1"), QStringLiteral("y")); },
        [] { DatabaseManager::release(COURSE, ESSAY, {QStringLiteral("S1")}); },
        [] { save(marked_of(QStringLiteral("S1"), 65, 'b')); },
        [] { save(marked_of(QStringLiteral("S2"), 65)); },
    };
    for (const auto& change : changes) {
        QString reason;
        try {
            change();
        } catch (const DatabaseError& error) {
            reason = error.reason;
        }
        QCOMPARE(reason, QStringLiteral("history refused"));
        QCOMPARE(everything(db_->path()), stored);
    }
    QCOMPARE(exec_raw(db_->path(), QStringLiteral("DROP TRIGGER no_history")), QString());
    QVERIFY(DatabaseManager::adjust(COURSE, ESSAY, QStringLiteral("S1"), 70, QStringLiteral("x")).done());
    QCOMPARE(history_rows(db_->path()), 3);
}

// Nothing the program does, nor anything else through SQLite, updates or deletes a history row.
void TestReviewStorage::history_is_never_changed()
{
    save(marked_of(QStringLiteral("S1"), 60));
    QVERIFY(DatabaseManager::adjust(COURSE, ESSAY, QStringLiteral("S1"), 70, QStringLiteral("x")).done());
    const QVector<Row> kept = raw_query(db_->path(), QStringLiteral("SELECT * FROM history ORDER BY id"));
    QCOMPARE(exec_raw(db_->path(), QStringLiteral("UPDATE history SET new_value = '99'")),
             QStringLiteral("the history of results is never changed"));
    QCOMPARE(exec_raw(db_->path(), QStringLiteral("DELETE FROM history")),
             QStringLiteral("the history of results is never changed"));
    // Marking again, changing and withdrawing only add to it.
    save(marked_of(QStringLiteral("S1"), 50, 'b'));
    const QVector<Row> after = raw_query(db_->path(), QStringLiteral("SELECT * FROM history ORDER BY id"));
    QCOMPARE(after.mid(0, kept.size()), kept);
    QCOMPARE(after.size(), kept.size() + 2);
}

// A process killed between two changes leaves the first whole, history and all, the second not
// begun, and the file free for the next.
void TestReviewStorage::history_survives_a_killed_process()
{
    DatabaseManager::save_result(COURSE, QString(), marked_of(QStringLiteral("S1"), 60), default_scheme());
    QProcess writer;
    writer.start(QStringLiteral(BRINMOOR_DB_WRITER),
                 {QStringLiteral("review"), db_->path(), COURSE, QStringLiteral("S1")});
    QVERIFY(writer.waitForReadyRead(60000));
    QCOMPARE(writer.readLine(), QByteArray("adjusted\n"));
    ::kill(pid_t(writer.processId()), SIGKILL);
    QVERIFY(writer.waitForFinished(60000));
    QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

    const QVector<HistoryEntry> history = DatabaseManager::history(COURSE, QString());
    QCOMPARE(history.size(), 3);
    QCOMPARE(history.at(1).change.next, QStringLiteral("68 (marked 60)"));
    QCOMPARE(history.at(1).change.reason, QStringLiteral("first change"));
    QCOMPARE(history.at(2).change.next, QStringLiteral("Reviewed"));
    const MarkedSubmission stored = DatabaseManager::get_results(COURSE, QString()).at(0).marked;
    QCOMPARE(stored.review.final_mark, std::optional<int>(68));
    QCOMPARE(stored.review.comment, QString());
    // No lock was left behind.
    QVERIFY(DatabaseManager::comment(COURSE, QString(), QStringLiteral("S1"), QStringLiteral("after"),
                                     DatabaseManager::GUI_BUSY_TIMEOUT_MS)
                .done());
    QCOMPARE(DatabaseManager::history(COURSE, QString()).size(), 4);
}

void TestReviewStorage::release_data()
{
    QTest::addColumn<QStringList>("named");
    QTest::addColumn<QStringList>("released");
    QTest::addColumn<QStringList>("already");
    QTest::addColumn<QStringList>("unreviewed");
    QTest::addColumn<QString>("refused");
    // S1 Reviewed, S2 Marked, S3 Released, S4 Reviewed.
    QTest::addRow("every reviewed one") << QStringList() << texts({"S1", "S4"}) << QStringList() << texts({"S2"}) << "";
    QTest::addRow("those named, whatever their state")
        << texts({"S2", "S3", "S2"}) << texts({"S2"}) << texts({"S3"}) << QStringList() << "";
    QTest::addRow("one named unknown: none") << texts({"S1", "S9"}) << QStringList() << QStringList() << QStringList()
                                             << "S9 has no result in CS101 \u201CEssay 1\u201D";
}

void TestReviewStorage::release()
{
    QFETCH(QStringList, named);
    QFETCH(QStringList, released);
    QFETCH(QStringList, already);
    QFETCH(QStringList, unreviewed);
    QFETCH(QString, refused);
    for (const char* s : {"S1", "S2", "S3", "S4"})
        save(marked_of(QString::fromLatin1(s), 60));
    DatabaseManager::mark_reviewed(COURSE, ESSAY, QStringLiteral("S1"));
    DatabaseManager::mark_reviewed(COURSE, ESSAY, QStringLiteral("S4"));
    DatabaseManager::release(COURSE, ESSAY, {QStringLiteral("S3")});
    DatabaseManager::set_workflow(COURSE, ESSAY, false);
    const QVector<Row> stored = everything(db_->path());

    const ReleaseOutcome outcome = DatabaseManager::release(COURSE, ESSAY, named);
    QCOMPARE(outcome.refused, refused);
    QCOMPARE(outcome.released, released);
    QCOMPARE(outcome.already, already);
    QCOMPARE(outcome.unreviewed, unreviewed);
    if (!refused.isEmpty()) {
        QCOMPARE(everything(db_->path()), stored);
        QVERIFY(!DatabaseManager::uses_workflow(COURSE, ESSAY));
        return;
    }
    QVERIFY(DatabaseManager::uses_workflow(COURSE, ESSAY));
    for (const StudentRecord& record : DatabaseManager::get_students_by_course(COURSE, ESSAY)) {
        const bool now_released =
            released.contains(record.student_identifier) || record.student_identifier == QLatin1String("S3");
        QCOMPARE(record.state == State::Released, now_released);
    }
    QCOMPARE(history_rows(db_->path()), 4 + 3 + released.size());
}

// An assessment uses the workflow once it is turned on, and keeps it whatever its scheme.
void TestReviewStorage::workflow_switch()
{
    save(marked_of(QStringLiteral("S1"), 60));
    QVERIFY(!DatabaseManager::uses_workflow(COURSE, ESSAY));
    QCOMPARE(DatabaseManager::get_assessment(COURSE, ESSAY)->workflow, false);
    DatabaseManager::set_workflow(COURSE, ESSAY, true);
    // Never saved before: now saved with the scheme it was read with.
    QCOMPARE(DatabaseManager::get_assessment(COURSE, ESSAY)->scheme, default_scheme());
    QVERIFY(DatabaseManager::uses_workflow(COURSE, ESSAY));
    MarkingScheme other = default_scheme();
    other.name = QStringLiteral("Other");
    other.length.min_words = 800;
    DatabaseManager::save_assessment({COURSE, ESSAY, other});
    const std::optional<Assessment> saved = DatabaseManager::get_assessment(COURSE, ESSAY);
    QCOMPARE(saved->scheme.name, QStringLiteral("Other"));
    QVERIFY(saved->workflow);
    QCOMPARE(DatabaseManager::get_assessments(COURSE).at(0).workflow, true);
    DatabaseManager::set_workflow(COURSE, ESSAY, false);
    QVERIFY(!DatabaseManager::uses_workflow(COURSE, ESSAY));
    QCOMPARE(DatabaseManager::get_assessment(COURSE, ESSAY)->scheme.name, QStringLiteral("Other"));
    QCOMPARE(DatabaseManager::get_results(COURSE, ESSAY).size(), 1);
    QVERIFY(!DatabaseManager::uses_workflow(COURSE, QStringLiteral("never")));
}

void TestReviewStorage::marking_again_data()
{
    QTest::addColumn<char>("file");
    QTest::addColumn<int>("grade");
    QTest::addColumn<int>("kind");  // Remark::Kind
    QTest::addColumn<int>("stored_grade");
    QTest::addColumn<int>("final_mark");  // -1 none
    QTest::addColumn<int>("state");       // Review::State
    QTest::addColumn<int>("new_history");
    QTest::addRow("identical file") << 'a' << 60 << int(Remark::Kind::Unchanged) << 60 << 68 << int(State::Released)
                                    << 0;
    QTest::addRow("changed file") << 'b' << 55 << int(Remark::Kind::ChangedAndReset) << 55 << -1 << int(State::Marked)
                                  << 2;
}

// What storing a marked file again leaves in the database, comment always kept.
void TestReviewStorage::marking_again()
{
    QFETCH(char, file);
    QFETCH(int, grade);
    QFETCH(int, kind);
    QFETCH(int, stored_grade);
    QFETCH(int, final_mark);
    QFETCH(int, state);
    QFETCH(int, new_history);
    QCOMPARE(save(marked_of(QStringLiteral("S1"), 60)).kind, Remark::Kind::New);
    DatabaseManager::adjust(COURSE, ESSAY, QStringLiteral("S1"), 68, QStringLiteral("tables were fine"));
    DatabaseManager::comment(COURSE, ESSAY, QStringLiteral("S1"), QStringLiteral("Well argued."));
    DatabaseManager::release(COURSE, ESSAY);
    const QString graded =
        raw_query(db_->path(), QStringLiteral("SELECT date_graded FROM results")).at(0).at(0).toString();
    const int history = history_rows(db_->path());

    MarkedSubmission again = marked_of(QStringLiteral("S1"), grade, file);
    again.input.path = QStringLiteral("/elsewhere/S1.docx");
    again.review.final_mark = 99;  // never stored from here
    const Remark remarked = save(again);
    QCOMPARE(int(remarked.kind), kind);
    const MarkedSubmission stored = DatabaseManager::get_results(COURSE, ESSAY).at(0).marked;
    QCOMPARE(stored.result.grade, stored_grade);
    QCOMPARE(stored.review.final_mark.value_or(-1), final_mark);
    QCOMPARE(int(stored.review.state), state);
    QCOMPARE(stored.review.comment, QStringLiteral("Well argued."));
    QCOMPARE(stored.review, remarked.review);
    QCOMPARE(stored.file, digest(file));
    QCOMPARE(stored.input.path, QStringLiteral("/elsewhere/S1.docx"));
    QCOMPARE(history_rows(db_->path()), history + new_history);
    if (remarked.kind == Remark::Kind::Unchanged)
        QCOMPARE(raw_query(db_->path(), QStringLiteral("SELECT date_graded FROM results")).at(0).at(0).toString(),
                 graded);
}

QTEST_GUILESS_MAIN(TestReviewStorage)
#include "test_review_storage.moc"
