#include "batch/result_store.h"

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

QString store_result(const MarkedSubmission& marked, int busy_timeout_ms)
{
    const GradingResult& result = marked.result;
    if (!is_stored(result))
        return QString();
    try {
        DatabaseManager::save_result(result.course_code, marked.input.student, result.grade, result.feedback,
                                     result.breakdown, busy_timeout_ms);
    } catch (const DatabaseError& error) {
        return error.reason;
    }
    return QString();
}
