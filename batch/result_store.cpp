#include "batch/result_store.h"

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
                     int busy_timeout_ms)
{
    if (!is_stored(marked.result))
        return QString();
    try {
        DatabaseManager::save_result(marked.result.course_code, assessment, marked, scheme, busy_timeout_ms);
    } catch (const DatabaseError& error) {
        return error.reason;
    }
    return QString();
}

bool CountingStore::takes(const MarkedSubmission& marked)
{
    if (!is_stored(marked.result))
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
