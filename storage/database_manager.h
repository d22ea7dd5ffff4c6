#pragma once

#include "base/failure.h"
#include "grading/grading_result.h"
#include "grading/marking_scheme.h"
#include "submission/marked_submission.h"
#include "submission/review_rules.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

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
    // Whether it uses the marking workflow (review and release); off until turned on. Saving an
    // assessment never changes it: set_workflow does.
    bool workflow = false;
};

// One stored result as it was saved, read back whole: the input with its origin, the outcome, the
// typed breakdown and the evidence, the lecturer's review (marked.review) and the digest of the file
// it was marked from (marked.file). A record kept from before the results kept them (an earlier
// version of the database) has the student's key alone for its input, no evidence and no digest.
struct StoredResult {
    QString course_code;
    QString assessment;
    MarkedSubmission marked;
    QString scheme_name;    // the assessment's scheme the result was marked by
    QString scheme_sha256;  // its scheme_sha256; empty when not known (a record of an earlier version)
    QString date_graded;    // "yyyy-MM-dd HH:mm:ss", local time
};

// A submission's fingerprints as kept with its result: the distinct hashes of its winnowed word
// n-grams, with what they were made by, so that fingerprints made otherwise are never compared.
struct StoredFingerprints {
    int n = 0;
    int window = 0;
    bool skip_short_words = false;
    std::vector<std::uint64_t> hashes;  // sorted, distinct

    bool empty() const { return hashes.empty(); }
};

// One stored result's fingerprints, with what names it.
struct FingerprintRecord {
    QString course_code;
    QString assessment;
    QString student;
    QString display;      // the name shown; the key when nothing else is known
    QString path;         // the file it was marked from
    QString file_sha256;  // empty when not known
    StoredFingerprints prints;
};

// A text every student of an assessment was given (the question, a template), kept by name.
struct GivenText {
    QString name;  // the file's name as it was added ("question.docx")
    QString text;
    QString added;  // "yyyy-MM-dd HH:mm:ss", local time
};

// One row of a course's list of students.
struct StudentRecord {
    QString student_identifier;
    int grade = 0;  // the machine's mark; 0 for a result with no mark: look at marked()
    QString date_graded;
    QString display;  // what tables show ("1234567 · Anna Müller"); the key when nothing else is known
    GradingResult::Outcome outcome = GradingResult::Outcome::Marked;
    std::optional<int> final_mark;  // the lecturer's, when it differs from `grade`
    Review::State state = Review::State::Marked;
    bool marked() const { return outcome == GradingResult::Outcome::Marked; }
};

// One row of a result's history: a change of its mark, comment or state, never changed or removed.
struct HistoryEntry {
    QString course_code;
    QString assessment;
    QString student;
    QString when;  // ISO 8601 with the offset from UTC ("2026-12-01T14:03:59+01:00")
    ReviewChange change;
    QString user;  // the operating-system user who made it
};

// What a lecturer's change did. Refused: nothing was stored, and `refused` says why in a sentence
// that names the student.
struct ReviewOutcome {
    enum class Refusal { None, UnknownStudent, NotAllowed };
    Refusal refusal = Refusal::None;
    ReviewStep::Refusal step = ReviewStep::Refusal::None;  // for NotAllowed: which rule refused it
    QString refused;
    MarkedSubmission marked;  // the result as stored afterwards (as before when refused)
    int changes = 0;          // rows added to the history; 0: there was nothing to change

    bool done() const { return refusal == Refusal::None; }
};

// What releasing did: all the results asked for, or (refused) none.
struct ReleaseOutcome {
    QString refused;         // empty when done; names the student not known
    QStringList released;    // by student key
    QStringList already;     // named, and released before
    QStringList unreviewed;  // with none named: the results left Marked, not released
    bool done() const { return refused.isEmpty(); }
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
    // assessments (one record per course and student), 1 the one before the lecturer's review and
    // the results' history, 2 the one before the fingerprints and the given texts, 3 the current one.
    static constexpr int SCHEMA_VERSION = 3;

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
    // `assessment` (empty: the unnamed one), marked by `scheme`, by the rule of marking again
    // (review_rules.h `remark`): the same file by the same scheme keeps everything stored, another
    // replaces the machine's result and resets what the lecturer decided about the old one. The
    // lecturer's part of `marked` (its review) is not stored: only review steps change that. The
    // result and its history rows are one transaction. Waits up to `busy_timeout_ms` for another
    // writer's lock, then throws ("database is locked").
    // `fingerprints`, when not empty, are kept with the result from now on, in the same transaction;
    // when empty, those kept so far stay only while the result is Unchanged (the same file), and
    // a result that is not marked keeps none.
    static Remark save_marked_result(const QString& course_code, const QString& assessment,
                                     const MarkedSubmission& marked, const MarkingScheme& scheme,
                                     int busy_timeout_ms = BUSY_TIMEOUT_MS,
                                     const StoredFingerprints& fingerprints = StoredFingerprints());
    // The same, for callers that need not know what happened.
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

