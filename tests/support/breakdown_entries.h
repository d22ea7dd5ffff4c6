#pragma once

#include "grading/breakdown.h"
#include "grading/grading_result.h"

#include <QString>

// A breakdown entry as the marking rules make it, from the marks text a test reads most easily:
// "a/b" is a criterion (a share for Content, as the rubric match is), "-n" a deduction, "N/A" not
// assessed, a bare number a score; an Error entry is a failure ("0", or "0/100").
inline BreakdownEntry entry(const QString& category, const QString& marks, const QString& comment)
{
    if (category == category::ERROR)
        return BreakdownEntry::failure(comment, marks.endsWith(QLatin1String("/100")) ? 100 : 0);
    if (marks == QLatin1String("N/A"))
        return BreakdownEntry::not_assessed(category, comment);
    if (marks.startsWith(QLatin1Char('-')))
        return BreakdownEntry::deducted(category, marks.mid(1).toInt(), comment);
    const int slash = marks.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return BreakdownEntry::score(category, marks.toInt(), comment);
    const int points = marks.left(slash).toInt();
    const int maximum = marks.mid(slash + 1).toInt();
    return category == category::CONTENT ? BreakdownEntry::share(category, points, maximum, comment)
                                         : BreakdownEntry::criterion(category, points, maximum, comment);
}

// A result made by hand takes the outcome the grader gives its shape: no mark when it holds a
// failure entry (Unsupported when that is "0/100"), or when its feedback alone says "Error: {reason}".
inline void take_outcome_from_shape(GradingResult& result)
{
    for (const BreakdownEntry& e : result.breakdown) {
        if (e.kind == BreakdownEntry::Kind::Failure) {
            result.outcome = e.maximum == 100 ? GradingResult::Outcome::Unsupported : GradingResult::Outcome::NotMarked;
            return;
        }
    }
    const QString prefix = QStringLiteral("Error: ");
    if (result.breakdown.isEmpty() && result.feedback.startsWith(prefix)) {
        result.outcome = GradingResult::Outcome::NotMarked;
        if (result.evidence.reason.isEmpty())
            result.evidence.reason = result.feedback.mid(prefix.size());
    }
}
