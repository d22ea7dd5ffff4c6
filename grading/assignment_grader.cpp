#include "grading/assignment_grader.h"

#include "grading/docx_reader.h"
#include "grading/evidence.h"
#include "grading/evidence_feed.h"
#include "grading/file_naming.h"
#include "grading/pdf_text_extractor.h"
#include "text/words.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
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

// A ratio as a truncated percentage, computed as the marking rules state it: ratio x 100.
int percent(double ratio)
{
    return int(ratio * 100);
}

}  // namespace

AssignmentGrader::AssignmentGrader(const QString& filepath, const QString& context_rubric)
    : filepath(filepath)
    , filename(QFileInfo(filepath).fileName())
    , ext(file_extension(filepath).toLower())
    , context_rubric(split_words(context_rubric.toLower()))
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
    return mark_docx(reader, context_rubric, evidence);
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
        const int grade = std::min(75, count_words(text) / 10);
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
        return result;
    } catch (const PdfReaderNotInstalled& e) {
        return not_marked(GradingResult::Outcome::NotInstalled, e.text, evidence);
    } catch (const Failure& e) {
        return not_marked(GradingResult::Outcome::NotMarked, e.text, evidence);
    } catch (const std::exception& e) {
        return not_marked(GradingResult::Outcome::NotMarked, exception_message(e), evidence);
    }
}

GradingResult mark_docx(DocxReader& reader, const QStringList& keywords, bool evidence)
{
    try {
        reader.read_styles = evidence;
        std::optional<EvidenceFeed> feed;
        if (evidence)
            feed.emplace(reader.styles());
        int total_paras = 0;
        int total_list_items = 0;
        int spacing_score = 0;
        int total_runs = 0;
        int font_name_score = 0;
        int font_size_score = 0;
        QString content;  // paragraph texts joined by one space

        // Runs are counted as they are read, never kept: a paragraph may hold millions.
        reader.read(
            [&](const DocxParagraph& paragraph) {
                if (total_paras > 0)
                    content += QLatin1Char(' ');
                content += paragraph.text;
                ++total_paras;
                if (is_list_item(paragraph))
                    ++total_list_items;
                if (paragraph.line_spacing && *paragraph.line_spacing == 1.5)
                    ++spacing_score;
                if (feed)
                    feed->paragraph(paragraph);
            },
            [&](const DocxRun& run) {
                const bool counted = has_visible_text(run.text);
                if (feed)
                    feed->run(run, counted);
                if (!counted)
                    return;
                ++total_runs;
                if (run.typeface && run.typeface->find("Times New Roman") != std::string_view::npos)
                    ++font_name_score;
                if (run.size_pt && *run.size_pt == 12.0)
                    ++font_size_score;
            });

        const double p_font = total_runs > 0 ? double(font_name_score) / total_runs : 0.0;
        const double p_size = total_runs > 0 ? double(font_size_score) / total_runs : 0.0;
        const double p_spacing = total_paras > 0 ? double(spacing_score) / total_paras : 0.0;
        const int word_count = count_words(content);

        double rubric_match_ratio = 0.8;
        DocxFigures figures;
        if (!keywords.isEmpty()) {
            const QString lower = content.toLower();
            int hits = 0;
            for (const QString& keyword : keywords) {
                const bool found = lower.contains(keyword);
                if (found)
                    ++hits;
                if (feed)
                    (found ? figures.keywords_found : figures.keywords_missing).append(keyword);
            }
            rubric_match_ratio = std::min(1.0, double(hits) / keywords.size());
        }

        GradingResult result;
        Breakdown& breakdown = result.breakdown;
        int score = 0;

        if (p_font > 0.85) {
            score += 15;
            breakdown.append(
                BreakdownEntry::criterion(category::FONT_NAME, 15, 15, QStringLiteral("Correct (Times New Roman)")));
        } else {
            breakdown.append(BreakdownEntry::criterion(
                category::FONT_NAME, 0, 15,
                QStringLiteral("Lost 15 pts: Inconsistent font usage (%1% match).").arg(percent(p_font))));
        }

        if (p_size > 0.85) {
            score += 15;
            breakdown.append(BreakdownEntry::criterion(category::FONT_SIZE, 15, 15, QStringLiteral("Correct (12pt)")));
        } else {
            breakdown.append(BreakdownEntry::criterion(category::FONT_SIZE, 0, 15,
                                                       QStringLiteral("Lost 15 pts: Incorrect size detected.")));
        }

        if (p_spacing > 0.85) {
            score += 10;
            breakdown.append(
                BreakdownEntry::criterion(category::SPACING, 10, 10, QStringLiteral("Correct (1.5 lines)")));
        } else {
            breakdown.append(BreakdownEntry::criterion(
                category::SPACING, 0, 10, QStringLiteral("Lost 10 pts: Spacing is not 1.5 consistently.")));
        }

        if (word_count >= 500) {
            score += 20;
            breakdown.append(BreakdownEntry::criterion(category::LENGTH, 20, 20,
                                                       QStringLiteral("Met requirement (%1 words)").arg(word_count)));
        } else {
            const int pts = int(20 * (double(word_count) / 500));
            score += pts;
            breakdown.append(
                BreakdownEntry::criterion(category::LENGTH, pts, 20,
                                          QStringLiteral("Lost %1 pts: Too short (%2 words).")
                                              .arg(QString::number(20 - pts), QString::number(word_count))));
        }

        const int content_pts = int(40 * rubric_match_ratio);
        score += content_pts;
        breakdown.append(BreakdownEntry::share(category::CONTENT, content_pts, 40,
                                               QStringLiteral("Rubric match: %1%").arg(percent(rubric_match_ratio))));

        const double list_ratio = total_paras > 0 ? double(total_list_items) / total_paras : 0.0;
        if (list_ratio > 0.2) {
            const int deduction = 40;
            score = std::max(0, score - deduction);
            breakdown.append(
                BreakdownEntry::deducted(category::FORMAT_PENALTY, deduction,
                                         QStringLiteral("Deduction: Used bullet points instead of paragraphs.")));
        }

        const bool perfect_format = p_font > 0.9 && p_size > 0.9 && p_spacing > 0.9;
        if (score > 80 && !perfect_format) {
            const int diff = score - 80;
            score = 80;
            breakdown.append(BreakdownEntry::deducted(
                category::CAP_RULE, diff, QStringLiteral("Score capped at 80 due to minor formatting imperfections.")));
        }

        result.grade = score;
        result.feedback = QStringLiteral("Grading Complete. See breakdown for details.");
        if (feed) {
            figures.words = word_count;
            figures.p_font = p_font;
            figures.p_size = p_size;
            figures.p_spacing = p_spacing;
            result.evidence = feed->finish(breakdown, figures);
        }
        return result;
    } catch (const DocxError& e) {
        return not_marked(GradingResult::Outcome::NotMarked, e.text, evidence);
    } catch (const std::exception& e) {
        return not_marked(GradingResult::Outcome::NotMarked, exception_message(e), evidence);
    }
}