    // The lecturer's changes. Each is one transaction: the result's new review and its history rows
    // (when, before and after, the reason, the operating-system user) are stored together or not at
    // all. A student with no result in the assessment, or a step the rules refuse
    // (review_rules.h `review_step`), is refused with nothing stored.
    static ReviewOutcome apply_review(const QString& course_code, const QString& assessment, const QString& student,
                                      const ReviewRequest& request, int busy_timeout_ms = BUSY_TIMEOUT_MS);
    // Final mark `mark` (0 to 100) for `reason`; the machine's own mark takes the adjustment away.
    static ReviewOutcome adjust(const QString& course_code, const QString& assessment, const QString& student, int mark,
                                const QString& reason, int busy_timeout_ms = BUSY_TIMEOUT_MS);
    // The comment to the student (plain text); empty takes it away.
    static ReviewOutcome comment(const QString& course_code, const QString& assessment, const QString& student,
                                 const QString& comment, int busy_timeout_ms = BUSY_TIMEOUT_MS);
    // Looked at and accepted as it is: Marked becomes Reviewed.
    static ReviewOutcome mark_reviewed(const QString& course_code, const QString& assessment, const QString& student,
                                       int busy_timeout_ms = BUSY_TIMEOUT_MS);
    // A released result back to Reviewed, so that it can be changed; `reason` is required.
    static ReviewOutcome withdraw_release(const QString& course_code, const QString& assessment, const QString& student,
                                          const QString& reason, int busy_timeout_ms = BUSY_TIMEOUT_MS);
    // Releases the results of `students` (whatever their state), or with none named every Reviewed
    // one, and turns the assessment's workflow on: one transaction, refused whole when a named
    // student has no result.
    static ReleaseOutcome release(const QString& course_code, const QString& assessment,
                                  const QStringList& students = QStringList(), int busy_timeout_ms = BUSY_TIMEOUT_MS);

    // The history of one assessment's results (empty `student`: every student's), oldest first.
    static QVector<HistoryEntry> history(const QString& course_code, const QString& assessment,
                                         const QString& student = QString(), int busy_timeout_ms = BUSY_TIMEOUT_MS);
    // Turns the assessment's marking workflow on or off; an assessment never saved is saved with the
    // default scheme, by which its results were marked.
    static void set_workflow(const QString& course_code, const QString& assessment, bool on,
                             int busy_timeout_ms = BUSY_TIMEOUT_MS);
    // The fingerprints kept with the results of one assessment, by student key in binary order;
    // results kept without any are left out.
    static QVector<FingerprintRecord> get_fingerprints(const QString& course_code, const QString& assessment,
                                                       int busy_timeout_ms = BUSY_TIMEOUT_MS);
    // Every result's fingerprints in `course_code` (empty: in every course) but those of the
    // assessment (except_course, except_assessment), handed to `take` `batch` records at a time, so
    // that a database of many years never has to fit in memory at once.
    static void for_each_fingerprints(const QString& course_code, const QString& except_course,
                                      const QString& except_assessment, int batch,
                                      const std::function<void(const QVector<FingerprintRecord>&)>& take,
                                      int busy_timeout_ms = BUSY_TIMEOUT_MS);
    // How many results of the assessment are kept with no fingerprints (marked, stored before
    // fingerprints were kept, or by a run that did not check).
    static int count_without_fingerprints(const QString& course_code, const QString& assessment,
                                          int busy_timeout_ms = BUSY_TIMEOUT_MS);

    // The texts every student of the assessment was given; adding one of a name already there
    // replaces its text. remove_given_text says whether there was one of that name.
    static void add_given_text(const QString& course_code, const QString& assessment, const QString& name,
                               const QString& text, int busy_timeout_ms = BUSY_TIMEOUT_MS);
    static QVector<GivenText> given_texts(const QString& course_code, const QString& assessment,
                                          int busy_timeout_ms = BUSY_TIMEOUT_MS);
    static bool remove_given_text(const QString& course_code, const QString& assessment, const QString& name,
                                  int busy_timeout_ms = BUSY_TIMEOUT_MS);

    // Whether the assessment uses the workflow; false for one never saved.
    static bool uses_workflow(const QString& course_code, const QString& assessment,
                              int busy_timeout_ms = BUSY_TIMEOUT_MS);
};
