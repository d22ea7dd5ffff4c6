#include "grading/evidence.h"

#include "grading/grading_result.h"
#include "text/words.h"

#include <algorithm>
#include <climits>

namespace {

using Source = DocxStyles::Source;

using namespace category;
const QString& TNR = REQUIRED_TYPEFACE;
constexpr int REQUIRED_WORDS = 500;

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

// Where a value comes from, as the end of a sentence about runs (`on` "the text") or paragraphs.
QString via(const EvidenceGroup& group, const QString& on)
{
    switch (group.source) {
    case Source::Own:
        return QStringLiteral(" (set on ") + on + QLatin1Char(')');
    case Source::CharacterStyle:
        return QStringLiteral(" through the character style ") + quoted(group.style_name);
    case Source::ParagraphStyle:
        return QStringLiteral(" through the style ") + quoted(group.style_name);
    case Source::Defaults:
        return QStringLiteral(" through the document defaults");
    case Source::Theme:
        return group.style_name.isEmpty()
                   ? QStringLiteral(" through the theme")
                   : QStringLiteral(" through the theme, by the style ") + quoted(group.style_name);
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
    return QStringLiteral("First at ") + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
}

QString two_places(double ratio)
{
    return QString::number(ratio, 'f', 2);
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

QStringList group_lines(const QString& category, const QVector<EvidenceGroup>& groups)
{
    QStringList lines;
    for (const EvidenceGroup& group : groups) {
        lines.append(evidence_sentence(category, group));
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

void EvidenceCollector::add(QVector<EvidenceGroup>& groups, const QString& shown, Source source,
                            const QString& style_name)
{
    // A name over the limit is clipped once, not on each of the runs that show it.
    if (shown.size() > MAX_TEXT && shown != long_shown_) {
        long_shown_ = shown;
        clipped_shown_ = evidence_clip(shown);
    }
    const QString& kept_shown = shown.size() > MAX_TEXT ? clipped_shown_ : shown;
    const QString kept_style = evidence_clip(style_name);
    EvidenceGroup* group = nullptr;
    for (EvidenceGroup& g : groups) {
        if (g.others || (g.source == source && g.shown == kept_shown && g.style_name == kept_style)) {
            group = &g;
            break;
        }
    }
    if (!group) {
        EvidenceGroup fresh;
        if (groups.size() + 1 < MAX_GROUPS) {
            fresh.shown = kept_shown;
            fresh.source = source;
            fresh.style_name = kept_style;
        } else {
            fresh.others = true;
        }
        groups.append(fresh);
        group = &groups.last();
    }
    ++group->count;
    if (group->places.size() < MAX_PLACES && (group->places.isEmpty() || group->places.last().paragraph != paragraph_))
        group->places.append({int(std::min<qint64>(paragraph_, INT_MAX)), QString()});
}

void EvidenceCollector::add_run(const std::optional<QString>& own_typeface,
                                const std::optional<int>& own_size_half_points,
                                const DocxStyles::Resolved<QString>& typeface, const DocxStyles::Resolved<int>& size)
{
    ++runs_;
    if (!own_typeface || !own_typeface->contains(TNR))
        add(font_name_, typeface.value.value_or(QString()), typeface.source, typeface.style_name);
    if (!own_size_half_points || *own_size_half_points != 24) {
        // Runs of a document mostly show one size: its text is made once.
        if (size.value && *size.value != described_size_) {
            described_size_ = *size.value;
            size_text_ = DocxStyles::describe_size(described_size_);
        }
        add(font_size_, size.value ? size_text_ : QString(), size.source, size.style_name);
    }
}

void EvidenceCollector::end_paragraph(const QString& text, const QString& style_name, std::optional<double> own_spacing,
                                      const DocxStyles::Resolved<DocxStyles::LineSpacing>& spacing)
{
    const ListReason reason = list_item_reason(style_name, text);
    if (reason.by != ListReason::By::None) {
        ++list_item_count_;
        add(list_items_, reason.what, reason.by == ListReason::By::Style ? Source::ParagraphStyle : Source::Own,
            QString());
    }
    if (!own_spacing || *own_spacing != 1.5) {
        if (spacing.value && !(described_spacing_ && *described_spacing_ == *spacing.value)) {
            described_spacing_ = spacing.value;
            spacing_text_ = DocxStyles::describe(*spacing.value);
        }
        add(spacing_, spacing.value ? spacing_text_ : QString(), spacing.source, spacing.style_name);
    }

    // Places gained in this paragraph learn its opening now that its text is whole; a place of
    // this paragraph can only be the last of its group.
    QString opening;
    for (QVector<EvidenceGroup>* groups : {&font_name_, &font_size_, &spacing_, &list_items_}) {
        for (EvidenceGroup& group : *groups) {
            if (group.places.isEmpty() || group.places.last().paragraph != paragraph_ ||
                !group.places.last().opening.isNull())
                continue;
            if (opening.isNull())
                opening = opening_words(text);
            group.places.last().opening = opening.isNull() ? QStringLiteral("") : opening;
        }
    }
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
        evidence.font_name_misses = by_count(font_name_);
    if (capped || lost(FONT_SIZE))
        evidence.font_size_misses = by_count(font_size_);
    if (capped || lost(SPACING))
        evidence.spacing_misses = by_count(spacing_);
    if (lost(FORMAT_PENALTY))
        evidence.list_items = by_count(list_items_);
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

QString evidence_sentence(const QString& category, const EvidenceGroup& group)
{
    const bool one = group.count == 1;
    const QString n = QString::number(group.count);

    if (category == FORMAT_PENALTY) {
        const QString subject = n + (one ? QStringLiteral(" paragraph") : QStringLiteral(" paragraphs"));
        if (group.others)
            return subject + (one ? QStringLiteral(" is a list item for another reason.")
                                  : QStringLiteral(" are list items for other reasons."));
        if (group.source == Source::ParagraphStyle)
            return subject + (one ? QStringLiteral(" uses") : QStringLiteral(" use")) + QStringLiteral(" the style ") +
                   quoted(group.shown) + QStringLiteral(" (its name says \"List\" or \"Bullet\").");
        return subject + (one ? QStringLiteral(" begins") : QStringLiteral(" begin")) + QStringLiteral(" with ") +
               quoted(group.shown) + QLatin1Char('.');
    }

    QString required;
    QString what;
    QString on;
    QString subject;
    if (category == FONT_NAME) {
        required = TNR;
        what = QStringLiteral("typeface");
        on = QStringLiteral("the text");
        subject = n + (one ? QStringLiteral(" run") : QStringLiteral(" runs"));
    } else if (category == FONT_SIZE) {
        required = QStringLiteral("12 pt");
        what = QStringLiteral("size");
        on = QStringLiteral("the text");
        subject = n + (one ? QStringLiteral(" run") : QStringLiteral(" runs"));
    } else {
        required = QStringLiteral("1.5 lines");
        what = QStringLiteral("line spacing");
        on = QStringLiteral("the paragraph");
        subject = n + (one ? QStringLiteral(" paragraph") : QStringLiteral(" paragraphs"));
    }
    const QString own = one ? QStringLiteral(" of its own.") : QStringLiteral(" of their own.");

    if (group.others)
        return subject + (one ? QStringLiteral(" shows another ") : QStringLiteral(" show other ")) + what +
               (one ? QStringLiteral(".") : QStringLiteral("s."));
    if (group.source == Source::None)
        return subject + (one ? QStringLiteral(" sets no ") : QStringLiteral(" set no ")) + what +
               QStringLiteral(" anywhere, so the word processor's default applies.");
    if (group.shown.isEmpty())
        return subject + (one ? QStringLiteral(" uses") : QStringLiteral(" use")) +
               QStringLiteral(" a theme font that the document's theme does not name.");
    const bool right = category == FONT_NAME ? group.shown.contains(TNR) : group.shown == required;
    if (right && group.source != Source::Own)
        return subject + (one ? QStringLiteral(" shows ") : QStringLiteral(" show ")) + group.shown + via(group, on) +
               (one ? QStringLiteral(" but sets no ") : QStringLiteral(" but set no ")) + what + own;
    if (category == SPACING)
        return subject + (one ? QStringLiteral(" has ") : QStringLiteral(" have ")) + group.shown +
               QStringLiteral(" spacing") + via(group, on) + QLatin1Char('.');
    return subject + (one ? QStringLiteral(" is in ") : QStringLiteral(" are in ")) + group.shown + via(group, on) +
           QLatin1Char('.');
}

QStringList evidence_lines(const QString& category, const Evidence& evidence)
{
    QStringList lines;
    if (evidence.kind != Evidence::Kind::Docx)
        return lines;
    if (category == FONT_NAME || category == FONT_SIZE) {
        const QVector<EvidenceGroup>& groups =
            category == FONT_NAME ? evidence.font_name_misses : evidence.font_size_misses;
        if (evidence.runs == 0) {
            lines.append(QStringLiteral("No run with visible text was found."));
            return lines;
        }
        if (groups.isEmpty())
            return lines;
        lines.append(QString::number(total(groups)) + QStringLiteral(" of ") + QString::number(evidence.runs) +
                     QStringLiteral(" counted runs set no ") + (category == FONT_NAME ? TNR : QStringLiteral("12 pt")) +
                     QStringLiteral(" on the text itself, which is all the marks count."));
        lines += group_lines(category, groups);
    } else if (category == SPACING) {
        if (evidence.paragraphs == 0) {
            lines.append(QStringLiteral("The document has no paragraphs."));
            return lines;
        }
        if (evidence.spacing_misses.isEmpty())
            return lines;
        lines.append(QString::number(total(evidence.spacing_misses)) + QStringLiteral(" of ") +
                     QString::number(evidence.paragraphs) +
                     QStringLiteral(" paragraphs set no 1.5 line spacing of their own, which is all the marks count."));
        lines += group_lines(category, evidence.spacing_misses);
    } else if (category == LENGTH) {
        if (evidence.words < REQUIRED_WORDS)
            lines.append(QString::number(evidence.words) + QStringLiteral(" words counted; ") +
                         QString::number(REQUIRED_WORDS - evidence.words) +
                         QStringLiteral(" more were needed for 500."));
    } else if (category == CONTENT) {
        const int keywords = evidence.keywords_found_count + evidence.keywords_missing_count;
        if (keywords == 0) {
            lines.append(QStringLiteral("No rubric keywords were given, so the match is 80% by rule."));
            return lines;
        }
        if (evidence.keywords_found_count > 0)
            lines.append(QStringLiteral("Keywords found (") + QString::number(evidence.keywords_found_count) +
                         QStringLiteral(" of ") + QString::number(keywords) + QStringLiteral("): ") +
                         listed(evidence.keywords_found, evidence.keywords_found_count) + QLatin1Char('.'));
        if (evidence.keywords_missing_count > 0)
            lines.append(QStringLiteral("Keywords missing (") + QString::number(evidence.keywords_missing_count) +
                         QStringLiteral(" of ") + QString::number(keywords) + QStringLiteral("): ") +
                         listed(evidence.keywords_missing, evidence.keywords_missing_count) + QLatin1Char('.'));
    } else if (category == FORMAT_PENALTY) {
        if (evidence.list_items.isEmpty())
            return lines;
        const int pct = evidence.paragraphs > 0 ? int(double(evidence.list_item_count) / evidence.paragraphs * 100) : 0;
        lines.append(QString::number(evidence.list_item_count) + QStringLiteral(" of ") +
                     QString::number(evidence.paragraphs) + QStringLiteral(" paragraphs (") + QString::number(pct) +
                     QStringLiteral("%) were read as list items; more than 20% brings the deduction."));
        lines += group_lines(category, evidence.list_items);
    } else if (category == CAP_RULE) {
        QStringList low;
        if (evidence.p_font <= 0.9)
            low.append(QStringLiteral("runs in Times New Roman ") + two_places(evidence.p_font));
        if (evidence.p_size <= 0.9)
            low.append(QStringLiteral("runs in 12 pt ") + two_places(evidence.p_size));
        if (evidence.p_spacing <= 0.9)
            low.append(QStringLiteral("paragraphs at 1.5 lines ") + two_places(evidence.p_spacing));
        lines.append(QStringLiteral("Formatting counts as perfect only when each share is above 0.90; at or below: ") +
                     low.join(QStringLiteral(", ")) + QLatin1Char('.'));
    }
    return lines;
}

QString evidence_text(const GradingResult& result)
{
    const Evidence& evidence = result.evidence;
    QString text = QStringLiteral("Grade: ") + QString::number(result.grade) + QStringLiteral("/100\n") +
                   result.feedback + QLatin1Char('\n');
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
