#include "grading/assignment_grader.h"

#include "grading/docx_reader.h"
#include "grading/evidence.h"
#include "grading/evidence_feed.h"
#include "grading/file_naming.h"
#include "grading/pdf_text_extractor.h"
#include "grading/scheme_rules.h"
#include "text/words.h"

#include <QFileInfo>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace {

// A file the rules could not be applied to: no mark, and one Error entry with the reason.
GradingResult not_marked(GradingResult::Outcome outcome, const QString& message, bool evidence)
{
    GradingResult result;
    result.outcome = outcome;
    if (evidence)
        result.evidence = EvidenceCollector::failure(message);
    result.feedback = QStringLiteral("Error: ") + message;
    result.breakdown = {BreakdownEntry::failure(message)};
    return result;
}

QString exception_message(const std::exception& e)
{
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return QStringLiteral("Out of memory");
    return QString::fromLocal8Bit(e.what());
}

// A page's text as it continues into the next. poppler ends a page of several lines with a line feed
// and drops the white space a word processor draws at the end of each line, so that line feed is
// the only trace of the space between the page's last word and the next page's first: it stays.
// A last line ending in a hyphen continues its word on the next page, as poppler joins such lines
// within a page: there the line feed goes.
QStringView joinable(const QString& page)
{
    const QStringView text(page);
    return text.endsWith(QLatin1String("-\n")) ? text.chopped(1) : text;
}

bool is_list_item(const DocxParagraph& paragraph)
{
    return list_item_reason(paragraph.style_name, paragraph.text).by != ListReason::By::None;
}

// Whether UTF-8 text holds a character that is not white space, by QChar::isSpace as for the
// paragraph text. The parser hands over valid UTF-8 only.
bool has_visible_text(std::string_view utf8)
{
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (i + length > utf8.size())
            return true;
        uint code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        if (!QChar::isSpace(code))
            return true;
        i += length;
    }
    return false;
}

// text.toLower(), in one pass without Qt's case tables when the text is all ASCII (where only A to Z
// change): the whole essay is lowered to look for the keywords.
QString lower_case(const QString& text)
{
    const int n = text.size();
    QString lower(n, Qt::Uninitialized);
    const ushort* in = text.utf16();
    QChar* out = lower.data();
    int i = 0;
#ifdef __SSE2__
    // Eight characters at a time: any beyond ASCII hands the text to Qt, A to Z gain 0x20.
    const __m128i ascii_last = _mm_set1_epi16(0x7F);
    const __m128i before_a = _mm_set1_epi16('A' - 1);
    const __m128i after_z = _mm_set1_epi16('Z' + 1);
    const __m128i to_lower = _mm_set1_epi16('a' - 'A');
    for (; i + 8 <= n; i += 8) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        // Signed compares: a character from 0x8000 up reads as negative.
        if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi16(c, ascii_last), _mm_cmplt_epi16(c, _mm_setzero_si128()))))
            return text.toLower();
        const __m128i upper = _mm_and_si128(_mm_cmpgt_epi16(c, before_a), _mm_cmplt_epi16(c, after_z));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi16(c, _mm_and_si128(upper, to_lower)));
    }
#endif
    for (; i < n; ++i) {
        const ushort c = in[i];
        if (c >= 0x80)
            return text.toLower();
        out[i] = QChar(ushort(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
    }
    return lower;
}

// A ratio as a truncated percentage, computed as the marking rules state it: ratio x 100.
int percent(double ratio)
{
    return int(ratio * 100);
}

}  // namespace

AssignmentGrader::AssignmentGrader(const QString& filepath, const MarkingScheme& scheme)
    : filepath(filepath)
    , filename(QFileInfo(filepath).fileName())
    , ext(file_extension(filepath).toLower())
    , scheme(scheme)
{
}

AssignmentGrader::AssignmentGrader(const QString& filepath, const QString& context_rubric)
    : AssignmentGrader(filepath, default_scheme_with_rubric(context_rubric))
{
}

GradingResult AssignmentGrader::analyze() const
{
    if (ext == QLatin1String(".docx"))
        return _analyze_docx();
    if (ext == QLatin1String(".pdf"))
        return _analyze_pdf();
    GradingResult result;
    result.outcome = GradingResult::Outcome::Unsupported;
    if (evidence)
        result.evidence = EvidenceCollector::unsupported();
    result.feedback = QStringLiteral("Unsupported file format.");
    result.breakdown = {BreakdownEntry::failure(QStringLiteral("File format not supported"), 100)};
    return result;
}

GradingResult AssignmentGrader::_analyze_docx() const
{
    DocxReader reader = DocxReader::from_file(filepath);
    return mark_docx(reader, scheme, evidence, plain_text);
}

