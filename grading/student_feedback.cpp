#include "grading/student_feedback.h"

#include "grading/scheme_rules.h"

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
    const MarkingScheme::Pdf& pdf = result.evidence.marked_by().pdf;
    const QString rate = pdf.words_per_point == 1 ? QStringLiteral("every word")
                                                  : QStringLiteral("every ") + QString::number(pdf.words_per_point) +
                                                        QStringLiteral(" words");
    QStringList sentences{QStringLiteral("Your essay was handed in as a PDF, so only its length was marked (one mark "
                                         "for ") +
                          rate + QStringLiteral(", at most ") + QString::number(pdf.cap) +
                          QStringLiteral("); its formatting was not checked.")};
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
            return evidence_sentence(category, groups.first(), e.paragraphs, e.marked_by());
        if (category == SPACING && e.paragraphs == 0)
            return QStringLiteral("Your document has no paragraphs.");
        if (category != SPACING && e.runs == 0)
            return QStringLiteral("Your document has no visible text.");
    }
    const MarkingScheme& scheme = e.marked_by();
    if (category == FONT_NAME || category == FONT_SIZE) {
        const QString value = category == FONT_NAME ? accepted_typefaces_text(scheme) : evidence_sizes_text(scheme);
        return QStringLiteral("Not enough of your text is set in ") + value +
               QStringLiteral("; the assignment asks for ") + value + QStringLiteral(" throughout.");
    }
    return QStringLiteral("Not enough of your paragraphs are set to ") + spacing_numbers_text(scheme) +
           QStringLiteral(" line spacing; the assignment asks for ") + accepted_spacings_text(scheme) +
           QStringLiteral(" throughout.");
}

QString length(const GradingResult& result)
{
    const MarkingScheme::Length& rule = result.evidence.marked_by().length;
    const int max = rule.max_words.value_or(0);
    const QString min_words = QString::number(rule.min_words);
    if (!with_evidence(result)) {
        // The marks alone do not say which end of a range was missed.
        if (max > 0)
            return QStringLiteral("Your essay is outside the ") + min_words + QStringLiteral(" to ") +
                   QString::number(max) + QStringLiteral(" words the assignment asks for.");
        return QStringLiteral("Your essay is shorter than the ") + min_words +
               QStringLiteral(" words the assignment asks for.");
    }
    const int words = result.evidence.words;
    const bool too_long = words >= rule.min_words && max > 0 && words > max;
    return QStringLiteral("Your essay has ") + QString::number(words) +
           (words == 1 ? QStringLiteral(" word") : QStringLiteral(" words")) +
           (too_long ? QStringLiteral("; the assignment asks for at most ") + QString::number(max)
                     : QStringLiteral("; the assignment asks for at least ") + min_words) +
           QLatin1Char('.');
}

QString content(const BreakdownEntry& entry, const GradingResult& result)
{
    const Evidence& e = result.evidence;
    const int keywords = e.keywords_found_count + e.keywords_missing_count;
    if (!with_evidence(result) || (keywords > 0 && e.keywords_missing_count == 0))
        return QStringLiteral("Your essay earned ") + QString::number(entry.points) + QStringLiteral(" of the ") +
               QString::number(entry.maximum) + QStringLiteral(" content marks.");
    if (keywords == 0)
        return QStringLiteral("No keywords were set for this assignment, so the content mark is ") +
               share_text(e.marked_by().content.no_keywords_share) + QStringLiteral(" for every essay.");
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
    if (!with_evidence(result)) {
        const double above = e.marked_by().lists.value_or(MarkingScheme::Lists()).above_share;
        const QString share = above == 0.2 ? QStringLiteral("a fifth") : share_text(above);
        return QStringLiteral("Your text uses lists for more than ") + share +
               QStringLiteral(" of its paragraphs; the assignment asks for paragraphs.");
    }
    return QStringLiteral("Your text uses lists for ") + QString::number(e.list_item_count) + QStringLiteral(" of ") +
           QString::number(e.paragraphs) +
           (e.paragraphs == 1 ? QStringLiteral(" paragraph") : QStringLiteral(" paragraphs")) +
           QStringLiteral("; the assignment asks for paragraphs.");
}

QString cap(const GradingResult& result)
{
    const Evidence& e = result.evidence;
    const MarkingScheme& scheme = e.marked_by();
    const MarkingScheme::Cap rule = scheme.cap.value_or(MarkingScheme::Cap());
    const QString start = QStringLiteral("Your grade is capped at ") + QString::number(rule.cap) +
                          QStringLiteral(" because a higher grade needs more than ") +
                          share_text(rule.perfect_above_share) + QStringLiteral(" of the formatting right");
    if (!with_evidence(result))
        return start + QStringLiteral(" throughout.");
    // What the judge counts: what the text sets itself, or what a reader sees.
    const QString on = scheme.judge == MarkingScheme::Judge::Own ? QStringLiteral(" set directly on ")
                                                                 : QStringLiteral(" showing on ");
    QStringList low;
    if (e.p_font <= rule.perfect_above_share)
        low.append(accepted_typefaces_text(scheme) + on + percent(e.p_font) +
                   QStringLiteral(" of the parts of your text"));
    if (e.p_size <= rule.perfect_above_share)
        low.append(evidence_sizes_text(scheme) + on + percent(e.p_size) + QStringLiteral(" of the parts of your text"));
    if (e.p_spacing <= rule.perfect_above_share)
        low.append(spacing_numbers_text(scheme) + QStringLiteral(" line spacing") + on + percent(e.p_spacing) +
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
