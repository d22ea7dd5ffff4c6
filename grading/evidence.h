#pragma once

#include "grading/breakdown.h"
#include "grading/docx_styles.h"
#include "grading/marking_scheme.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>

struct GradingResult;

// Evidence is what a lecturer is shown beside the marks: it never changes them. It is kept small
// (counts, plus the first few places) so a class of a thousand results stays light in memory, and
// it is cheap to default-construct and copy (implicitly shared containers only).

// A paragraph of the body: its 1-based number and its opening words.
struct EvidencePlace {
    int paragraph = 0;
    QString opening;
};

// Runs or paragraphs that show the same thing for the same reason.
struct EvidenceGroup {
    // "Calibri", "11 pt", "exact 18 pt", "List Paragraph", "-"; empty: nothing set anywhere, or a
    // theme font the theme does not name
    QString shown;
    DocxStyles::Source source = DocxStyles::Source::None;
    QString style_name;                                 // the style that set it, when a style did
    DocxStyles::Theme theme = DocxStyles::Theme::None;  // which theme font, for Source::Theme
    qint64 count = 0;                                   // runs (typeface, size) or paragraphs
    qint64 paragraphs = 0;                              // the paragraphs they are in
    QVector<EvidencePlace> places;                      // the first few
    bool others = false;                                // the rest, past the distinct causes kept
};

struct Evidence {
    enum class Kind { None, Docx, Pdf, Failure, Unsupported };
    Kind kind = Kind::None;

    // DOCX. The groups are filled only for a criterion that lost marks or was capped.
    qint64 paragraphs = 0;
    qint64 runs = 0;  // counted runs: those with visible text
    QVector<EvidenceGroup> font_name_misses;
    QVector<EvidenceGroup> font_size_misses;
    QVector<EvidenceGroup> spacing_misses;
    QVector<EvidenceGroup> list_items;  // by reason: style name (ParagraphStyle) or leading prefix (Own)
    qint64 list_item_count = 0;
    int words = 0;
    QStringList keywords_found;  // the first few of each
    QStringList keywords_missing;
    int keywords_found_count = 0;
    int keywords_missing_count = 0;
    double p_font = 0;
    double p_size = 0;
    double p_spacing = 0;

    // PDF.
    int pages = 0;
    QVector<int> words_per_page;  // the first pages only

    // A file that could not be marked.
    QString reason;

    // The scheme the file was marked by, whose values the sentences name; null: the default. Kept
    // with the evidence so a stored result is explained by its own scheme after the assessment's changes.
    std::shared_ptr<const MarkingScheme> scheme;
    const MarkingScheme& marked_by() const;
};

// What mark_docx works out beside the counts the collector keeps itself.
struct DocxFigures {
    int words = 0;
    QStringList keywords_found;
    QStringList keywords_missing;
    double p_font = 0;
    double p_size = 0;
    double p_spacing = 0;
};

// Why a paragraph is read as a list item: "style" with the style name, or "prefix" with the
// leading text; empty when it is not one. The same test the marks use.
struct ListReason {
    enum class By { None, Style, Prefix };
    By by = By::None;
    QString what;
};
ListReason list_item_reason(const QString& style_name, const QString& text);

// Fed while a DOCX body is read, one paragraph after another:
//   begin_paragraph();
//   add_run(...) for each counted run (visible text) of the paragraph;
//   end_paragraph(...) with the paragraph's text (only its opening words are kept).
// then finish() once with the breakdown and mark_docx's figures. Each run and paragraph comes with
// whether the marks counted it as right (by the scheme and its judge) and what a reader sees; only
// what they did not count is kept.
class EvidenceCollector
{
public:
    static constexpr int MAX_PLACES = 3;
    // Distinct causes kept per criterion; further ones join a last group with nothing shown.
    static constexpr int MAX_GROUPS = 8;
    static constexpr int OPENING_WORDS = 6;
    static constexpr int MAX_TEXT = 60;  // characters of a kept name or opening
    static constexpr int MAX_KEYWORDS = 20;
    static constexpr int MAX_PAGES = 50;

    void begin_paragraph();
    void add_run(bool typeface_right, bool size_right, const DocxStyles::Resolved<QString>& typeface,
                 const DocxStyles::Resolved<int>& size);
    void end_paragraph(const QString& text, const QString& style_name, bool spacing_right,
                       const DocxStyles::Resolved<DocxStyles::LineSpacing>& spacing);

    Evidence finish(const Breakdown& breakdown, const DocxFigures& figures) const;

    static Evidence pdf(const QVector<int>& words_per_page);
    static Evidence failure(const QString& reason);
    static Evidence unsupported();

private:
    // The groups of one criterion, and the paragraph each last grew in.
    struct Tally {
        QVector<EvidenceGroup> groups;
        QVector<qint64> last_paragraph;
    };
    void add(Tally& tally, const QString& shown, DocxStyles::Source source, const QString& style_name,
             DocxStyles::Theme theme = DocxStyles::Theme::None);

    qint64 paragraph_ = 0;
    qint64 runs_ = 0;
    qint64 list_item_count_ = 0;
    Tally font_name_;
    Tally font_size_;
    Tally spacing_;
    Tally list_items_;
    QString long_shown_;
    QString clipped_shown_;
    int described_size_ = -1;
    QString size_text_;
    std::optional<DocxStyles::LineSpacing> described_spacing_;
    QString spacing_text_;
};

// A name or text as evidence keeps it: at most `limit` characters, "…" after a cut.
QString evidence_clip(const QString& text, int limit = EvidenceCollector::MAX_TEXT);

// The plain sentence for one group, addressed to the student: "Your text is set in Arial; the
// assignment asks for Times New Roman (38 of 40 paragraphs)." `category` is the breakdown category
// the group explains, `paragraphs` those of the document (0: not said), `scheme` the one the
// document was marked by (Evidence::marked_by), whose values it names; without, the default.
QString evidence_sentence(const QString& category, const EvidenceGroup& group, qint64 paragraphs,
                          const MarkingScheme& scheme);
QString evidence_sentence(const QString& category, const EvidenceGroup& group, qint64 paragraphs);

// The evidence of one breakdown category as plain sentences, empty when there is none. A group's
// places follow its sentence, indented by two spaces.
QStringList evidence_lines(const QString& category, const Evidence& evidence);

// The whole explanation of a result: grade and feedback, then the breakdown with, under each entry
// that lost marks, its evidence. Lines end in "\n".
QString evidence_text(const GradingResult& result);