GradingResult AssignmentGrader::_analyze_pdf() const
{
    try {
        PdfTextExtractor extractor(filepath);
        QString text;
        QVector<int> words_per_page;
        // Pages are joined with nothing between them: a word split over a page break is one word.
        const PdfTextExtractor::Pages pages = extractor.read([&](const QString& page) {
            text += joinable(page);
            if (evidence)
                words_per_page.append(count_words(page));
        });
        // A scheme is checked before it is used; a rate below one word a point is read as one.
        const int grade = std::min(scheme.pdf.cap, count_words(text) / std::max(1, scheme.pdf.words_per_point));
        GradingResult result;
        result.grade = grade;
        result.feedback = QStringLiteral("PDF processed. Strict formatting checks skipped.");
        result.breakdown = {
            BreakdownEntry::not_assessed(category::FORMAT, QStringLiteral("PDF used (Formatting skipped)")),
            BreakdownEntry::score(category::CONTENT, grade, QStringLiteral("Based on length")),
        };
        if (pages.read < pages.in_document)
            result.breakdown.append(BreakdownEntry::not_assessed(
                category::PAGES, QStringLiteral("Marked on the first ") + QString::number(pages.read) +
                                     QStringLiteral(" of ") + QString::number(pages.in_document) +
                                     QStringLiteral(" pages")));
        if (evidence)
            result.evidence = EvidenceCollector::pdf(words_per_page);
        result.evidence.scheme = evidence_scheme(scheme);
        if (plain_text)
            *plain_text = text;
        return result;
    } catch (const PdfReaderNotInstalled& e) {
        return not_marked(GradingResult::Outcome::NotInstalled, e.text, evidence);
    } catch (const Failure& e) {
        return not_marked(GradingResult::Outcome::NotMarked, e.text, evidence);
    } catch (const std::exception& e) {
        return not_marked(GradingResult::Outcome::NotMarked, exception_message(e), evidence);
    }
}

namespace {

// The marks of one formatting criterion: its points when its share passes.
BreakdownEntry formatting_entry(const QString& category, int points, bool passed, const QString& correct,
                                const QString& lost)
{
    if (passed)
        return BreakdownEntry::criterion(category, points, points,
                                         QStringLiteral("Correct (") + correct + QLatin1Char(')'));
    return BreakdownEntry::criterion(
        category, 0, points, QStringLiteral("Lost ") + QString::number(points) + QStringLiteral(" pts: ") + lost);
}

// Below the minimum, the points in proportion; above the maximum, a penalty for each started tenth
// of the maximum over it. A scheme is checked so that the two cannot both apply; were the maximum
// below the minimum, the shortfall would count.
BreakdownEntry length_entry(const MarkingScheme::Length& length, int words)
{
    const int points = length.points;
    if (words < length.min_words) {
        const int pts = int(points * (double(words) / length.min_words));
        return BreakdownEntry::criterion(category::LENGTH, pts, points,
                                         QStringLiteral("Lost ") + QString::number(points - pts) +
                                             QStringLiteral(" pts: Too short (") + QString::number(words) +
                                             QStringLiteral(" words)."));
    }
    const int max = length.max_words.value_or(0);
    if (max > 0 && words > max && length.over_penalty_per_10_percent > 0) {
        const qint64 steps = ((qint64(words) - max) * 10 + max - 1) / max;
        const int lost = int(std::min<qint64>(points, steps * length.over_penalty_per_10_percent));
        return BreakdownEntry::criterion(category::LENGTH, points - lost, points,
                                         QStringLiteral("Lost ") + QString::number(lost) +
                                             QStringLiteral(" pts: Too long (") + QString::number(words) +
                                             QStringLiteral(" words, limit ") + QString::number(max) +
                                             QStringLiteral(")."));
    }
    return BreakdownEntry::criterion(category::LENGTH, points, points,
                                     QStringLiteral("Met requirement (") + QString::number(words) +
                                         QStringLiteral(" words)"));
}

}  // namespace

