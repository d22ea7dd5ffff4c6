#pragma once

#include "base/failure.h"
#include "grading/grading_result.h"

#include <QString>
#include <QStringList>
#include <QVector>

// A failure of the results database (locked past the busy timeout, read-only, unreadable, full).
// `text` holds the reason, what was being done, and the database file.
class DatabaseError : public Failure
{
public:
    explicit DatabaseError(const QString& message, const QString& reason = QString())
        : Failure(message)
        , reason(reason.isEmpty() ? message : reason)
    {
    }
    const QString reason;  // the database's own words ("database is locked"), short enough for a message box
};

struct StudentRecord {
    QString student_identifier;
    int grade = 0;
    QString date_graded;
};

// The results database: one record per course and student. Every operation opens its own short
// connection, so the window, a second window and the command-line tool can share the file.
// Failures throw DatabaseError; nothing is caught here.
class DatabaseManager
{
public:
    // Set once at start-up (resolve_db_path) before anything opens the database; tests may set it.
    static QString DB_PATH;

    // How long a writer waits for another process's lock before giving up.
    static constexpr int BUSY_TIMEOUT_MS = 10000;
    // What the window's GUI thread waits at most: longer and the window stops answering.
    static constexpr int GUI_BUSY_TIMEOUT_MS = 250;
    // What the window's own threads wait when they read or save: enough for another program's
    // save to finish, short enough that a locked database is soon reported, and that closing the
    // window, which lets a read or save in progress end, is never held up for long.
    static constexpr int WINDOW_BUSY_TIMEOUT_MS = 1000;

    // DB_PATH = the data folder joined with "brinmoor_grading.db"; returns it.
    static QString resolve_db_path();
    // The same without falling back to the working directory: false, and `error` names the folder
    // and the reason, when the data folder cannot be created (DB_PATH is then left alone).
    static bool resolve_db_path_strictly(QString* error);

    // Logs where the database is, then creates the results table when missing.
    static void init_db();
    // The table alone, without the log line (the command-line tool keeps standard output for results).
    static void create_table();
    // Waits up to `busy_timeout_ms` for another writer's lock, then throws ("database is locked").
    static void save_result(const QString& course_code, const QString& student_id, int grade, const QString& feedback,
                            const Breakdown& breakdown, int busy_timeout_ms = BUSY_TIMEOUT_MS);
    // The table exists and the file takes a write (a write lock is taken and given back): throws
    // when it is read-only, locked past the busy timeout or unreadable.
    static void check_writable();
    // Both wait up to `busy_timeout_ms` for another process's exclusive lock, then throw.
    static QStringList get_all_courses(int busy_timeout_ms = BUSY_TIMEOUT_MS);
    static QVector<StudentRecord> get_students_by_course(const QString& course_code,
                                                         int busy_timeout_ms = BUSY_TIMEOUT_MS);
};
