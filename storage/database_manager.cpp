#include "storage/database_manager.h"

#include "base/calendars_ready.h"

#include "io/file_descriptor.h"
#include "logging/log.h"
#include "paths/path_manager.h"
#include "storage/breakdown_json.h"
#include "storage/result_json.h"

#include <QAtomicInteger>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

QString DatabaseManager::DB_PATH;

NewerDatabaseError::NewerDatabaseError(const QString& path, int database_version, int program_version)
    : DatabaseError(QStringLiteral("The results database ") + path +
                        QStringLiteral(" was written by a newer version of this program (database version ") +
                        QString::number(database_version) + QStringLiteral("; this program reads version ") +
                        QString::number(program_version) + QStringLiteral(" and older). It has not been changed."),
                    QStringLiteral("it was written by a newer version of this program (database version ") +
                        QString::number(database_version) + QStringLiteral("; this program reads version ") +
                        QString::number(program_version) + QStringLiteral(" and older)"))
    , database_version(database_version)
    , program_version(program_version)
{
}

namespace {

// The layout of version 1. The stored texts of outcomes are result_json's outcome_name. A result
// names its assessment by title, so results of an assessment never saved (the unnamed one of
// every earlier record) need no row in `assessments`.
const QString CREATE_ASSESSMENTS = QStringLiteral("CREATE TABLE assessments ("
                                                  "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                                  "course_code TEXT NOT NULL, "
                                                  "title TEXT NOT NULL, "
                                                  "scheme_json TEXT NOT NULL, "
                                                  "created TEXT NOT NULL, "
                                                  "updated TEXT NOT NULL, "
                                                  "UNIQUE (course_code, title))");
const QString CREATE_RESULTS =
    QStringLiteral("CREATE TABLE results ("
                   "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                   "course_code TEXT NOT NULL, "
                   "assessment TEXT NOT NULL, "
                   "student_identifier TEXT NOT NULL, "
                   "student_display TEXT, "
                   "outcome TEXT NOT NULL CHECK (outcome IN ('marked', 'not_marked', 'unsupported', 'not_installed')), "
                   "grade INTEGER, "
                   "feedback TEXT, "
                   "breakdown TEXT, "
                   "breakdown_json TEXT, "
                   "evidence_json TEXT, "
                   "input_json TEXT, "
                   "scheme_name TEXT, "
                   "scheme_sha256 TEXT, "
                   "date_graded TEXT, "
                   "UNIQUE (course_code, assessment, student_identifier), "
                   "CHECK ((grade IS NULL) = (outcome <> 'marked')))");

QString now_text()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The unnamed assessment is stored as the empty title, never as NULL (which a UNIQUE key would
// not match).
QString title_of(const QString& title)
{
    return title.isNull() ? QStringLiteral("") : title;
}

// The files whose layout this process has checked, by path: as the window has always opened its
// file once at start-up, a file put in its place later is not checked again. Guarded by the mutex
// only while it is looked up or added to: a check that waits for another program's lock holds no
// lock of ours.
class CheckedFiles
{
public:
    static CheckedFiles& instance()
    {
        static CheckedFiles files;
        return files;
    }
    bool contains(const QString& path)
    {
        const QMutexLocker lock(&mutex_);
        return files_.contains(path);
    }
    void add(const QString& path)
    {
        const QMutexLocker lock(&mutex_);
        files_.insert(path);
    }

private:
    QMutex mutex_;
    QSet<QString> files_;
};

QString system_error(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// One connection for one operation, on a file of this program's layout. The QSqlDatabase handle
// must be gone before removeDatabase(), hence the name is released in the destructor after `db`
// is reset.
class Connection
{
public:
    // `operation` names the work in failure messages, which reach the lecturer.
    explicit Connection(const QString& operation, int busy_timeout_ms = DatabaseManager::BUSY_TIMEOUT_MS)
        : operation_(operation)
    {
        static QAtomicInteger<quint64> counter;
        name_ = QStringLiteral("brinmoor-") + QString::number(counter.fetchAndAddRelaxed(1));
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db_.setDatabaseName(DatabaseManager::DB_PATH);
        db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=") + QString::number(busy_timeout_ms));
        if (!db_.open()) {
            const QSqlError error = db_.lastError();
            release();
            fail(error);
        }
        try {
            check_layout();
        } catch (...) {
            release();
            throw;
        }
    }
    ~Connection() { release(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // A prepared statement; a failed prepare() is reported at once (a later exec() would only say
    // "Parameter count mismatch").
    QSqlQuery prepare(const QString& sql)
    {
        QSqlQuery query(db_);
        if (!query.prepare(sql))
            fail(query.lastError());
        query.setForwardOnly(true);
        return query;
    }

    void exec(QSqlQuery& query)
    {
        if (!query.exec())
            fail(query.lastError());
    }

    void exec(const QString& sql)
    {
        QSqlQuery query = prepare(sql);
        exec(query);
    }

    // Ends the transaction, on the way out of a failure that is reported instead.
    void rollback()
    {
        try {
            exec(QStringLiteral("ROLLBACK"));
        } catch (const DatabaseError&) {
            // The failed statement may already have ended the transaction.
        }
    }

    // SQLite's own words first ("database is locked", "attempt to write a readonly database"); the
    // driver's half ("Unable to fetch row") says nothing to a lecturer.
    [[noreturn]] void fail(const QSqlError& error) const
    {
        fail(error.databaseText().isEmpty() ? error.text() : error.databaseText());
    }

    [[noreturn]] void fail(const QString& reason) const
    {
        throw DatabaseError(reason + QStringLiteral(" (") + operation_ + QStringLiteral(", ") +
                                DatabaseManager::DB_PATH + QLatin1Char(')'),
                            reason);
    }

private:
    void release()
    {
        if (db_.isOpen())
            db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }

    int user_version()
    {
        QSqlQuery query = prepare(QStringLiteral("PRAGMA user_version"));
        exec(query);
        return query.next() ? query.value(0).toInt() : 0;
    }

    bool has_table(const QString& name)
    {
        QSqlQuery query = prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
        query.addBindValue(name);
        exec(query);
        return query.next();
    }

    // Once per file and process: the version is read without a lock, which leaves the file as it
    // is whatever it holds; only a file of an earlier version is locked and changed.
    void check_layout()
    {
        const QString path = DatabaseManager::DB_PATH;
        if (CheckedFiles::instance().contains(path))
            return;
        const QString operation = operation_;
        operation_ = QStringLiteral("opening the results database");
        const int version = user_version();
        if (version > DatabaseManager::SCHEMA_VERSION)
            throw NewerDatabaseError(path, version, DatabaseManager::SCHEMA_VERSION);
        if (version < DatabaseManager::SCHEMA_VERSION) {
            operation_ = QStringLiteral("upgrading the results database");
            upgrade();
        }
        operation_ = operation;
        CheckedFiles::instance().add(path);
    }

    // In one exclusive transaction, so that no other connection, in this process or another, reads
    // or writes between the copy and the upgrade, and a second one to try waits and then finds it
    // done.
    void upgrade()
    {
        exec(QStringLiteral("BEGIN EXCLUSIVE"));
        try {
            const int version = user_version();
            if (version > DatabaseManager::SCHEMA_VERSION)
                throw NewerDatabaseError(DatabaseManager::DB_PATH, version, DatabaseManager::SCHEMA_VERSION);
            if (version == DatabaseManager::SCHEMA_VERSION) {
                exec(QStringLiteral("COMMIT"));  // upgraded by another connection meanwhile
                return;
            }
            if (!has_table(QStringLiteral("results"))) {
                // A new file: nothing to keep a copy of.
                create_tables();
                exec(QStringLiteral("COMMIT"));
                return;
            }
            // Read before the copy, so that a file this cannot read gets no copy either.
            const QVector<OldRecord> records = read_version_0();
            const QString copy = keep_copy();
            exec(QStringLiteral("ALTER TABLE results RENAME TO results_version_0"));
            create_tables();
            const int left_out = write_version_1(records);
            exec(QStringLiteral("DROP TABLE results_version_0"));
            exec(QStringLiteral("COMMIT"));
            QString line = QStringLiteral("Results database upgraded to version ") +
                           QString::number(DatabaseManager::SCHEMA_VERSION) +
                           QStringLiteral("; the earlier file is kept as ") + copy;
            if (left_out > 0)
                line += QStringLiteral(" (") + QString::number(left_out) +
                        QStringLiteral(" repeated records of a student are only there: the latest was kept)");
            log_line(line);
        } catch (...) {
            rollback();
            throw;
        }
    }

    void create_tables()
    {
        exec(CREATE_ASSESSMENTS);
        exec(CREATE_RESULTS);
        // Inside the transaction: the version changes with the tables or not at all.
        exec(QStringLiteral("PRAGMA user_version = ") + QString::number(DatabaseManager::SCHEMA_VERSION));
    }

    // A record of version 0, its values as stored (a NULL stays NULL).
    struct OldRecord {
        QVariant id, course_code, student_identifier, grade, feedback, breakdown_json, date_graded;
    };

    // Version 0 kept one record per course and student by a lookup before each insert; a file that
    // holds two all the same (written by hand, or by a version before the lookup took the lock)
    // keeps the latest, by date and then by insertion.
    QVector<OldRecord> read_version_0()
    {
        QSqlQuery query = prepare(
            QStringLiteral("SELECT id, course_code, student_identifier, grade, feedback, breakdown_json, date_graded "
                           "FROM results ORDER BY course_code, student_identifier, date_graded DESC, id DESC"));
        exec(query);
        QVector<OldRecord> records;
        while (query.next()) {
            records.append({query.value(0), query.value(1), query.value(2), query.value(3), query.value(4),
                            query.value(5), query.value(6)});
        }
        if (query.lastError().isValid())
            fail(query.lastError());
        return records;
    }

    // Every record becomes one of its course's unnamed assessment; returns how many repeated ones
    // were left out.
    int write_version_1(const QVector<OldRecord>& records)
    {
        QSqlQuery insert = prepare(QStringLiteral(
            "INSERT INTO results (id, course_code, assessment, student_identifier, student_display, outcome, grade, "
            "feedback, breakdown, breakdown_json, evidence_json, input_json, scheme_name, scheme_sha256, "
            "date_graded) VALUES (?, ?, '', ?, NULL, ?, ?, ?, ?, ?, NULL, NULL, ?, NULL, ?)"));
        // The rules were the program's own then; which keywords they were given is not known.
        const QString scheme_name = default_scheme().name;
        int left_out = 0;
        const OldRecord* previous = nullptr;
        for (const OldRecord& record : records) {
            if (previous && previous->course_code == record.course_code &&
                previous->student_identifier == record.student_identifier) {
                ++left_out;
                continue;
            }
            previous = &record;
            const std::optional<Breakdown> breakdown =
                record.breakdown_json.isNull() ? std::nullopt : read_stored_breakdown(record.breakdown_json.toString());
            GradingResult::Outcome outcome = GradingResult::Outcome::Marked;
            if (breakdown && breakdown->size() == 1 && breakdown->first().kind == BreakdownEntry::Kind::Failure)
                outcome = breakdown->first().maximum == 100 ? GradingResult::Outcome::Unsupported
                                                            : GradingResult::Outcome::NotMarked;
            const bool marked = outcome == GradingResult::Outcome::Marked;
            insert.addBindValue(record.id);
            insert.addBindValue(record.course_code);
            insert.addBindValue(record.student_identifier);
            insert.addBindValue(outcome_name(outcome));
            insert.addBindValue(marked ? record.grade : QVariant(QVariant::Int));
            insert.addBindValue(record.feedback);
            insert.addBindValue(breakdown ? QVariant(QString::fromUtf8(breakdown_to_json(*breakdown)))
                                          : QVariant(QVariant::String));
            insert.addBindValue(record.breakdown_json);
            insert.addBindValue(scheme_name);
            insert.addBindValue(record.date_graded);
            exec(insert);
        }
        return left_out;
    }

    // Copies the file, as it is under the lock, beside itself as "{file}.bak-{date}", taking the
    // first of "-2", "-3"... that is free, never replacing a file. Returns the copy's path; a copy
    // that fails is removed, and the upgrade does not go on.
    QString keep_copy()
    {
        const QByteArray file = QFile::encodeName(DatabaseManager::DB_PATH);
        const QString base = DatabaseManager::DB_PATH + QStringLiteral(".bak-") +
                             QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        struct stat st {
        };
        if (::stat(file.constData(), &st) != 0)
            fail(QStringLiteral("cannot read the file to keep a copy of it: ") + system_error(errno));
        for (int n = 1;; ++n) {
            const QString copy = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
            const QByteArray name = QFile::encodeName(copy);
            FileDescriptor to(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (!to) {
                if (errno == EEXIST)
                    continue;
                fail(QStringLiteral("cannot keep a copy of the file as ") + copy + QStringLiteral(": ") +
                     system_error(errno));
            }
            int error = ::fchmod(to.get(), st.st_mode & 07777) == 0 ? copy_in_child(file, to.get()) : errno;
            if (!to.close() && error == 0)
                error = errno;
            if (error != 0) {
                ::unlink(name.constData());
                fail(QStringLiteral("cannot keep a copy of the file as ") + copy + QStringLiteral(": ") +
                     system_error(error));
            }
            // The copy's name, made durable before the upgrade is.
            const FileDescriptor folder(
                ::open(QFile::encodeName(QFileInfo(copy).absolutePath()).constData(), O_RDONLY | O_CLOEXEC));
            if (folder)
                ::fsync(folder.get());
            return copy;
        }
    }

    // Copies `file` into `to` in a child process, and waits for it. The file is read through a
    // descriptor of the child's own: one opened and closed here would give up, on closing, every
    // POSIX lock this process holds on the file, SQLite's exclusive lock and those of the other
    // connections included; the child's close gives up nothing of ours. 0, or the errno of the
    // step that failed.
    static int copy_in_child(const QByteArray& file, int to)
    {
        // Made before the fork: between fork and _exit the child makes only async-signal-safe calls.
        QByteArray buffer(1 << 16, Qt::Uninitialized);
        char* const bytes = buffer.data();
        const size_t size = size_t(buffer.size());
        const char* const path = file.constData();
        const pid_t child = ::fork();
        if (child < 0)
            return errno;
        if (child == 0)
            ::_exit(copy_file(path, to, bytes, size));
        int status = 0;
        while (::waitpid(child, &status, 0) < 0) {
            if (errno != EINTR)
                return errno;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : EIO;
    }

    // In the child: 0, or the errno of the step that failed (below 256).
    static int copy_file(const char* path, int to, char* buffer, size_t size)
    {
        const int from = ::open(path, O_RDONLY | O_CLOEXEC);
        if (from < 0)
            return errno;
        for (;;) {
            const ssize_t got = ::read(from, buffer, size);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return errno;
            if (got == 0)
                break;
            for (ssize_t done = 0; done < got;) {
                const ssize_t put = ::write(to, buffer + done, size_t(got - done));
                if (put < 0 && errno == EINTR)
                    continue;
                if (put < 0)
                    return errno;
                done += put;
            }
        }
        return ::fsync(to) == 0 ? 0 : errno;
    }

    QString operation_;
    QString name_;
    QSqlDatabase db_;
};

// A stored record read back, or the reason it cannot be, naming the student.
MarkedSubmission read_marked(Connection& connection, const QSqlQuery& query)
{
    // student_identifier, student_display, outcome, grade, feedback, breakdown, evidence_json,
    // input_json, course_code
    const QString student = query.value(0).toString();
    auto unreadable = [&](const QString& problem) {
        connection.fail(QStringLiteral("the stored result of ") + student + QStringLiteral(" cannot be read: ") +
                        problem);
    };
    MarkedSubmission marked;
    if (!query.value(7).isNull()) {
        const JsonRead<StoredInput> input = input_from_json(query.value(7).toString().toUtf8());
        if (!input.value)
            unreadable(input.error);
        marked.input = input.value->input;
        marked.chosen = input.value->chosen;
    } else {
        marked.input.student = student;
        const QString display = query.value(1).toString();
        marked.input.display = display.isEmpty() ? student : display;
    }
    GradingResult& result = marked.result;
    const std::optional<GradingResult::Outcome> outcome = outcome_from_name(query.value(2).toString());
    if (!outcome)
        unreadable(QStringLiteral("outcome: unknown value \"") + query.value(2).toString() + QLatin1Char('"'));
    result.outcome = *outcome;
    result.grade = query.value(3).toInt();
    result.feedback = query.value(4).toString();
    if (!query.value(5).isNull()) {
        const JsonRead<Breakdown> breakdown = breakdown_from_json(query.value(5).toString().toUtf8());
        if (!breakdown.value)
            unreadable(breakdown.error);
        result.breakdown = *breakdown.value;
    }
    if (!query.value(6).isNull()) {
        const JsonRead<Evidence> evidence = evidence_from_json(query.value(6).toString().toUtf8());
        if (!evidence.value)
            unreadable(evidence.error);
        result.evidence = *evidence.value;
    }
    result.course_code = query.value(8).toString();
    return marked;
}

}  // namespace

QString DatabaseManager::resolve_db_path()
{
    DB_PATH = QDir(PathManager::get_app_data_path()).filePath(QStringLiteral("brinmoor_grading.db"));
    return DB_PATH;
}

bool DatabaseManager::resolve_db_path_strictly(QString* error)
{
    const QString folder = PathManager::make_app_data_path(error);
    if (folder.isEmpty())
        return false;
    DB_PATH = QDir(folder).filePath(QStringLiteral("brinmoor_grading.db"));
    return true;
}

void DatabaseManager::init_db()
{
    log_line(QStringLiteral("Database initialized at: %1").arg(DB_PATH));
    create_table();
}

void DatabaseManager::create_table(int busy_timeout_ms)
{
    const Connection connection(QStringLiteral("opening the results database"), busy_timeout_ms);
}

void DatabaseManager::save_result(const QString& course_code, const QString& assessment, const MarkedSubmission& marked,
                                  const MarkingScheme& scheme, int busy_timeout_ms)
{
    const GradingResult& result = marked.result;
    const bool has_mark = result.marked();
    Connection connection(QStringLiteral("saving a result"), busy_timeout_ms);
    // One statement: the UNIQUE key makes a second writer of the same student replace, not add.
    QSqlQuery upsert = connection.prepare(QStringLiteral(
        "INSERT INTO results (course_code, assessment, student_identifier, student_display, outcome, grade, feedback, "
        "breakdown, breakdown_json, evidence_json, input_json, scheme_name, scheme_sha256, date_graded) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (course_code, assessment, student_identifier) DO UPDATE SET "
        "student_display = excluded.student_display, outcome = excluded.outcome, grade = excluded.grade, "
        "feedback = excluded.feedback, breakdown = excluded.breakdown, breakdown_json = excluded.breakdown_json, "
        "evidence_json = excluded.evidence_json, input_json = excluded.input_json, "
        "scheme_name = excluded.scheme_name, scheme_sha256 = excluded.scheme_sha256, "
        "date_graded = excluded.date_graded"));
    upsert.addBindValue(course_code);
    upsert.addBindValue(title_of(assessment));
    upsert.addBindValue(marked.input.student);
    upsert.addBindValue(marked.input.display);
    upsert.addBindValue(outcome_name(result.outcome));
    upsert.addBindValue(has_mark ? QVariant(result.grade) : QVariant(QVariant::Int));
    upsert.addBindValue(result.feedback);
    upsert.addBindValue(QString::fromUtf8(breakdown_to_json(result.breakdown)));
    upsert.addBindValue(breakdown_json(result.breakdown));
    upsert.addBindValue(QString::fromUtf8(evidence_to_json(result.evidence)));
    upsert.addBindValue(QString::fromUtf8(input_to_json(marked.input, marked.chosen)));
    upsert.addBindValue(scheme.name);
    upsert.addBindValue(scheme_sha256(scheme));
    upsert.addBindValue(now_text());
    connection.exec(upsert);
}

void DatabaseManager::save_assessment(const Assessment& assessment, int busy_timeout_ms)
{
    const QString now = now_text();
    Connection connection(QStringLiteral("saving an assessment"), busy_timeout_ms);
    QSqlQuery upsert =
        connection.prepare(QStringLiteral("INSERT INTO assessments (course_code, title, scheme_json, created, updated) "
                                          "VALUES (?, ?, ?, ?, ?) ON CONFLICT (course_code, title) DO UPDATE SET "
                                          "scheme_json = excluded.scheme_json, updated = excluded.updated"));
    upsert.addBindValue(assessment.course_code);
    upsert.addBindValue(title_of(assessment.title));
    upsert.addBindValue(QString::fromUtf8(scheme_json(assessment.scheme)));
    upsert.addBindValue(now);
    upsert.addBindValue(now);
    connection.exec(upsert);
}

namespace {

// A saved assessment's scheme, or the default for one that only has results (a NULL scheme).
MarkingScheme scheme_of(Connection& connection, const QString& title, const QVariant& stored)
{
    if (stored.isNull())
        return default_scheme();
    const SchemeRead read = read_scheme(stored.toString().toUtf8());
    if (!read.scheme)
        connection.fail(QStringLiteral("the scheme of the assessment \"") + title +
                        QStringLiteral("\" cannot be read: ") + read.error);
    return *read.scheme;
}

}  // namespace

QVector<Assessment> DatabaseManager::get_assessments(const QString& course_code, int busy_timeout_ms)
{
    Connection connection(QStringLiteral("reading the course's assessments"), busy_timeout_ms);
    QSqlQuery query = connection.prepare(
        QStringLiteral("SELECT title, scheme_json FROM assessments WHERE course_code = ? "
                       "UNION ALL "
                       "SELECT DISTINCT assessment, NULL FROM results WHERE course_code = ? AND assessment NOT IN "
                       "(SELECT title FROM assessments WHERE course_code = ?) "
                       "ORDER BY 1"));
    query.addBindValue(course_code);
    query.addBindValue(course_code);
    query.addBindValue(course_code);
    connection.exec(query);
    QVector<Assessment> assessments;
    while (query.next()) {
        const QString title = query.value(0).toString();
        assessments.append({course_code, title, scheme_of(connection, title, query.value(1))});
    }
    return assessments;
}

std::optional<Assessment> DatabaseManager::get_assessment(const QString& course_code, const QString& title,
                                                          int busy_timeout_ms)
{
    Connection connection(QStringLiteral("reading an assessment"), busy_timeout_ms);
    QSqlQuery query = connection.prepare(
        QStringLiteral("SELECT scheme_json FROM assessments WHERE course_code = ? AND title = ? "
                       "UNION ALL "
                       "SELECT NULL FROM (SELECT 1 FROM results WHERE course_code = ? AND assessment = ? LIMIT 1) "
                       "ORDER BY 1 DESC LIMIT 1"));  // a saved one first: NULL sorts lowest
    query.addBindValue(course_code);
    query.addBindValue(title_of(title));
    query.addBindValue(course_code);
    query.addBindValue(title_of(title));
    connection.exec(query);
    if (!query.next())
        return std::nullopt;
    return Assessment{course_code, title_of(title), scheme_of(connection, title_of(title), query.value(0))};
}

QStringList DatabaseManager::get_all_courses(int busy_timeout_ms)
{
    Connection connection(QStringLiteral("reading the courses"), busy_timeout_ms);
    QSqlQuery query = connection.prepare(QStringLiteral(
        "SELECT course_code FROM results UNION SELECT course_code FROM assessments ORDER BY course_code"));
    connection.exec(query);
    QStringList courses;
    while (query.next())
        courses.append(query.value(0).toString());
    return courses;
}

void DatabaseManager::check_writable()
{
    // The tables may exist in a file that cannot take a write (read-only, locked): try one. Taking
    // the write lock is not enough: once a connection has read a read-only file, SQLite grants it.
    Connection connection(QStringLiteral("checking that results can be stored"));
    connection.exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        connection.exec(QStringLiteral("PRAGMA user_version = ") + QString::number(SCHEMA_VERSION));
    } catch (const DatabaseError&) {
        connection.rollback();
        throw;
    }
    connection.exec(QStringLiteral("ROLLBACK"));
}

QVector<StudentRecord> DatabaseManager::get_students_by_course(const QString& course_code, const QString& assessment,
                                                               int busy_timeout_ms)
{
    Connection connection(QStringLiteral("reading the course's records"), busy_timeout_ms);
    QSqlQuery query = connection.prepare(
        QStringLiteral("SELECT student_identifier, grade, date_graded, student_display, outcome FROM results "
                       "WHERE course_code = ? AND assessment = ? ORDER BY student_identifier"));
    query.addBindValue(course_code);
    query.addBindValue(title_of(assessment));
    connection.exec(query);
    QVector<StudentRecord> records;
    while (query.next()) {
        StudentRecord record;
        record.student_identifier = query.value(0).toString();
        record.grade = query.value(1).toInt();
        record.date_graded = query.value(2).toString();
        record.display = query.value(3).toString();
        if (record.display.isEmpty())
            record.display = record.student_identifier;
        const std::optional<GradingResult::Outcome> outcome = outcome_from_name(query.value(4).toString());
        if (!outcome)
            connection.fail(QStringLiteral("the stored result of ") + record.student_identifier +
                            QStringLiteral(" cannot be read: outcome: unknown value \"") + query.value(4).toString() +
                            QLatin1Char('"'));
        record.outcome = *outcome;
        records.append(record);
    }
    return records;
}

QVector<StoredResult> DatabaseManager::get_results(const QString& course_code, const QString& assessment,
                                                   int busy_timeout_ms)
{
    Connection connection(QStringLiteral("reading the assessment's results"), busy_timeout_ms);
    QSqlQuery query = connection.prepare(QStringLiteral(
        "SELECT student_identifier, student_display, outcome, grade, feedback, breakdown, evidence_json, input_json, "
        "course_code, assessment, scheme_name, scheme_sha256, date_graded FROM results "
        "WHERE course_code = ? AND assessment = ? ORDER BY student_identifier"));
    query.addBindValue(course_code);
    query.addBindValue(title_of(assessment));
    connection.exec(query);
    QVector<StoredResult> results;
    while (query.next()) {
        StoredResult stored;
        stored.course_code = query.value(8).toString();
        stored.assessment = query.value(9).toString();
        stored.marked = read_marked(connection, query);
        stored.marked.result.assessment = stored.assessment;  // as a run attaches it
        stored.scheme_name = query.value(10).toString();
        stored.scheme_sha256 = query.value(11).toString();
        stored.date_graded = query.value(12).toString();
        results.append(stored);
    }
    return results;
}
