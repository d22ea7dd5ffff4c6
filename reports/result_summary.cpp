#include "reports/result_summary.h"

namespace {

// The PDF marker's format entry: formatting is skipped, not found perfect.
bool is_pdf_result(const GradingResult& result)
{
    for (const BreakdownEntry& entry : result.breakdown) {
        if (entry.category == category::FORMAT && entry.kind == BreakdownEntry::Kind::NotAssessed)
            return true;
    }
    return false;
}

}  // namespace

QString unmarked_reason(const GradingResult& result)
{
    if (result.marked())
        return QString();
    for (const BreakdownEntry& entry : result.breakdown) {
        if (entry.kind == BreakdownEntry::Kind::Failure)
            return entry.comment;
    }
    return result.evidence.reason;
}

QStringList result_summary_lines(const GradingResult& result)
{
    if (!result.marked())
        return {QStringLiteral("Could not be marked: ") + unmarked_reason(result)};
    QStringList lines;
    for (const BreakdownEntry& entry : result.breakdown) {
        if (entry.is_lost_mark())
            lines.append(QStringLiteral("\u2022 ") + entry.category + QStringLiteral(": ") + entry.comment);
    }
    if (lines.isEmpty())
        lines.append(is_pdf_result(result) ? QStringLiteral("Formatting not checked (PDF)")
                                           : QStringLiteral("Perfect formatting."));
    return lines;
}
