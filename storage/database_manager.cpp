#include "storage/database_manager.h"

#include "base/calendars_ready.h"

#include "io/file_descriptor.h"
#include "io/user_name.h"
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
#include <functional>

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

// Version 2's additions to the tables of version 1, made the same way for a new file as for an
// upgraded one, so that both have one layout: the lecturer's review beside the machine's result
// (a final mark only for a marked result), the digest of the file a result was marked from, the
// assessment's workflow, and the history of every change, which nothing the program does updates
// or deletes (the triggers refuse it to anything else too).
const QStringList VERSION_2 = {
    QStringLiteral("ALTER TABLE results ADD COLUMN final_mark INTEGER "
                   "CHECK (final_mark IS NULL OR (final_mark BETWEEN 0 AND 100 AND outcome = 'marked'))"),
    QStringLiteral("ALTER TABLE results ADD COLUMN final_reason TEXT"),
    QStringLiteral("ALTER TABLE results ADD COLUMN comment TEXT"),
    QStringLiteral("ALTER TABLE results ADD COLUMN state TEXT NOT NULL DEFAULT 'marked' "
                   "CHECK (state IN ('marked', 'reviewed', 'released'))"),
    QStringLiteral("ALTER TABLE results ADD COLUMN file_sha256 TEXT"),
    QStringLiteral("ALTER TABLE results ADD COLUMN file_size INTEGER"),
    QStringLiteral("ALTER TABLE assessments ADD COLUMN workflow INTEGER NOT NULL DEFAULT 0 CHECK (workflow IN (0, 1))"),
    QStringLiteral("CREATE TABLE history ("
                   "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                   "course_code TEXT NOT NULL, "
                   "assessment TEXT NOT NULL, "
                   "student_identifier TEXT NOT NULL, "
                   "changed_at TEXT NOT NULL, "
                   "what TEXT NOT NULL CHECK (what IN ('mark', 'comment', 'state')), "
                   "previous_value TEXT, "
                   "new_value TEXT, "
                   "reason TEXT, "
                   "user_name TEXT NOT NULL)"),
    QStringLiteral("CREATE INDEX history_by_result ON history (course_code, assessment, student_identifier)"),
    QStringLiteral("CREATE TRIGGER history_never_updated BEFORE UPDATE ON history "
                   "BEGIN SELECT RAISE(ABORT, 'the history of results is never changed'); END"),
    QStringLiteral("CREATE TRIGGER history_never_deleted BEFORE DELETE ON history "
                   "BEGIN SELECT RAISE(ABORT, 'the history of results is never changed'); END"),
};

// Version 3's additions: each result's fingerprints in a table of their own (a few KB a result,
// never read with the result itself), removed with it, and the texts every student of an
// assessment was given.
const QStringList VERSION_3 = {
    QStringLiteral("CREATE TABLE fingerprints ("
                   "result_id INTEGER PRIMARY KEY REFERENCES results (id) ON DELETE CASCADE, "
                   "n INTEGER NOT NULL, "
                   "window_size INTEGER NOT NULL, "
                   "skip_short_words INTEGER NOT NULL CHECK (skip_short_words IN (0, 1)), "
                   "hashes BLOB NOT NULL)"),
    QStringLiteral("CREATE TABLE given_texts ("
                   "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                   "course_code TEXT NOT NULL, "
                   "assessment TEXT NOT NULL, "
                   "name TEXT NOT NULL, "
                   "text TEXT NOT NULL, "
                   "added TEXT NOT NULL, "
                   "UNIQUE (course_code, assessment, name))"),
};

// The fingerprints' blob: a format byte, then each hash as 8 bytes, least significant first, in
// ascending order. Winnowed hashes are spread over all 64 bits, so neither deltas nor compression
// make them smaller.
constexpr char FINGERPRINT_FORMAT = 1;

QByteArray fingerprint_blob(const std::vector<std::uint64_t>& hashes)
{
    QByteArray blob(1 + 8 * int(hashes.size()), Qt::Uninitialized);
    blob[0] = FINGERPRINT_FORMAT;
    char* out = blob.data() + 1;
    for (const std::uint64_t h : hashes) {
        for (int i = 0; i < 8; ++i)
            *out++ = char((h >> (8 * i)) & 0xFF);
    }
    return blob;
}

