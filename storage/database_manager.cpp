#include "storage/database_manager.h"

#include "base/calendars_ready.h"

#include "logging/log.h"
#include "paths/path_manager.h"
#include "storage/breakdown_json.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

QString DatabaseManager::DB_PATH;

namespace {

// One connection for one operation. The QSqlDatabase handle must be gone before
// removeDatabase(), hence the name is released in the destructor after `db` is reset.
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

    // SQLite's own words first ("database is locked", "attempt to write a readonly database"); the
    // driver's half ("Unable to fetch row") says nothing to a lecturer.
    [[noreturn]] void fail(const QSqlError& error) const
    {
        const QString reason = error.databaseText().isEmpty() ? error.text() : error.databaseText();
        throw DatabaseError(QStringLiteral("%1 (%2, %3)").arg(reason, operation_, DatabaseManager::DB_PATH), reason);
    }

private:
    void release()
    {
        if (db_.isOpen())
            db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }

    QString operation_;
    QString name_;
    QSqlDatabase db_;
};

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

void DatabaseManager::create_table()
{
    Connection connection(QStringLiteral("creating the results table"));
    connection.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS results ("
                                   "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                   "course_code TEXT NOT NULL, "
                                   "student_identifier TEXT NOT NULL, "
                                   "grade INTEGER NOT NULL, "
                                   "feedback TEXT, "
                                   "breakdown_json TEXT, "
                                   "date_graded TEXT)"));
}

void DatabaseManager::save_result(const QString& course_code, const QString& student_id, int grade,
                                  const QString& feedback, const Breakdown& breakdown, int busy_timeout_ms)
{
    const QString date = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString json = breakdown_json(breakdown);

    Connection connection(QStringLiteral("saving a result"), busy_timeout_ms);
    // Take the write lock before the lookup, so two writers cannot both miss and both insert.
    connection.exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        QSqlQuery find = connection.prepare(
            QStringLiteral("SELECT id FROM results WHERE course_code = ? AND student_identifier = ? LIMIT 1"));
        find.addBindValue(course_code);
        find.addBindValue(student_id);
        connection.exec(find);
        if (find.next()) {
            const qlonglong id = find.value(0).toLongLong();
            find.finish();
            QSqlQuery update = connection.prepare(QStringLiteral(
                "UPDATE results SET grade = ?, feedback = ?, breakdown_json = ?, date_graded = ? WHERE id = ?"));
            update.addBindValue(grade);
            update.addBindValue(feedback);
            update.addBindValue(json);
            update.addBindValue(date);
            update.addBindValue(id);
            connection.exec(update);
        } else {
            find.finish();
            QSqlQuery insert = connection.prepare(
                QStringLiteral("INSERT INTO results (course_code, student_identifier, grade, feedback, breakdown_json, "
                               "date_graded) VALUES (?, ?, ?, ?, ?, ?)"));
            insert.addBindValue(course_code);
            insert.addBindValue(student_id);
            insert.addBindValue(grade);
            insert.addBindValue(feedback);
            insert.addBindValue(json);
            insert.addBindValue(date);
            connection.exec(insert);
        }
        connection.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            connection.exec(QStringLiteral("ROLLBACK"));
        } catch (const DatabaseError&) {
            // The failed statement may already have ended the transaction.
        }
        throw;
    }
}

void DatabaseManager::check_writable()
{
    create_table();
    // The table may exist in a file that cannot take a write (read-only, locked): try one.
    Connection connection(QStringLiteral("checking that results can be stored"));
    connection.exec(QStringLiteral("BEGIN IMMEDIATE"));
    connection.exec(QStringLiteral("ROLLBACK"));
}

QStringList DatabaseManager::get_all_courses(int busy_timeout_ms)
{
    Connection connection(QStringLiteral("reading the courses"), busy_timeout_ms);
    QSqlQuery query =
        connection.prepare(QStringLiteral("SELECT DISTINCT course_code FROM results ORDER BY course_code"));
    query.setForwardOnly(true);
    connection.exec(query);
    QStringList courses;
    while (query.next())
        courses.append(query.value(0).toString());
    return courses;
}

QVector<StudentRecord> DatabaseManager::get_students_by_course(const QString& course_code, int busy_timeout_ms)
{
    Connection connection(QStringLiteral("reading the course's records"), busy_timeout_ms);
    QSqlQuery query = connection.prepare(QStringLiteral("SELECT student_identifier, grade, date_graded FROM results "
                                                        "WHERE course_code = ? ORDER BY student_identifier"));
    query.setForwardOnly(true);
    query.addBindValue(course_code);
    connection.exec(query);
    QVector<StudentRecord> records;
    while (query.next())
        records.append({query.value(0).toString(), query.value(1).toInt(), query.value(2).toString()});
    return records;
}
