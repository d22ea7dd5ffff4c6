#include "grading/student_feedback.h"

#include <algorithm>

namespace {

using namespace category;

bool with_evidence(const GradingResult& result)
{
    return result.evidence.kind == Evidence::Kind::Docx;
}

QString with_stop(const QString& text)
{
    return text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
}

QString quoted(const QString& text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// A share as the marks compare it, truncated: never shown above what it is.
QString percent(double ratio)
{
    return QString::number(int(ratio * 100)) + QLatin1Char('%');
}

// "a", "a and b", "a, b and c".
QString joined(const QStringList& items)
{
    if (items.size() <= 1)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.last();
}

QString unmarked(const GradingResult& result)
{
    switch (result.outcome) {
    case GradingResult::Outcome::Unsupported:
        return QStringLiteral("Your file could not be marked: only .docx and .pdf files are marked.");
    case GradingResult::Outcome::NotInstalled:
        return QStringLiteral("Your file could not be marked because of a problem with the marking program, not "
                              "with your file.");
    case GradingResult::Outcome::NotMarked:
    case GradingResult::Outcome::Marked:
        break;
    }
    QString reason = result.evidence.reason;
    for (const BreakdownEntry& entry : result.breakdown) {
        if (entry.kind == BreakdownEntry::Kind::Failure) {
            reason = entry.comment;
            break;
        }
    }
    return reason.isEmpty() ? QStringLiteral("Your file could not be marked.")
                            : QStringLiteral("Your file could not be marked: ") + with_stop(reason);
}

bool is_pdf(const GradingResult& result)
{
    return std::any_of(result.breakdown.cbegin(), result.breakdown.cend(), [](const BreakdownEntry& e) {
        return e.category == FORMAT && e.kind == BreakdownEntry::Kind::NotAssessed;
    });
}

QStringList pdf_sentences(const GradingResult& result)
{
    QStringList sentences{QStringLiteral("Your essay was handed in as a PDF, so only its length was marked (one mark "
                                         "for every 10 words, at most 75); its formatting was not checked.")};
    const bool cut = std::any_of(result.breakdown.cbegin(), result.breakdown.cend(),
                                 [](const BreakdownEntry& e) { return e.category == PAGES; });
    if (cut)
        sentences.append(result.evidence.kind == Evidence::Kind::Pdf
                             ? QStringLiteral("Only its first ") + QString::number(result.evidence.pages) +
                                   QStringLiteral(" pages were read.")
                             : QStringLiteral("Only its first pages were read."));
    return sentences;
}

// A formatting criterion: the sentence of its largest group, which is what cost the most.
QString formatting(const QString& category, const GradingResult& result)
{
    const Evidence& e = result.evidence;
    if (with_evidence(result)) {
        const QVector<EvidenceGroup>& groups = category == FONT_NAME   ? e.font_name_misses
                                               : category == FONT_SIZE ? e.font_size_misses
                                                                       : e.spacing_misses;
        if (!groups.isEmpty())
            return evidence_sentence(category, groups.first(), e.paragraphs);
        if (category == SPACING && e.paragraphs == 0)
            return QStringLiteral("Your document has no paragraphs.");
        if (category != SPACING && e.runs == 0)
            return QStringLiteral("Your document has no visible text.");
    }
    if (category == FONT_NAME)
        return QStringLiteral("Not enough of your text is set in Times New Roman; the assignment asks for Times New "
                              "Roman throughout.");
    if (category == FONT_SIZE)
        return QStringLiteral("Not enough of your text is set in 12 pt; the assignment asks for 12 pt throughout.");
    return QStringLiteral("Not enough of your paragraphs are set to 1.5 line spacing; the assignment asks for 1.5 "
                          "lines throughout.");
}

QString length(const GradingResult& result)
{
    if (!with_evidence(result))
        return QStringLiteral("Your essay is shorter than the 500 words the assignment asks for.");
    const int words = result.evidence.words;
    return QStringLiteral("Your essay has ") + QString::number(words) +
           (words == 1 ? QStringLiteral(" word") : QStringLiteral(" words")) +
           QStringLiteral("; the assignment asks for at least 500.");
}

QString content(const BreakdownEntry& entry, const GradingResult& result)
{
    const Evidence& e = result.evidence;
    const int keywords = e.keywords_found_count + e.keywords_missing_count;
    if (!with_evidence(result) || (keywords > 0 && e.keywords_missing_count == 0))
        return QStringLiteral("Your essay earned ") + QString::number(entry.points) + QStringLiteral(" of the ") +
               QString::number(entry.maximum) + QStringLiteral(" content marks.");
    if (keywords == 0)
        return QStringLiteral("No keywords were set for this assignment, so the content mark is 80% for every essay.");
    if (keywords == 1)
        return QStringLiteral("Your essay does not contain the keyword ") + quoted(e.keywords_missing.value(0)) +
               QLatin1Char('.');
    QStringList missing;
    for (const QString& keyword : e.keywords_missing)
        missing.append(quoted(keyword));
    if (e.keywords_missing_count > missing.size())
        missing.append(QString::number(e.keywords_missing_count - missing.size()) + QStringLiteral(" more"));
    return QStringLiteral("Your essay does not contain ") + QString::number(e.keywords_missing_count) +
           QStringLiteral(" of the ") + QString::number(keywords) +
           (keywords == 1 ? QStringLiteral(" keyword: ") : QStringLiteral(" keywords: ")) + joined(missing) +
           QLatin1Char('.');
}

QString lists(const GradingResult& result)
{
    const Evidence& e = result.evidence;
    if (!with_evidence(result))
        return QStringLiteral("Your text uses lists for more than a fifth of its paragraphs; the assignment asks for "
                              "paragraphs.");
    return QStringLiteral("Your text uses lists for ") + QString::number(e.list_item_count) + QStringLiteral(" of ") +
           QString::number(e.paragraphs) +
           (e.paragraphs == 1 ? QStringLiteral(" paragraph") : QStringLiteral(" paragraphs")) +
           QStringLiteral("; the assignment asks for paragraphs.");
}

QString cap(const GradingResult& result)
{
    const QString start =
        QStringLiteral("Your grade is capped at 80 because a higher grade needs more than 90% of the formatting right");
    if (!with_evidence(result))
        return start + QStringLiteral(" throughout.");
    const Evidence& e = result.evidence;
    QStringList low;
    if (e.p_font <= 0.9)
        low.append(QStringLiteral("Times New Roman set directly on ") + percent(e.p_font) +
                   QStringLiteral(" of the parts of your text"));
    if (e.p_size <= 0.9)
        low.append(QStringLiteral("12 pt set directly on ") + percent(e.p_size) +
                   QStringLiteral(" of the parts of your text"));
    if (e.p_spacing <= 0.9)
        low.append(QStringLiteral("1.5 line spacing set directly on ") + percent(e.p_spacing) +
                   QStringLiteral(" of your paragraphs"));
    if (low.isEmpty())
        return start + QLatin1Char('.');
    return start + QStringLiteral(", and your document has ") + joined(low) + QLatin1Char('.');
}

}  // namespace

QStringList student_feedback_sentences(const GradingResult& result)
{
    if (!result.marked())
        return {unmarked(result)};
    if (is_pdf(result))
        return pdf_sentences(result);
    QStringList sentences;
    for (const BreakdownEntry& entry : result.breakdown) {
        if (entry.points_lost() == 0)
            continue;
        QString sentence;
        if (entry.category == FONT_NAME || entry.category == FONT_SIZE || entry.category == SPACING)
            sentence = formatting(entry.category, result);
        else if (entry.category == LENGTH)
            sentence = length(result);
        else if (entry.category == CONTENT)
            sentence = content(entry, result);
        else if (entry.category == FORMAT_PENALTY)
            sentence = lists(result);
        else if (entry.category == CAP_RULE)
            sentence = cap(result);
        else
            sentence = entry.category + QStringLiteral(": ") + with_stop(entry.comment);
        // An empty document is told once that it has no text, not for each criterion.
        if (!sentences.contains(sentence))
            sentences.append(sentence);
    }
    if (sentences.isEmpty())
        sentences.append(QStringLiteral("Your essay meets every requirement the marking checks."));
    return sentences;
}

QString student_feedback(const GradingResult& result)
{
    return student_feedback_sentences(result).join(QLatin1Char(' '));
}