// nullopt for a blob of another format or size.
std::optional<std::vector<std::uint64_t>> hashes_of_blob(const QByteArray& blob)
{
    if (blob.isEmpty() || blob[0] != FINGERPRINT_FORMAT || (blob.size() - 1) % 8 != 0)
        return std::nullopt;
    std::vector<std::uint64_t> hashes(size_t(blob.size() - 1) / 8);
    const auto* in = reinterpret_cast<const unsigned char*>(blob.constData()) + 1;
    for (std::uint64_t& h : hashes) {
        h = 0;
        for (int i = 0; i < 8; ++i)
            h |= std::uint64_t(in[i]) << (8 * i);
        in += 8;
    }
    return hashes;
}

QString now_text()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Now, with the offset from UTC, as the history keeps it: local time, so the lecturer reads it as
// their clock said, and the offset, so it is one instant wherever it is read.
QString now_with_offset()
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
}

// Who the history says made a change: the operating-system user, looked up once.
const QString& user_name()
{
    static const QString name = system_user_name();
    return name;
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
            int left_out = 0;
            QString copy;
            if (version == 0) {
                // Read before the copy, so that a file this cannot read gets no copy either.
                const QVector<OldRecord> records = read_version_0();
                copy = keep_copy();
                exec(QStringLiteral("ALTER TABLE results RENAME TO results_version_0"));
                create_tables();
                left_out = write_version_1(records);
                exec(QStringLiteral("DROP TABLE results_version_0"));
            } else {
                copy = keep_copy();
                if (version < 2)
                    add_version_2();
                add_version_3();
            }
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
        add_version_2();
        add_version_3();
    }

    // Version 1's tables become version 2's, and version 2's version 3's. Inside the transaction:
    // the version changes with the tables or not at all.
    void add_version_2()
    {
        for (const QString& statement : VERSION_2)
            exec(statement);
    }

    void add_version_3()
    {
        for (const QString& statement : VERSION_3)
            exec(statement);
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

// The columns read_marked reads, in its order; a query may select more after them.
const QString RESULT_COLUMNS = QStringLiteral(
    "student_identifier, student_display, outcome, grade, feedback, breakdown, evidence_json, input_json, course_code, "
    "final_mark, final_reason, comment, state, file_sha256, file_size");
constexpr int RESULT_COLUMN_COUNT = 15;
// The same with the evidence and the input left out.
const QString RESULT_COLUMNS_FOR_MARKING_AGAIN =
    QStringLiteral("student_identifier, student_display, outcome, grade, feedback, breakdown, NULL, NULL, course_code, "
                   "final_mark, final_reason, comment, state, file_sha256, file_size");

// The lecturer's part of a stored record and the digest of its file (RESULT_COLUMNS 9 to 14), or
// the reason it cannot be read.
void read_review(const QSqlQuery& query, MarkedSubmission& marked,
                 const std::function<void(const QString&)>& unreadable)
{
    Review& review = marked.review;
    if (!query.value(9).isNull())
        review.final_mark = query.value(9).toInt();
    review.reason = query.value(10).toString();
    review.comment = query.value(11).toString();
    const std::optional<Review::State> state = state_from_key(query.value(12).toString());
    if (!state) {
        unreadable(QStringLiteral("state: unknown value \"") + query.value(12).toString() + QLatin1Char('"'));
        return;
    }
    review.state = *state;
    if (!query.value(13).isNull())
        marked.file = FileDigest::from_hex(query.value(13).toString(), query.value(14).toLongLong());
}

// A stored record read back (RESULT_COLUMNS), or the reason it cannot be, naming the student.
MarkedSubmission read_marked(Connection& connection, const QSqlQuery& query)
{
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
    read_review(query, marked, unreadable);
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

namespace {

// An immediate transaction: the write lock from the first read, so that what a change is decided
// on is what it changes, and the change and its history rows commit together or not at all.
class WriteTransaction
{
public:
    explicit WriteTransaction(Connection& connection)
        : connection_(connection)
    {
        connection_.exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~WriteTransaction()
    {
        if (!done_)
            connection_.rollback();
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    void commit()
    {
        connection_.exec(QStringLiteral("COMMIT"));
        done_ = true;
    }

private:
    Connection& connection_;
    bool done_ = false;
};

// What is stored for one student, read inside the transaction that changes it; nullopt when the
// assessment has no result of the student.
struct StoredPart {
    MarkedSubmission marked;
    QString scheme_sha256;
};

// What is needed to decide on marking again leaves the input and the evidence unread (NULL in
// their places): storing a result reads what it replaces first, and they are most of its cost.
enum class StoredRead { Whole, ForMarkingAgain };

std::optional<StoredPart> read_stored(Connection& connection, const QString& course_code, const QString& assessment,
                                      const QString& student, StoredRead read = StoredRead::Whole)
{
    const QString& columns = read == StoredRead::Whole ? RESULT_COLUMNS : RESULT_COLUMNS_FOR_MARKING_AGAIN;
    QSqlQuery query = connection.prepare(QStringLiteral("SELECT ") + columns +
                                         QStringLiteral(", scheme_sha256 FROM results WHERE course_code = ? AND "
                                                        "assessment = ? AND student_identifier = ?"));
    query.addBindValue(course_code);
    query.addBindValue(title_of(assessment));
    query.addBindValue(student);
    connection.exec(query);
    if (!query.next())
        return std::nullopt;
    StoredPart stored;
    stored.marked = read_marked(connection, query);
    stored.scheme_sha256 = query.value(RESULT_COLUMN_COUNT).toString();
    return stored;
}

void append_history(Connection& connection, const QString& course_code, const QString& assessment,
                    const QString& student, const QVector<ReviewChange>& changes)
{
    if (changes.isEmpty())
        return;
    QSqlQuery insert = connection.prepare(QStringLiteral(
        "INSERT INTO history (course_code, assessment, student_identifier, changed_at, what, previous_value, "
        "new_value, reason, user_name) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QString when = now_with_offset();
    const auto text_or_null = [](const QString& text) {
        return text.isEmpty() ? QVariant(QVariant::String) : QVariant(text);
    };
    for (const ReviewChange& change : changes) {
        insert.addBindValue(course_code);
        insert.addBindValue(title_of(assessment));
        insert.addBindValue(student);
        insert.addBindValue(when);
        insert.addBindValue(change_key(change.what));
        insert.addBindValue(text_or_null(change.previous));
        insert.addBindValue(text_or_null(change.next));
        insert.addBindValue(text_or_null(change.reason));
        insert.addBindValue(user_name());
        connection.exec(insert);
    }
}

void write_review(Connection& connection, const QString& course_code, const QString& assessment, const QString& student,
                  const Review& review)
{
    QSqlQuery update =
        connection.prepare(QStringLiteral("UPDATE results SET final_mark = ?, final_reason = ?, comment = ?, state = ? "
                                          "WHERE course_code = ? AND assessment = ? AND student_identifier = ?"));
    update.addBindValue(review.final_mark ? QVariant(*review.final_mark) : QVariant(QVariant::Int));
    update.addBindValue(review.final_mark ? QVariant(review.reason) : QVariant(QVariant::String));
    update.addBindValue(review.comment.isEmpty() ? QVariant(QVariant::String) : QVariant(review.comment));
    update.addBindValue(state_key(review.state));
    update.addBindValue(course_code);
    update.addBindValue(title_of(assessment));
    update.addBindValue(student);
    connection.exec(update);
}

// Replaces the result's fingerprints with `prints`; empty: removes them.
void write_fingerprints(Connection& connection, const QString& course_code, const QString& assessment,
                        const QString& student, const StoredFingerprints& prints)
{
    QSqlQuery remove = connection.prepare(
        QStringLiteral("DELETE FROM fingerprints WHERE result_id = (SELECT id FROM results WHERE course_code = ? AND "
                       "assessment = ? AND student_identifier = ?)"));
    remove.addBindValue(course_code);
    remove.addBindValue(title_of(assessment));
    remove.addBindValue(student);
    connection.exec(remove);
    if (prints.empty())
        return;
    QSqlQuery insert = connection.prepare(QStringLiteral(
        "INSERT INTO fingerprints (result_id, n, window_size, skip_short_words, hashes) SELECT id, ?, ?, ?, ? FROM "
        "results WHERE course_code = ? AND assessment = ? AND student_identifier = ?"));
    insert.addBindValue(prints.n);
    insert.addBindValue(prints.window);
    insert.addBindValue(prints.skip_short_words ? 1 : 0);
    insert.addBindValue(fingerprint_blob(prints.hashes));
    insert.addBindValue(course_code);
    insert.addBindValue(title_of(assessment));
    insert.addBindValue(student);
    connection.exec(insert);
}

QString assessment_text(const QString& course_code, const QString& assessment)
{
    return assessment.isEmpty() ? course_code
                                : course_code + QStringLiteral(" \u201C") + assessment + QStringLiteral("\u201D");
}

QString unknown_student(const QString& course_code, const QString& assessment, const QString& student)
{
    return student + QStringLiteral(" has no result in ") + assessment_text(course_code, assessment);
}

}  // namespace

Remark DatabaseManager::save_marked_result(const QString& course_code, const QString& assessment,
                                           const MarkedSubmission& marked, const MarkingScheme& scheme,
                                           int busy_timeout_ms, const StoredFingerprints& fingerprints)
{
    const GradingResult& result = marked.result;
    const bool has_mark = result.marked();
    const QString sha256 = scheme_sha256(scheme);
    Connection connection(QStringLiteral("saving a result"), busy_timeout_ms);
    WriteTransaction transaction(connection);
    const std::optional<StoredPart> stored =
        read_stored(connection, course_code, assessment, marked.input.student, StoredRead::ForMarkingAgain);
    const Remark remarked =
        remark(stored ? &stored->marked : nullptr, stored ? stored->scheme_sha256 : QString(), marked, sha256);
    if (remarked.kind == Remark::Kind::Unchanged) {
        // The same file and marks: the result and the lecturer's part stay; only what names the
        // file follows it (its path, the name shown, whether the lecturer chose it).
        QSqlQuery update =
            connection.prepare(QStringLiteral("UPDATE results SET student_display = ?, input_json = ? "
                                              "WHERE course_code = ? AND assessment = ? AND student_identifier = ?"));
        update.addBindValue(marked.input.display);
        update.addBindValue(QString::fromUtf8(input_to_json(marked.input, marked.chosen)));
        update.addBindValue(course_code);
        update.addBindValue(title_of(assessment));
        update.addBindValue(marked.input.student);
        connection.exec(update);
        if (!fingerprints.empty() && has_mark)
            write_fingerprints(connection, course_code, assessment, marked.input.student, fingerprints);
        transaction.commit();
        return remarked;
    }
    const Review& review = remarked.review;
    // One statement: the UNIQUE key makes a second writer of the same student replace, not add.
    QSqlQuery upsert = connection.prepare(QStringLiteral(
        "INSERT INTO results (course_code, assessment, student_identifier, student_display, outcome, grade, feedback, "
        "breakdown, breakdown_json, evidence_json, input_json, scheme_name, scheme_sha256, date_graded, final_mark, "
        "final_reason, comment, state, file_sha256, file_size) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (course_code, assessment, student_identifier) DO UPDATE SET "
        "student_display = excluded.student_display, outcome = excluded.outcome, grade = excluded.grade, "
        "feedback = excluded.feedback, breakdown = excluded.breakdown, breakdown_json = excluded.breakdown_json, "
        "evidence_json = excluded.evidence_json, input_json = excluded.input_json, "
        "scheme_name = excluded.scheme_name, scheme_sha256 = excluded.scheme_sha256, "
        "date_graded = excluded.date_graded, final_mark = excluded.final_mark, "
        "final_reason = excluded.final_reason, comment = excluded.comment, state = excluded.state, "
        "file_sha256 = excluded.file_sha256, file_size = excluded.file_size"));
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
    upsert.addBindValue(sha256);
    upsert.addBindValue(now_text());
    upsert.addBindValue(review.final_mark ? QVariant(*review.final_mark) : QVariant(QVariant::Int));
    upsert.addBindValue(review.final_mark ? QVariant(review.reason) : QVariant(QVariant::String));
    upsert.addBindValue(review.comment.isEmpty() ? QVariant(QVariant::String) : QVariant(review.comment));
    upsert.addBindValue(state_key(review.state));
    upsert.addBindValue(marked.file.known() ? QVariant(marked.file.hex()) : QVariant(QVariant::String));
    upsert.addBindValue(marked.file.known() ? QVariant(marked.file.size) : QVariant(QVariant::LongLong));
    connection.exec(upsert);
    // Another file's, or none for a file not marked: what was kept of the one before goes.
    write_fingerprints(connection, course_code, assessment, marked.input.student,
                       has_mark ? fingerprints : StoredFingerprints());
    append_history(connection, course_code, assessment, marked.input.student, remarked.changes);
    transaction.commit();
    return remarked;
}

void DatabaseManager::save_result(const QString& course_code, const QString& assessment, const MarkedSubmission& marked,
                                  const MarkingScheme& scheme, int busy_timeout_ms)
{
    save_marked_result(course_code, assessment, marked, scheme, busy_timeout_ms);
}

ReviewOutcome DatabaseManager::apply_review(const QString& course_code, const QString& assessment,
                                            const QString& student, const ReviewRequest& request, int busy_timeout_ms)
{
    Connection connection(QStringLiteral("changing a result"), busy_timeout_ms);
    WriteTransaction transaction(connection);
    ReviewOutcome outcome;
    const std::optional<StoredPart> stored = read_stored(connection, course_code, assessment, student);
    if (!stored) {
        outcome.refusal = ReviewOutcome::Refusal::UnknownStudent;
        outcome.refused = unknown_student(course_code, assessment, student);
        return outcome;
    }
    outcome.marked = stored->marked;
    const ReviewStep step = review_step(stored->marked, request);
    if (!step.allowed()) {
        outcome.refusal = ReviewOutcome::Refusal::NotAllowed;
        outcome.step = step.refusal;
        outcome.refused = student + QStringLiteral(": ") + step.refused;
        return outcome;
    }
    if (!step.changes.isEmpty()) {
        write_review(connection, course_code, assessment, student, step.review);
        append_history(connection, course_code, assessment, student, step.changes);
    }
    transaction.commit();
    outcome.marked.review = step.review;
    outcome.changes = step.changes.size();
    return outcome;
}

ReviewOutcome DatabaseManager::adjust(const QString& course_code, const QString& assessment, const QString& student,
                                      int mark, const QString& reason, int busy_timeout_ms)
{
    return apply_review(course_code, assessment, student, ReviewRequest::adjust(mark, reason), busy_timeout_ms);
}

ReviewOutcome DatabaseManager::comment(const QString& course_code, const QString& assessment, const QString& student,
                                       const QString& comment, int busy_timeout_ms)
{
    return apply_review(course_code, assessment, student, ReviewRequest::comment(comment), busy_timeout_ms);
}

ReviewOutcome DatabaseManager::mark_reviewed(const QString& course_code, const QString& assessment,
                                             const QString& student, int busy_timeout_ms)
{
    return apply_review(course_code, assessment, student, ReviewRequest::reviewed(), busy_timeout_ms);
}

ReviewOutcome DatabaseManager::withdraw_release(const QString& course_code, const QString& assessment,
                                                const QString& student, const QString& reason, int busy_timeout_ms)
{
    return apply_review(course_code, assessment, student, ReviewRequest::withdraw(reason), busy_timeout_ms);
}

namespace {

void write_workflow(Connection& connection, const QString& course_code, const QString& assessment, bool on)
{
    const QString now = now_text();
    QSqlQuery upsert = connection.prepare(
        QStringLiteral("INSERT INTO assessments (course_code, title, scheme_json, created, updated, workflow) "
                       "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (course_code, title) DO UPDATE SET "
                       "workflow = excluded.workflow, updated = excluded.updated"));
    upsert.addBindValue(course_code);
    upsert.addBindValue(title_of(assessment));
    upsert.addBindValue(QString::fromUtf8(scheme_json(default_scheme())));
    upsert.addBindValue(now);
    upsert.addBindValue(now);
    upsert.addBindValue(on ? 1 : 0);
    connection.exec(upsert);
}

}  // namespace

ReleaseOutcome DatabaseManager::release(const QString& course_code, const QString& assessment,
                                        const QStringList& students, int busy_timeout_ms)
{
    Connection connection(QStringLiteral("releasing results"), busy_timeout_ms);
    WriteTransaction transaction(connection);
    ReleaseOutcome outcome;
    QStringList asked = students;
    asked.removeDuplicates();
    if (asked.isEmpty()) {
        QSqlQuery query = connection.prepare(QStringLiteral(
            "SELECT student_identifier, state FROM results WHERE course_code = ? AND assessment = ? AND state <> ? "
            "ORDER BY student_identifier"));
        query.addBindValue(course_code);
        query.addBindValue(title_of(assessment));
        query.addBindValue(state_key(Review::State::Released));
        connection.exec(query);
        while (query.next()) {
            if (query.value(1).toString() == state_key(Review::State::Reviewed))
                asked.append(query.value(0).toString());
            else
                outcome.unreviewed.append(query.value(0).toString());
        }
    }
    for (const QString& student : asked) {
        const std::optional<StoredPart> stored = read_stored(connection, course_code, assessment, student);
        if (!stored) {
            outcome = ReleaseOutcome();
            outcome.refused = unknown_student(course_code, assessment, student);
            return outcome;
        }
        const ReviewStep step = review_step(stored->marked, ReviewRequest::release());
        if (step.changes.isEmpty()) {
            outcome.already.append(student);
            continue;
        }
        write_review(connection, course_code, assessment, student, step.review);
        append_history(connection, course_code, assessment, student, step.changes);
        outcome.released.append(student);
    }
    write_workflow(connection, course_code, assessment, true);
    transaction.commit();
    return outcome;
}

QVector<HistoryEntry> DatabaseManager::history(const QString& course_code, const QString& assessment,
                                               const QString& student, int busy_timeout_ms)
{
    Connection connection(QStringLiteral("reading the history of results"), busy_timeout_ms);
    QString sql = QStringLiteral("SELECT student_identifier, changed_at, what, previous_value, new_value, reason, "
                                 "user_name FROM history WHERE course_code = ? AND assessment = ?");
    if (!student.isEmpty())
        sql += QStringLiteral(" AND student_identifier = ?");
    QSqlQuery query = connection.prepare(sql + QStringLiteral(" ORDER BY id"));
    query.addBindValue(course_code);
    query.addBindValue(title_of(assessment));
    if (!student.isEmpty())
        query.addBindValue(student);
    connection.exec(query);
    QVector<HistoryEntry> entries;
    while (query.next()) {
        HistoryEntry entry;
        entry.course_code = course_code;
        entry.assessment = title_of(assessment);
        entry.student = query.value(0).toString();
        entry.when = query.value(1).toString();
        const std::optional<ReviewChange::What> what = change_from_key(query.value(2).toString());
        if (!what)
            connection.fail(QStringLiteral("the history of ") + entry.student +
                            QStringLiteral(" cannot be read: what: unknown value \"") + query.value(2).toString() +
                            QLatin1Char('"'));
        entry.change = {*what, query.value(3).toString(), query.value(4).toString(), query.value(5).toString()};
        entry.user = query.value(6).toString();
        entries.append(entry);
    }
    return entries;
}

void DatabaseManager::set_workflow(const QString& course_code, const QString& assessment, bool on, int busy_timeout_ms)
{
    Connection connection(QStringLiteral("saving an assessment"), busy_timeout_ms);
    write_workflow(connection, course_code, assessment, on);
}

bool DatabaseManager::uses_workflow(const QString& course_code, const QString& assessment, int busy_timeout_ms)
{
    Connection connection(QStringLiteral("reading an assessment"), busy_timeout_ms);
    QSqlQuery query =
        connection.prepare(QStringLiteral("SELECT workflow FROM assessments WHERE course_code = ? AND title = ?"));
    query.addBindValue(course_code);
    query.addBindValue(title_of(assessment));
    connection.exec(query);
    return query.next() && query.value(0).toInt() == 1;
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
        QStringLiteral("SELECT title, scheme_json, workflow FROM assessments WHERE course_code = ? "
                       "UNION ALL "
                       "SELECT DISTINCT assessment, NULL, 0 FROM results WHERE course_code = ? AND assessment NOT IN "
                       "(SELECT title FROM assessments WHERE course_code = ?) "
                       "ORDER BY 1"));
    query.addBindValue(course_code);
    query.addBindValue(course_code);
    query.addBindValue(course_code);
    connection.exec(query);
    QVector<Assessment> assessments;
    while (query.next()) {
        const QString title = query.value(0).toString();
        assessments.append(
            {course_code, title, scheme_of(connection, title, query.value(1)), query.value(2).toInt() == 1});
    }
    return assessments;
}

std::optional<Assessment> DatabaseManager::get_assessment(const QString& course_code, const QString& title,
                                                          int busy_timeout_ms)
{
    Connection connection(QStringLiteral("reading an assessment"), busy_timeout_ms);
    QSqlQuery query = connection.prepare(
        QStringLiteral("SELECT scheme_json, workflow FROM assessments WHERE course_code = ? AND title = ? "
                       "UNION ALL "
                       "SELECT NULL, 0 FROM (SELECT 1 FROM results WHERE course_code = ? AND assessment = ? LIMIT 1) "
                       "ORDER BY 1 DESC LIMIT 1"));  // a saved one first: NULL sorts lowest
    query.addBindValue(course_code);
    query.addBindValue(title_of(title));
    query.addBindValue(course_code);
    query.addBindValue(title_of(title));
    connection.exec(query);
    if (!query.next())
        return std::nullopt;
    return Assessment{course_code, title_of(title), scheme_of(connection, title_of(title), query.value(0)),
                      query.value(1).toInt() == 1};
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
        QStringLiteral("SELECT student_identifier, grade, date_graded, student_display, outcome, final_mark, state "
                       "FROM results WHERE course_code = ? AND assessment = ? ORDER BY student_identifier"));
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
        if (!query.value(5).isNull())
            record.final_mark = query.value(5).toInt();
        const std::optional<Review::State> state = state_from_key(query.value(6).toString());
        if (!state)
            connection.fail(QStringLiteral("the stored result of ") + record.student_identifier +
                            QStringLiteral(" cannot be read: state: unknown value \"") + query.value(6).toString() +
                            QLatin1Char('"'));
        record.state = *state;
        records.append(record);
    }
    return records;
}

QVector<StoredResult> DatabaseManager::get_results(const QString& course_code, const QString& assessment,
                                                   int busy_timeout_ms)
{
    Connection connection(QStringLiteral("reading the assessment's results"), busy_timeout_ms);
    QSqlQuery query = connection.prepare(QStringLiteral("SELECT ") + RESULT_COLUMNS +
                                         QStringLiteral(", assessment, scheme_name, scheme_sha256, date_graded FROM "
                                                        "results WHERE course_code = ? AND assessment = ? ORDER BY "
                                                        "student_identifier"));
    query.addBindValue(course_code);
    query.addBindValue(title_of(assessment));
    connection.exec(query);
    QVector<StoredResult> results;
    while (query.next()) {
        StoredResult stored;
        stored.course_code = query.value(8).toString();
        stored.assessment = query.value(RESULT_COLUMN_COUNT).toString();
        stored.marked = read_marked(connection, query);
        stored.marked.result.assessment = stored.assessment;  // as a run attaches it
        stored.scheme_name = query.value(RESULT_COLUMN_COUNT + 1).toString();
        stored.scheme_sha256 = query.value(RESULT_COLUMN_COUNT + 2).toString();
        stored.date_graded = query.value(RESULT_COLUMN_COUNT + 3).toString();
        results.append(stored);
    }
    return results;
}

namespace {

// The columns read_fingerprint_record reads, in its order, of `results r JOIN fingerprints f`.
const QString FINGERPRINT_COLUMNS = QStringLiteral(
    "r.course_code, r.assessment, r.student_identifier, r.student_display, json_extract(r.input_json, '$.path'), "
    "r.file_sha256, f.n, f.window_size, f.skip_short_words, f.hashes");

FingerprintRecord read_fingerprint_record(Connection& connection, const QSqlQuery& query)
{
    FingerprintRecord record;
    record.course_code = query.value(0).toString();
    record.assessment = query.value(1).toString();
    record.student = query.value(2).toString();
    record.display = query.value(3).toString();
    if (record.display.isEmpty())
        record.display = record.student;
    record.path = query.value(4).toString();
    record.file_sha256 = query.value(5).toString();
    record.prints.n = query.value(6).toInt();
    record.prints.window = query.value(7).toInt();
    record.prints.skip_short_words = query.value(8).toInt() != 0;
    std::optional<std::vector<std::uint64_t>> hashes = hashes_of_blob(query.value(9).toByteArray());
    if (!hashes)
        connection.fail(QStringLiteral("the stored fingerprints of ") + record.student +
                        QStringLiteral(" cannot be read: unknown format"));
    record.prints.hashes = std::move(*hashes);
    return record;
}

}  // namespace

QVector<FingerprintRecord> DatabaseManager::get_fingerprints(const QString& course_code, const QString& assessment,
                                                             int busy_timeout_ms)
{
    Connection connection(QStringLiteral("reading the assessment's fingerprints"), busy_timeout_ms);
    QSqlQuery query = connection.prepare(QStringLiteral("SELECT ") + FINGERPRINT_COLUMNS +
                                         QStringLiteral(" FROM results r JOIN fingerprints f ON f.result_id = r.id "
                                                        "WHERE r.course_code = ? AND r.assessment = ? "
                                                        "ORDER BY r.student_identifier"));
    query.addBindValue(course_code);
    query.addBindValue(title_of(assessment));
    connection.exec(query);
    QVector<FingerprintRecord> records;
    while (query.next())
        records.append(read_fingerprint_record(connection, query));
    if (query.lastError().isValid())
        connection.fail(query.lastError());
    return records;
}

void DatabaseManager::for_each_fingerprints(const QString& course_code, const QString& except_course,
                                            const QString& except_assessment, int batch,
                                            const std::function<void(const QVector<FingerprintRecord>&)>& take,
                                            int busy_timeout_ms)
{
    Connection connection(QStringLiteral("reading the stored fingerprints"), busy_timeout_ms);
    // One read transaction: the records handed over all come from one state of the file.
    connection.exec(QStringLiteral("BEGIN"));
    QSqlQuery query =
        connection.prepare(QStringLiteral("SELECT ") + FINGERPRINT_COLUMNS +
                           QStringLiteral(" FROM results r JOIN fingerprints f ON f.result_id = r.id "
                                          "WHERE (COALESCE(?, '') = '' OR r.course_code = ?) AND NOT (r.course_code = "
                                          "COALESCE(?, '') AND r.assessment = COALESCE(?, '')) "
                                          "ORDER BY r.course_code, r.assessment, r.student_identifier"));
    query.addBindValue(course_code);
    query.addBindValue(course_code);
    query.addBindValue(except_course);
    query.addBindValue(title_of(except_assessment));
    try {
        connection.exec(query);
        QVector<FingerprintRecord> records;
        records.reserve(std::max(1, batch));
        while (query.next()) {
            records.append(read_fingerprint_record(connection, query));
            if (records.size() >= std::max(1, batch)) {
                take(records);
                records.clear();
            }
        }
        if (query.lastError().isValid())
            connection.fail(query.lastError());
        if (!records.isEmpty())
            take(records);
    } catch (...) {
        query.finish();
        connection.rollback();
        throw;
    }
    query.finish();
    connection.exec(QStringLiteral("COMMIT"));
}

int DatabaseManager::count_without_fingerprints(const QString& course_code, const QString& assessment,
                                                int busy_timeout_ms)
{
    Connection connection(QStringLiteral("reading the assessment's fingerprints"), busy_timeout_ms);
    QSqlQuery query = connection.prepare(
        QStringLiteral("SELECT COUNT(*) FROM results r WHERE r.course_code = ? AND r.assessment = ? AND "
                       "r.outcome = 'marked' AND NOT EXISTS (SELECT 1 FROM fingerprints f WHERE f.result_id = r.id)"));
    query.addBindValue(course_code);
    query.addBindValue(title_of(assessment));
    connection.exec(query);
    return query.next() ? query.value(0).toInt() : 0;
}

void DatabaseManager::add_given_text(const QString& course_code, const QString& assessment, const QString& name,
                                     const QString& text, int busy_timeout_ms)
{
    Connection connection(QStringLiteral("storing a given text"), busy_timeout_ms);
    QSqlQuery insert = connection.prepare(
        QStringLiteral("INSERT INTO given_texts (course_code, assessment, name, text, added) VALUES (?, ?, ?, ?, ?) "
                       "ON CONFLICT (course_code, assessment, name) DO UPDATE SET text = excluded.text, "
                       "added = excluded.added"));
    insert.addBindValue(course_code);
    insert.addBindValue(title_of(assessment));
    insert.addBindValue(name);
    insert.addBindValue(text);
    insert.addBindValue(now_text());
    connection.exec(insert);
}

QVector<GivenText> DatabaseManager::given_texts(const QString& course_code, const QString& assessment,
                                                int busy_timeout_ms)
{
    Connection connection(QStringLiteral("reading the given texts"), busy_timeout_ms);
    QSqlQuery query = connection.prepare(QStringLiteral(
        "SELECT name, text, added FROM given_texts WHERE course_code = ? AND assessment = ? ORDER BY name"));
    query.addBindValue(course_code);
    query.addBindValue(title_of(assessment));
    connection.exec(query);
    QVector<GivenText> texts;
    while (query.next())
        texts.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
    return texts;
}

bool DatabaseManager::remove_given_text(const QString& course_code, const QString& assessment, const QString& name,
                                        int busy_timeout_ms)
{
    Connection connection(QStringLiteral("removing a given text"), busy_timeout_ms);
    QSqlQuery remove = connection.prepare(
        QStringLiteral("DELETE FROM given_texts WHERE course_code = ? AND assessment = ? AND name = ?"));
    remove.addBindValue(course_code);
    remove.addBindValue(title_of(assessment));
    remove.addBindValue(name);
    connection.exec(remove);
    return remove.numRowsAffected() > 0;
}
