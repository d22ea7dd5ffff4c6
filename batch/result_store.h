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
QString store_result(const MarkedSubmission& marked, const QString& assessment, const MarkingScheme& scheme,
                     int busy_timeout_ms = DatabaseManager::BUSY_TIMEOUT_MS);

// Which results of a batch are stored, as they arrive in batch order: a student's file only when it
// counts instead of the one stored for the student so far (submission/several_files.h), so that the
// database ends with exactly the file that counts.
class CountingStore
{
public:
    // Whether `marked` is to be stored now; if so, it is the student's from now on.
    bool takes(const MarkedSubmission& marked);
    // `marked` is the student's from now on (the lecturer chose it); false when it already was, or
    // when it is not stored at all.
    bool replace_with(const MarkedSubmission& marked);
    void clear() { held_.clear(); }

private:
    QHash<QString, MarkedSubmission> held_;  // by student
};
