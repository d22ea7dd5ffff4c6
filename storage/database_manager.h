#pragma once

#include "base/failure.h"
#include "grading/grading_result.h"
#include "grading/marking_scheme.h"
#include "submission/marked_submission.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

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

// A database file written by a newer version of the program, in a layout this one does not know.
// It is refused before anything is written to it.
class NewerDatabaseError : public DatabaseError
{
public:
    NewerDatabaseError(const QString& path, int database_version, int program_version);
    const int database_version;
    const int program_version;
};

// An assessment: what a course marks under one title, by one scheme. The empty title is the
// course's unnamed assessment, which every result stored before assessments existed belongs to.
struct Assessment {
    QString course_code;
    QString title;
    MarkingScheme scheme;
};

// One stored result as it was saved, read back whole: the input with its origin, the outcome, the
// typed breakdown and the evidence. A record kept from before the results kept them (an earlier
// version of the database) has the student's key alone for its input and no evidence.
struct StoredResult {
    QString course_code;
    QString assessment;
    MarkedSubmission marked;
    QString scheme_name;    // the assessment's scheme the result was marked by
    QString scheme_sha256;  // its scheme_sha256; empty when not known (a record of an earlier version)
    QString date_graded;    // "yyyy-MM-dd HH:mm:ss", local time
};

// One row of a course's list of students.
struct StudentRecord {
    QString student_identifier;
    int grade = 0;  // 0 for a result with no mark: look at marked()
    QString date_graded;
    QString display;  // what tables show ("1234567 · Anna Müller"); the key when nothing else is known
    GradingResult::Outcome outcome = GradingResult::Outcome::Marked;
    bool marked() const { return outcome == GradingResult::Outcome::Marked; }
};

// The results database: one record per course, assessment and student. Every operation opens its
// own short connection, so the window, a second window and the command-line tool can share the
// file, and sees the file in this program's layout: a file of an earlier layout is upgraded first
// (a copy of it is kept beside it), one of a newer layout is refused (NewerDatabaseError).
// Failures throw DatabaseError; nothing is caught here.
class DatabaseManager
{
public:
    // Set once at start-up (resolve_db_path) before anything opens the database; tests may set it.
    static QString DB_PATH;

    // The layout this program writes, kept in the file's user_version: 0 is the layout before
    // assessments (one record per course and student), 1 the current one.
    static constexpr int SCHEMA_VERSION = 1;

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

    // Logs where the database is, then makes sure of its layout (create_table).
    static void init_db();
    // The tables of a new file, the upgrade of a file of an earlier layout, or the refusal of a
    // newer one; without the log line (the command-line tool keeps standard output for results).
    // An upgrade copies the file first to "{file}.bak-{yyyy-MM-dd}" ("-2", "-3"... when taken),
    // and changes nothing when the copy fails. Every other operation does this first, once per
    // file and process.
    static void create_table(int busy_timeout_ms = BUSY_TIMEOUT_MS);
    // The tables are there and the file takes a write (a write lock is taken and given back): throws
    // when it is read-only, locked past the busy timeout or unreadable.
    static void check_writable();

    // Stores `marked` as the result of its student (marked.input.student) in the course's
    // `assessment` (empty: the unnamed one), marked by `scheme`, replacing the one stored there
    // before. Waits up to `busy_timeout_ms` for another writer's lock, then throws ("database is
    // locked").
    static void save_result(const QString& course_code, const QString& assessment, const MarkedSubmission& marked,
                            const MarkingScheme& scheme, int busy_timeout_ms = BUSY_TIMEOUT_MS);
    // Adds the assessment, or gives the one of that course and title its new scheme.
    static void save_assessment(const Assessment& assessment, int busy_timeout_ms = BUSY_TIMEOUT_MS);

    // All of these wait up to `busy_timeout_ms` for another process's exclusive lock, then throw.
    // A course's assessments, the unnamed one first, then by title; one that has results but was
    // never saved is there with the default scheme.
    static QVector<Assessment> get_assessments(const QString& course_code, int busy_timeout_ms = BUSY_TIMEOUT_MS);
    // nullopt when the course has no such assessment, saved or with results.
    static std::optional<Assessment> get_assessment(const QString& course_code, const QString& title,
                                                    int busy_timeout_ms = BUSY_TIMEOUT_MS);
    // The courses with results or assessments, in binary order.
    static QStringList get_all_courses(int busy_timeout_ms = BUSY_TIMEOUT_MS);
    // The students of one assessment of a course (empty: the unnamed one), by key in binary order.
    static QVector<StudentRecord> get_students_by_course(const QString& course_code,
                                                         const QString& assessment = QString(),
                                                         int busy_timeout_ms = BUSY_TIMEOUT_MS);
    // The results of one assessment, whole, by student key in binary order.
    static QVector<StoredResult> get_results(const QString& course_code, const QString& assessment,
                                             int busy_timeout_ms = BUSY_TIMEOUT_MS);
};
