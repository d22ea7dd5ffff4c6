#pragma once

#include "grading/marking_scheme.h"
#include "storage/database_manager.h"
#include "submission/marked_submission.h"

#include <QHash>
#include <QString>

// Makes sure the results database can take results: the table exists and the file takes a write
// (not read-only, not locked past the busy timeout). Empty, or the reason it cannot.
QString open_results_database();

// Whether a result is stored at all: one the program could not produce because a part of its
// installation is missing says nothing about the student's file, and must not replace what is stored.
bool is_stored(const GradingResult& result);

// Stores a result under its course code, `assessment` (empty: the course's unnamed one) and student,
// marked by `scheme`, as both front ends do; waits at most `busy_timeout_ms` for another writer.
// Empty, or the database's reason it was not stored. A result that is not stored at all
// (is_stored) is no failure.
// `fingerprints` (the file's, taken as it was marked) are kept with the result: see
// DatabaseManager::save_marked_result.
QString store_result(const MarkedSubmission& marked, const QString& assessment, const MarkingScheme& scheme,
                     int busy_timeout_ms = DatabaseManager::BUSY_TIMEOUT_MS,
                     const StoredFingerprints& fingerprints = StoredFingerprints());

// What storing one result did (store_marked).
struct StoreOutcome {
    QString error;  // the database's reason it was not stored; empty when it was, or needed no storing
    bool stored = false;
    // The rule of marking again (review_rules.h): New, Unchanged (the stored final mark, comment and
    // state kept), Changed, ChangedAndReset (the lecturer's adjustment or state went back).
    Remark remark;
    // `marked` with the review it has in the database now: what the exports of the run take.
    MarkedSubmission marked;
};

// store_result, saying what happened. A result with no digest of its file (marked.file) is digested
// here from its path, as close to its marking as this can be; the runs that mark with mark_one
// give the digest of the very bytes marked.
StoreOutcome store_marked(const MarkedSubmission& marked, const QString& assessment, const MarkingScheme& scheme,
                          int busy_timeout_ms = DatabaseManager::BUSY_TIMEOUT_MS,
                          const StoredFingerprints& fingerprints = StoredFingerprints());

// The students whose adjusted or released results went back to Marked because their file changed,
// one line for a run to show: "3 students handed in a changed file; their adjusted or released
// marks need a new look: S1, S2, S3". Empty when there are none.
QString reset_students_text(const QStringList& students);

// Which results of a batch are stored, as they arrive in batch order: a student's file only when it
// counts instead of the one stored for the student so far (submission/several_files.h), so that the
// database ends with exactly the file that counts.
class CountingStore
{
public:
    // Knowing nothing of the batch ahead: each file is stored while it counts so far.
    CountingStore() = default;
    // Knowing the whole batch: only each student's file that counts at the end is stored, so that
    // another file of theirs never passes through the database on the way (which would count as a
    // changed file and reset the lecturer's review of the one that counts).
    explicit CountingStore(const QVector<SubmissionInput>& inputs);

    // Whether `marked` is to be stored now; if so, it is the student's from now on.
    bool takes(const MarkedSubmission& marked);
    // `marked` is the student's from now on (the lecturer chose it); false when it already was, or
    // when it is not stored at all.
    bool replace_with(const MarkedSubmission& marked);
    void clear()
    {
        held_.clear();
        counting_.clear();
    }

private:
    QHash<QString, MarkedSubmission> held_;  // by student
    QHash<QString, QString> counting_;       // by student, the path of the file that counts; empty: not known
};
