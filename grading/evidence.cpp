#include "grading/evidence.h"

#include "grading/grading_result.h"
#include "grading/scheme_rules.h"
#include "text/words.h"

#include <algorithm>
#include <climits>

namespace {

using Source = DocxStyles::Source;

using namespace category;
using Judge = MarkingScheme::Judge;

// The opening words of a paragraph; only its start is looked at, however long it is.
QString opening_words(const QString& text)
{
    const QStringList words = split_words(text.left(EvidenceCollector::MAX_TEXT * 4));
    return evidence_clip(words.mid(0, EvidenceCollector::OPENING_WORDS).join(QLatin1Char(' ')));
}

QVector<EvidenceGroup> by_count(QVector<EvidenceGroup> groups)
{
    // Largest first; the rest past the distinct causes kept always comes last.
    std::stable_sort(groups.begin(), groups.end(), [](const EvidenceGroup& a, const EvidenceGroup& b) {
        return a.others != b.others ? b.others : a.count > b.count;
    });
    return groups;
}

QString quoted(const QString& text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString paragraphs_text(qint64 n)
{
    return QString::number(n) + (n == 1 ? QStringLiteral(" paragraph") : QStringLiteral(" paragraphs"));
}

// " (38 of 40 paragraphs)": the paragraphs a group is in, of the document's; empty when those
// are not known.
QString of_paragraphs(qint64 in, qint64 paragraphs)
{
    if (paragraphs <= 0)
        return QString();
    return QStringLiteral(" (") + QString::number(in) + QStringLiteral(" of ") + paragraphs_text(paragraphs) +
           QLatin1Char(')');
}

QString theme_font_name(DocxStyles::Theme theme)
{
    using Theme = DocxStyles::Theme;
    switch (theme) {
    case Theme::Minor:
        return QStringLiteral("the theme's body font");
    case Theme::Major:
        return QStringLiteral("the theme's headings font");
    case Theme::MinorEastAsia:
        return QStringLiteral("the theme's East Asian body font");
    case Theme::MajorEastAsia:
        return QStringLiteral("the theme's East Asian headings font");
    case Theme::MinorComplexScript:
        return QStringLiteral("the theme's complex-script body font");
    case Theme::MajorComplexScript:
        return QStringLiteral("the theme's complex-script headings font");
    case Theme::None:
        break;
    }
    return QStringLiteral("a font of the theme");
}

bool is_latin(DocxStyles::Theme theme)
{
    return theme == DocxStyles::Theme::Minor || theme == DocxStyles::Theme::Major || theme == DocxStyles::Theme::None;
}

QString by_style(const QString& style_name)
{
    return style_name.isEmpty() ? QString() : QStringLiteral(" from the style ") + quoted(style_name);
}

// Where what a group shows comes from, to follow it ("Calibri" + " from the style 'Normal'");
// empty for the text's or the paragraph's own setting.
QString origin(const EvidenceGroup& group)
{
    switch (group.source) {
    case Source::CharacterStyle:
        return QStringLiteral(" from the character style ") + quoted(group.style_name);
    case Source::ParagraphStyle:
        return by_style(group.style_name);
    case Source::Defaults:
        return QStringLiteral(" from the document's defaults");
    case Source::Theme:
        return QStringLiteral(", ") + theme_font_name(group.theme) +
               (group.style_name.isEmpty() ? QString() : QLatin1Char(',') + by_style(group.style_name));
    case Source::Own:
    case Source::None:
        break;
    }
    return QString();
}

QString places_line(const QVector<EvidencePlace>& places)
{
    QStringList parts;
    for (const EvidencePlace& place : places) {
        parts.append(QStringLiteral("paragraph ") + QString::number(place.paragraph) +
                     (place.opening.isEmpty() ? QString() : QStringLiteral(" \"") + place.opening + QLatin1Char('"')));
    }
    return QStringLiteral("First in ") + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
}

// A share as the marks compare it, truncated to a whole percentage: never shown above what it is.
QString percent(double ratio)
{
    return QString::number(int(ratio * 100)) + QLatin1Char('%');
}

// At most `count` of `items`, and how many were left out.
QString listed(const QStringList& items, int total)
{
    QStringList shown;
    for (const QString& item : items)
        shown.append(quoted(item));
    QString text = shown.join(QStringLiteral(", "));
    if (total > items.size())
        text += QStringLiteral(" and ") + QString::number(total - items.size()) + QStringLiteral(" more");
    return text;
}

QStringList group_lines(const QString& category, const QVector<EvidenceGroup>& groups, qint64 paragraphs,
                        const MarkingScheme& scheme)
{
    QStringList lines;
    for (const EvidenceGroup& group : groups) {
        lines.append(evidence_sentence(category, group, paragraphs, scheme));
        if (!group.places.isEmpty())
            lines.append(QStringLiteral("  ") + places_line(group.places));
    }
    return lines;
}

qint64 total(const QVector<EvidenceGroup>& groups)
{
    qint64 sum = 0;
    for (const EvidenceGroup& group : groups)
        sum += group.count;
    return sum;
}

}  // namespace

ListReason list_item_reason(const QString& style_name, const QString& text)
{
    if (style_name.contains(QLatin1String("List")) || style_name.contains(QLatin1String("Bullet")))
        return {ListReason::By::Style, style_name};
    int start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    const QStringView rest = QStringView(text).mid(start);
    static const QString PREFIXES[] = {QStringLiteral("\u2022"), QStringLiteral("-"),  QStringLiteral("*"),
                                       QStringLiteral("1."),     QStringLiteral("2."), QStringLiteral("3.")};
    for (const QString& prefix : PREFIXES) {
        if (rest.startsWith(prefix))
            return {ListReason::By::Prefix, prefix};
    }
    return {};
}

QString evidence_clip(const QString& text, int limit)
{
    if (text.size() <= limit)
        return text;
    int keep = limit - 1;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

void EvidenceCollector::begin_paragraph()
{
    ++paragraph_;
}

void EvidenceCollector::add(Tally& tally, const QString& shown, Source source, const QString& style_name,
                            DocxStyles::Theme theme)
{
    // A name over the limit is clipped once, not on each of the runs that show it.
    if (shown.size() > MAX_TEXT && shown != long_shown_) {
        long_shown_ = shown;
        clipped_shown_ = evidence_clip(shown);
    }
    const QString& kept_shown = shown.size() > MAX_TEXT ? clipped_shown_ : shown;
    const QString kept_style = evidence_clip(style_name);
    QVector<EvidenceGroup>& groups = tally.groups;
    int at = -1;
    for (int i = 0; i < groups.size(); ++i) {
        const EvidenceGroup& g = groups.at(i);
        if (g.others ||
            (g.source == source && g.theme == theme && g.shown == kept_shown && g.style_name == kept_style)) {
            at = i;
            break;
        }
    }
    if (at < 0) {
        EvidenceGroup fresh;
        if (groups.size() + 1 < MAX_GROUPS) {
            fresh.shown = kept_shown;
            fresh.source = source;
            fresh.style_name = kept_style;
            fresh.theme = theme;
        } else {
            fresh.others = true;
        }
        groups.append(fresh);
        tally.last_paragraph.append(0);
        at = groups.size() - 1;
    }
    EvidenceGroup& group = groups[at];
    ++group.count;
    if (tally.last_paragraph.at(at) != paragraph_) {
        tally.last_paragraph[at] = paragraph_;
        ++group.paragraphs;
        if (group.places.size() < MAX_PLACES)
            group.places.append({int(std::min<qint64>(paragraph_, INT_MAX)), QString()});
    }
}

void EvidenceCollector::add_run(bool typeface_right, bool size_right, const DocxStyles::Resolved<QString>& typeface,
                                const DocxStyles::Resolved<int>& size)
{
    ++runs_;
    if (!typeface_right)
        add(font_name_, typeface.value.value_or(QString()), typeface.source, typeface.style_name, typeface.theme);
    if (!size_right) {
        // Runs of a document mostly show one size: its text is made once.
        if (size.value && *size.value != described_size_) {
            described_size_ = *size.value;
            size_text_ = DocxStyles::describe_size(described_size_);
        }
        add(font_size_, size.value ? size_text_ : QString(), size.source, size.style_name);
    }
}

void EvidenceCollector::end_paragraph(const QString& text, const QString& style_name, bool spacing_right,
                                      const DocxStyles::Resolved<DocxStyles::LineSpacing>& spacing)
{
    const ListReason reason = list_item_reason(style_name, text);
    if (reason.by != ListReason::By::None) {
        ++list_item_count_;
        add(list_items_, reason.what, reason.by == ListReason::By::Style ? Source::ParagraphStyle : Source::Own,
            QString());
    }
    if (!spacing_right) {
        if (spacing.value && !(described_spacing_ && *described_spacing_ == *spacing.value)) {
            described_spacing_ = spacing.value;
            spacing_text_ = DocxStyles::describe(*spacing.value);
        }
        add(spacing_, spacing.value ? spacing_text_ : QString(), spacing.source, spacing.style_name);
    }

    // Places gained in this paragraph learn its opening now that its text is whole; a place of
    // this paragraph can only be the last of its group.
    QString opening;
    for (Tally* tally : {&font_name_, &font_size_, &spacing_, &list_items_}) {
        for (EvidenceGroup& group : tally->groups) {
            if (group.places.isEmpty() || group.places.last().paragraph != paragraph_ ||
                !group.places.last().opening.isNull())
                continue;
            if (opening.isNull())
                opening = opening_words(text);
            group.places.last().opening = opening.isNull() ? QStringLiteral("") : opening;
        }
    }
}

const MarkingScheme& Evidence::marked_by() const
{
    static const MarkingScheme standard;
    return scheme ? *scheme : standard;
}

Evidence EvidenceCollector::finish(const Breakdown& breakdown, const DocxFigures& figures) const
{
    Evidence evidence;
    evidence.kind = Evidence::Kind::Docx;
    evidence.paragraphs = paragraph_;
    evidence.runs = runs_;
    evidence.list_item_count = list_item_count_;
    evidence.words = figures.words;
    evidence.keywords_found = figures.keywords_found.mid(0, MAX_KEYWORDS);
    evidence.keywords_missing = figures.keywords_missing.mid(0, MAX_KEYWORDS);
    evidence.keywords_found_count = figures.keywords_found.size();
    evidence.keywords_missing_count = figures.keywords_missing.size();
    evidence.p_font = figures.p_font;
    evidence.p_size = figures.p_size;
    evidence.p_spacing = figures.p_spacing;

    const auto lost = [&](const QString& category) {
        return std::any_of(breakdown.cbegin(), breakdown.cend(),
                           [&](const BreakdownEntry& e) { return e.category == category && e.points_lost() > 0; });
    };
    // Under a cap every imperfection matters, even in a criterion that earned its points.
    const bool capped = lost(CAP_RULE);
    if (capped || lost(FONT_NAME))
        evidence.font_name_misses = by_count(font_name_.groups);
    if (capped || lost(FONT_SIZE))
        evidence.font_size_misses = by_count(font_size_.groups);
    if (capped || lost(SPACING))
        evidence.spacing_misses = by_count(spacing_.groups);
    if (lost(FORMAT_PENALTY))
        evidence.list_items = by_count(list_items_.groups);
    return evidence;
}

Evidence EvidenceCollector::pdf(const QVector<int>& words_per_page)
{
    Evidence evidence;
    evidence.kind = Evidence::Kind::Pdf;
    evidence.pages = words_per_page.size();
    evidence.words_per_page = words_per_page.mid(0, MAX_PAGES);
    for (int words : words_per_page)
        evidence.words += words;
    return evidence;
}

Evidence EvidenceCollector::failure(const QString& reason)
{
    Evidence evidence;
    evidence.kind = Evidence::Kind::Failure;
    evidence.reason = reason;
    return evidence;
}

Evidence EvidenceCollector::unsupported()
{
    Evidence evidence;
    evidence.kind = Evidence::Kind::Unsupported;
    evidence.reason = QStringLiteral("The file is neither a .docx nor a .pdf file.");
    return evidence;
}

QString evidence_sentence(const QString& category, const EvidenceGroup& group, qint64 paragraphs)
{
    return evidence_sentence(category, group, paragraphs, Evidence().marked_by());
}

QString evidence_sentence(const QString& category, const EvidenceGroup& group, qint64 paragraphs,
                          const MarkingScheme& scheme)
{
    const QString where = of_paragraphs(group.paragraphs, paragraphs) + QLatin1Char('.');

    if (category == FORMAT_PENALTY) {
        if (group.others)
            return QStringLiteral("More of your paragraphs count as lists for other reasons") + where;
        if (group.source == Source::ParagraphStyle)
            return QStringLiteral("Your paragraphs use the style ") + quoted(group.shown) +
                   QStringLiteral(", which counts as a list because its name has \"List\" or \"Bullet\" in it") + where;
        return QStringLiteral("Your paragraphs begin with ") + quoted(group.shown) +
               QStringLiteral(", which counts as a list") + where;
    }

    const bool font = category == FONT_NAME;
    const bool size = category == FONT_SIZE;
    const bool spacing = !font && !size;
    const QString required = font   ? accepted_typefaces_text(scheme)
                             : size ? evidence_sizes_text(scheme)
                                    : accepted_spacings_text(scheme);
    const QString asks = QStringLiteral("; the assignment asks for ") + required + where;

    if (group.others)
        return spacing ? QStringLiteral("More of your paragraphs have other line spacings") + where
                       : QStringLiteral("More of your text is in other ") +
                             (font ? QStringLiteral("typefaces") : QStringLiteral("sizes")) + where;
    if (group.source == Source::None)
        return QStringLiteral("No ") +
               (font   ? QStringLiteral("typeface is set for your text")
                : size ? QStringLiteral("size is set for your text")
                       : QStringLiteral("line spacing is set for your paragraphs")) +
               QStringLiteral(" anywhere, so the word processor's default shows") + asks;
    if (group.shown.isEmpty())  // a theme font that the theme does not name
        return QStringLiteral("Your text is in ") + theme_font_name(group.theme) + by_style(group.style_name) +
               (is_latin(group.theme) ? QStringLiteral(", which the document's theme does not name") : QString()) +
               asks;
    const bool own = group.source == Source::Own;
    // Only a judge of what the text sets itself misses a right value shown through a style.
    const bool right = scheme.judge == Judge::Own && (font   ? shows_accepted_typeface(scheme, group.shown)
                                                      : size ? shows_accepted_size(scheme, group.shown)
                                                             : shows_accepted_spacing(scheme, group.shown));
    if (right && !own)
        return (spacing ? QStringLiteral("Your paragraphs show ") : QStringLiteral("Your text shows ")) + group.shown +
               origin(group) + QStringLiteral(", but the assignment counts only ") +
               (spacing ? QStringLiteral("paragraphs set to ") : QStringLiteral("text set in ")) + required +
               QStringLiteral(" directly") + where;
    // Set on the text or paragraph itself when no origin follows.
    if (spacing)
        return QStringLiteral("Your paragraphs have a line spacing of ") + group.shown + origin(group) + asks;
    return QStringLiteral("Your text is in ") + group.shown + origin(group) + asks;
}

QStringList evidence_lines(const QString& category, const Evidence& evidence)
{
    QStringList lines;
    if (evidence.kind != Evidence::Kind::Docx)
        return lines;
    const MarkingScheme& scheme = evidence.marked_by();
    // What the judge counts: what the text sets itself, or what a reader sees.
    const bool own = scheme.judge == Judge::Own;
    const QString pass =
        QStringLiteral("; the assignment asks for more than ") + share_text(scheme.pass_share) + QLatin1Char('.');
    if (category == FONT_NAME || category == FONT_SIZE) {
        const QVector<EvidenceGroup>& groups =
            category == FONT_NAME ? evidence.font_name_misses : evidence.font_size_misses;
        if (evidence.runs == 0) {
            lines.append(QStringLiteral("Your document has no visible text."));
            return lines;
        }
        if (groups.isEmpty())
            return lines;
        lines.append((category == FONT_NAME ? accepted_typefaces_text(scheme) : evidence_sizes_text(scheme)) +
                     (own ? QStringLiteral(" is set directly on ") : QStringLiteral(" shows on ")) +
                     QString::number(evidence.runs - total(groups)) + QStringLiteral(" of ") +
                     QString::number(evidence.runs) +
                     (evidence.runs == 1 ? QStringLiteral(" part") : QStringLiteral(" parts")) +
                     QStringLiteral(" of your text") + pass);
        lines += group_lines(category, groups, evidence.paragraphs, scheme);
    } else if (category == SPACING) {
        if (evidence.paragraphs == 0) {
            lines.append(QStringLiteral("Your document has no paragraphs."));
            return lines;
        }
        if (evidence.spacing_misses.isEmpty())
            return lines;
        lines.append(
            spacing_numbers_text(scheme) +
            (own ? QStringLiteral(" line spacing is set directly on ") : QStringLiteral(" line spacing shows on ")) +
            QString::number(evidence.paragraphs - total(evidence.spacing_misses)) + QStringLiteral(" of ") +
            paragraphs_text(evidence.paragraphs) + pass);
        lines += group_lines(category, evidence.spacing_misses, evidence.paragraphs, scheme);
    } else if (category == LENGTH) {
        const MarkingScheme::Length& length = scheme.length;
        const QString has = QStringLiteral("Your essay has ") + QString::number(evidence.words) +
                            (evidence.words == 1 ? QStringLiteral(" word") : QStringLiteral(" words"));
        if (evidence.words < length.min_words)
            lines.append(has + QStringLiteral("; the assignment asks for at least ") +
                         QString::number(length.min_words) + QLatin1Char('.'));
        else if (length.max_words.value_or(0) > 0 && evidence.words > *length.max_words)
            lines.append(has + QStringLiteral("; the assignment asks for at most ") +
                         QString::number(*length.max_words) + QLatin1Char('.'));
    } else if (category == CONTENT) {
        const int keywords = evidence.keywords_found_count + evidence.keywords_missing_count;
        if (keywords == 0) {
            lines.append(QStringLiteral("No keywords were set for this assignment, so the content mark is ") +
                         share_text(scheme.content.no_keywords_share) + QStringLiteral(" for every essay."));
            return lines;
        }
        if (evidence.keywords_found_count > 0)
            lines.append(QStringLiteral("Keywords found in your essay (") +
                         QString::number(evidence.keywords_found_count) + QStringLiteral(" of ") +
                         QString::number(keywords) + QStringLiteral("): ") +
                         listed(evidence.keywords_found, evidence.keywords_found_count) + QLatin1Char('.'));
        if (evidence.keywords_missing_count > 0)
            lines.append(QStringLiteral("Keywords not found in your essay (") +
                         QString::number(evidence.keywords_missing_count) + QStringLiteral(" of ") +
                         QString::number(keywords) + QStringLiteral("): ") +
                         listed(evidence.keywords_missing, evidence.keywords_missing_count) + QLatin1Char('.'));
    } else if (category == FORMAT_PENALTY) {
        if (evidence.list_items.isEmpty() || !scheme.lists)
            return lines;
        const double share = evidence.paragraphs > 0 ? double(evidence.list_item_count) / evidence.paragraphs : 0.0;
        lines.append(QStringLiteral("Your text uses lists for ") + QString::number(evidence.list_item_count) +
                     QStringLiteral(" of ") + paragraphs_text(evidence.paragraphs) + QStringLiteral(" (") +
                     percent(share) + QStringLiteral("); more than ") + share_text(scheme.lists->above_share) +
                     QStringLiteral(" costs ") + QString::number(scheme.lists->deduction) + QStringLiteral(" marks."));
        lines += group_lines(category, evidence.list_items, evidence.paragraphs, scheme);
    } else if (category == CAP_RULE) {
        if (!scheme.cap)
            return lines;
        const double perfect = scheme.cap->perfect_above_share;
        const QString typefaces = accepted_typefaces_text(scheme);
        const QString sizes = evidence_sizes_text(scheme);
        const QString spacings = accepted_spacings_text(scheme);
        QStringList yours;
        if (evidence.p_font <= perfect)
            yours.append(percent(evidence.p_font) + QStringLiteral(" in ") + typefaces);
        if (evidence.p_size <= perfect)
            yours.append(percent(evidence.p_size) + QStringLiteral(" in ") + sizes);
        if (evidence.p_spacing <= perfect)
            yours.append(percent(evidence.p_spacing) + QStringLiteral(" at ") + spacings);
        const QString more = QStringLiteral("more than ") + share_text(perfect);
        lines.append(QStringLiteral("A grade above ") + QString::number(scheme.cap->cap) + QStringLiteral(" needs ") +
                     more + QStringLiteral(" of the parts of your text set ") +
                     (own ? QStringLiteral("directly in ") : QStringLiteral("in ")) + typefaces +
                     QStringLiteral(" and in ") + sizes + QStringLiteral(", and ") + more +
                     QStringLiteral(" of your paragraphs set to ") + spacings + QStringLiteral("; yours: ") +
                     yours.join(QStringLiteral(", ")) + QLatin1Char('.'));
    }
    return lines;
}

QString evidence_text(const GradingResult& result)
{
    const Evidence& evidence = result.evidence;
    const QString grade =
        result.marked() ? QString::number(result.grade) + QStringLiteral("/100") : QStringLiteral("Not marked");
    QString text = QStringLiteral("Grade: ") + grade + QLatin1Char('\n') + result.feedback + QLatin1Char('\n');
    if (!result.breakdown.isEmpty())
        text += QLatin1Char('\n');
    for (const BreakdownEntry& entry : result.breakdown) {
        text += entry.category + QStringLiteral(": ") + entry.marks() + QStringLiteral(". ") + entry.comment +
                QLatin1Char('\n');
        if (entry.points_lost() == 0 && !(entry.category == CONTENT && evidence.kind == Evidence::Kind::Docx))
            continue;
        // A group's places (indented by evidence_lines) sit under its sentence, without a dash.
        for (const QString& line : evidence_lines(entry.category, evidence))
            text += (line.startsWith(QLatin1String("  ")) ? QStringLiteral("    ") + line.mid(2)
                                                          : QStringLiteral("  - ") + line) +
                    QLatin1Char('\n');
    }
    if (evidence.kind == Evidence::Kind::Pdf) {
        QStringList counts;
        for (int words : evidence.words_per_page)
            counts.append(QString::number(words));
        if (evidence.pages > evidence.words_per_page.size())
            counts.append(QStringLiteral("..."));
        text += QStringLiteral("\n") + QString::number(evidence.pages) +
                (evidence.pages == 1 ? QStringLiteral(" page, ") : QStringLiteral(" pages, ")) +
                QString::number(evidence.words) + QStringLiteral(" words");
        text += counts.isEmpty()
                    ? QStringLiteral(".\n")
                    : QStringLiteral("; words per page: ") + counts.join(QStringLiteral(", ")) + QStringLiteral(".\n");
    } else if (evidence.kind == Evidence::Kind::Failure || evidence.kind == Evidence::Kind::Unsupported) {
        text += QStringLiteral("\nThe file could not be marked: ") + evidence.reason + QLatin1Char('\n');
    }
    return text;
}
