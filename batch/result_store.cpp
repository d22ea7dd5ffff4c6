#include "batch/result_store.h"

#include "io/file_digest.h"
#include "submission/several_files.h"

QString open_results_database()
{
    try {
        DatabaseManager::check_writable();
    } catch (const DatabaseError& error) {
        return error.text;
    }
    return QString();
}

bool is_stored(const GradingResult& result)
{
    return result.outcome != GradingResult::Outcome::NotInstalled;
}

QString store_result(const MarkedSubmission& marked, const QString& assessment, const MarkingScheme& scheme,
                     int busy_timeout_ms, const StoredFingerprints& fingerprints)
{
    return store_marked(marked, assessment, scheme, busy_timeout_ms, fingerprints).error;
}

StoreOutcome store_marked(const MarkedSubmission& marked, const QString& assessment, const MarkingScheme& scheme,
                          int busy_timeout_ms, const StoredFingerprints& fingerprints)
{
    StoreOutcome outcome;
    outcome.marked = marked;
    if (!is_stored(marked.result))
        return outcome;
    if (!outcome.marked.file.known())
        outcome.marked.file = digest_file(marked.input.path);
    try {
        outcome.remark = DatabaseManager::save_marked_result(marked.result.course_code, assessment, outcome.marked,
                                                             scheme, busy_timeout_ms, fingerprints);
    } catch (const DatabaseError& error) {
        outcome.error = error.reason;
        return outcome;
    }
    outcome.stored = true;
    outcome.marked.review = outcome.remark.review;
    return outcome;
}

QString reset_students_text(const QStringList& students)
{
    if (students.isEmpty())
        return QString();
    const bool one = students.size() == 1;
    return (one ? QStringLiteral("1 student handed in a changed file; their adjusted or released mark needs")
                : QString::number(students.size()) +
                      QStringLiteral(" students handed in a changed file; their adjusted or released marks need")) +
           QStringLiteral(" a new look: ") + students.join(QStringLiteral(", "));
}

CountingStore::CountingStore(const QVector<SubmissionInput>& inputs)
{
    MarkedBatch batch;
    batch.reserve(inputs.size());
    for (const SubmissionInput& input : inputs)
        batch.append({input, {}});
    for (const int i : counting_files(batch))
        counting_.insert(inputs.at(i).student, inputs.at(i).path);
}

bool CountingStore::takes(const MarkedSubmission& marked)
{
    if (!is_stored(marked.result))
        return false;
    const auto counting = counting_.constFind(marked.input.student);
    if (counting != counting_.constEnd() && counting.value() != marked.input.path)
        return false;
    const auto held = held_.constFind(marked.input.student);
    if (held != held_.constEnd() && !counts_instead(marked, held.value()))
        return false;
    held_.insert(marked.input.student, marked);
    return true;
}

bool CountingStore::replace_with(const MarkedSubmission& marked)
{
    if (!is_stored(marked.result))
        return false;
    const auto held = held_.constFind(marked.input.student);
    if (held != held_.constEnd() && held->input.path == marked.input.path)
        return false;
    held_.insert(marked.input.student, marked);
    return true;
}
