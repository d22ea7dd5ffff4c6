#include "reports/result_summary.h"

QStringList lost_marks_lines(const GradingResult& result)
{
    QStringList lines;
    for (const BreakdownEntry& entry : result.breakdown) {
        if (entry.comment.contains(QLatin1String("Lost")) || entry.marks.contains(QLatin1Char('-')))
            lines.append(QStringLiteral("\u2022 %1: %2").arg(entry.category, entry.comment));
    }
    if (lines.isEmpty())
        lines.append(QStringLiteral("Perfect formatting."));
    return lines;
}
