#include "reports/result_summary.h"

namespace {

// The PDF marker's format entry: formatting is skipped, not found perfect.
bool is_pdf_result(const GradingResult& result)
{
    for (const BreakdownEntry& entry : result.breakdown) {
        if (entry.category == QLatin1String("Format") && entry.marks == QLatin1String("N/A"))
            return true;
    }
    return false;
}

}  // namespace

QString unmarked_reason(const GradingResult& result)
{
    for (const BreakdownEntry& entry : result.breakdown) {
        if (entry.category == QLatin1String("Error"))
            return entry.comment;
    }
    if (result.evidence.kind == Evidence::Kind::Failure || result.evidence.kind == Evidence::Kind::Unsupported)
        return result.evidence.reason;
    // A failed PDF may carry its reason in the feedback alone.
    static const QString prefix = QStringLiteral("Error: ");
    if (result.breakdown.isEmpty() && result.feedback.startsWith(prefix))
        return result.feedback.mid(prefix.size());
    return QString();
}

QStringList result_summary_lines(const GradingResult& result)
{
    const QString reason = unmarked_reason(result);
    if (!reason.isEmpty() || (result.breakdown.isEmpty() && result.feedback.startsWith(QLatin1String("Error:"))))
        return {QStringLiteral("Could not be marked: ") + reason};
    QStringList lines;
    for (const BreakdownEntry& entry : result.breakdown) {
        if (entry.comment.contains(QLatin1String("Lost")) || entry.marks.contains(QLatin1Char('-')))
            lines.append(QStringLiteral("\u2022 ") + entry.category + QStringLiteral(": ") + entry.comment);
    }
    if (lines.isEmpty())
        lines.append(is_pdf_result(result) ? QStringLiteral("Formatting not checked (PDF)")
                                           : QStringLiteral("Perfect formatting."));
    return lines;
}