GradingResult mark_docx(DocxReader& reader, const MarkingScheme& scheme, bool evidence, QString* plain_text)
{
    try {
        const bool seen = scheme.judge == MarkingScheme::Judge::Seen;
        // What a reader sees comes from the styles; the text's own settings need none of them.
        reader.read_styles = evidence || seen;
        const AcceptedValues accepted(scheme);
        std::optional<EvidenceFeed> feed;
        if (reader.read_styles)
            feed.emplace(reader.styles(), scheme);
        int total_paras = 0;
        int total_list_items = 0;
        int spacing_score = 0;
        int total_runs = 0;
        int font_name_score = 0;
        int font_size_score = 0;
        QString content;  // paragraph texts joined by one space
        // Runs mostly repeat a few typefaces: each is checked once in a row.
        std::string last_typeface;
        bool typeface_checked = false;
        bool typeface_right = false;

        // Runs are counted as they are read, never kept: a paragraph may hold millions.
        reader.read(
            [&](const DocxParagraph& paragraph) {
                if (total_paras > 0)
                    content += QLatin1Char(' ');
                content += paragraph.text;
                ++total_paras;
                if (is_list_item(paragraph))
                    ++total_list_items;
                // The feed resolves what a reader sees; for Own it judges as the line below does.
                const bool feed_right = feed && feed->paragraph(paragraph);
                if (seen ? feed_right : paragraph.line_spacing && accepted.spacing(*paragraph.line_spacing))
                    ++spacing_score;
            },
            [&](const DocxRun& run) {
                const bool counted = has_visible_text(run.text);
                EvidenceFeed::Verdict verdict;
                if (feed)
                    verdict = feed->run(run, counted);
                if (!counted)
                    return;
                ++total_runs;
                if (seen) {
                    font_name_score += verdict.typeface;
                    font_size_score += verdict.size;
                    return;
                }
                if (run.typeface) {
                    if (!typeface_checked || *run.typeface != last_typeface) {
                        last_typeface.assign(*run.typeface);
                        typeface_checked = true;
                        typeface_right = accepted.typeface(*run.typeface);
                    }
                    if (typeface_right)
                        ++font_name_score;
                }
                if (run.size_pt && accepted.size_pt(*run.size_pt))
                    ++font_size_score;
            });

        const double p_font = total_runs > 0 ? double(font_name_score) / total_runs : 0.0;
        const double p_size = total_runs > 0 ? double(font_size_score) / total_runs : 0.0;
        const double p_spacing = total_paras > 0 ? double(spacing_score) / total_paras : 0.0;
        const int word_count = count_words(content);

        const QStringList& keywords = scheme.content.keywords;
        double rubric_match_ratio = scheme.content.no_keywords_share;
        DocxFigures figures;
        if (!keywords.isEmpty()) {
            const QString lower = lower_case(content);
            int hits = 0;
            for (const QString& keyword : keywords) {
                const bool found = lower.contains(keyword);
                if (found)
                    ++hits;
                if (evidence)
                    (found ? figures.keywords_found : figures.keywords_missing).append(keyword);
            }
            rubric_match_ratio = std::min(1.0, double(hits) / keywords.size());
        }

        GradingResult result;
        Breakdown& breakdown = result.breakdown;
        const double pass = scheme.pass_share;

        breakdown.append(formatting_entry(category::FONT_NAME, scheme.typeface.points, p_font > pass,
                                          accepted_typefaces_text(scheme),
                                          QStringLiteral("Inconsistent font usage (") +
                                              QString::number(percent(p_font)) + QStringLiteral("% match).")));
        breakdown.append(formatting_entry(category::FONT_SIZE, scheme.size.points, p_size > pass,
                                          accepted_sizes_text(scheme), QStringLiteral("Incorrect size detected.")));
        breakdown.append(formatting_entry(
            category::SPACING, scheme.spacing.points, p_spacing > pass, accepted_spacings_text(scheme),
            QStringLiteral("Spacing is not ") + spacing_numbers_text(scheme) + QStringLiteral(" consistently.")));
        breakdown.append(length_entry(scheme.length, word_count));

        const int content_points = scheme.content.points;
        const int content_pts = int(content_points * rubric_match_ratio);
        breakdown.append(BreakdownEntry::share(category::CONTENT, content_pts, content_points,
                                               QStringLiteral("Rubric match: ") +
                                                   QString::number(percent(rubric_match_ratio)) + QLatin1Char('%')));
        int score = 0;
        for (const BreakdownEntry& entry : breakdown)
            score += entry.points;

        const double list_ratio = total_paras > 0 ? double(total_list_items) / total_paras : 0.0;
        if (scheme.lists && list_ratio > scheme.lists->above_share) {
            const int deduction = scheme.lists->deduction;
            score = std::max(0, score - deduction);
            breakdown.append(
                BreakdownEntry::deducted(category::FORMAT_PENALTY, deduction,
                                         QStringLiteral("Deduction: Used bullet points instead of paragraphs.")));
        }

        if (scheme.cap) {
            const double perfect = scheme.cap->perfect_above_share;
            const int cap = scheme.cap->cap;
            const bool perfect_format = p_font > perfect && p_size > perfect && p_spacing > perfect;
            if (score > cap && !perfect_format) {
                const int diff = score - cap;
                score = cap;
                breakdown.append(
                    BreakdownEntry::deducted(category::CAP_RULE, diff,
                                             QStringLiteral("Score capped at ") + QString::number(cap) +
                                                 QStringLiteral(" due to minor formatting imperfections.")));
            }
        }

        result.grade = score;
        result.feedback = QStringLiteral("Grading Complete. See breakdown for details.");
        if (evidence) {
            figures.words = word_count;
            figures.p_font = p_font;
            figures.p_size = p_size;
            figures.p_spacing = p_spacing;
            result.evidence = feed->finish(breakdown, figures);
        }
        result.evidence.scheme = evidence_scheme(scheme);
        if (plain_text)
            *plain_text = content;
        return result;
    } catch (const DocxError& e) {
        return not_marked(GradingResult::Outcome::NotMarked, e.text, evidence);
    } catch (const std::exception& e) {
        return not_marked(GradingResult::Outcome::NotMarked, exception_message(e), evidence);
    }
}
