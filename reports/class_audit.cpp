#include "reports/class_audit.h"

#include "grading/scheme_rules.h"
#include "reports/class_audit_parts.h"
#include "reports/class_standing.h"
#include "reports/result_summary.h"
#include "submission/several_files.h"

#include <QMap>

#include <algorithm>

using namespace class_audit_parts;

namespace {

using Source = DocxStyles::Source;

using namespace category;

// The cause behind the largest group of misses of a formatting criterion.
QString formatting_cause(const QString& category, const QVector<EvidenceGroup>& groups, const MarkingScheme& scheme)
{
    const bool font = category == FONT_NAME;
    const bool size = category == FONT_SIZE;
    const QString what = font ? QStringLiteral("typeface") : size ? QStringLiteral("size") : QStringLiteral("spacing");
    const QString on = category == SPACING ? QStringLiteral("the paragraphs") : QStringLiteral("the text");
    if (groups.isEmpty())
        return category == SPACING ? QStringLiteral("have no paragraphs") : QStringLiteral("have no text");
    const EvidenceGroup& main = groups.first();  // groups come largest first
    if (main.others)
        return QStringLiteral("use various ") + what + QStringLiteral("s");
    if (main.source == Source::None)
        return QStringLiteral("set no ") + what + QStringLiteral(" anywhere");
    if (main.shown.isEmpty()) {
        // The East Asian and complex-script theme fonts are often left to the theme's list of scripts.
        switch (main.theme) {
        case DocxStyles::Theme::MinorEastAsia:
        case DocxStyles::Theme::MajorEastAsia:
            return QStringLiteral("use the theme's East Asian font");
        case DocxStyles::Theme::MinorComplexScript:
        case DocxStyles::Theme::MajorComplexScript:
            return QStringLiteral("use the theme's complex-script font");
        case DocxStyles::Theme::Minor:
        case DocxStyles::Theme::Major:
        case DocxStyles::Theme::None:
            break;
        }
        return QStringLiteral("use a theme font the theme does not name");
    }
    // Only a judge of what the text sets itself misses a right value shown through a style.
    const bool right =
        scheme.judge == MarkingScheme::Judge::Own && (font   ? shows_accepted_typeface(scheme, main.shown)
                                                      : size ? shows_accepted_size(scheme, main.shown)
                                                             : shows_accepted_spacing(scheme, main.shown));
    if (right && main.source != Source::Own) {
        const QString through = main.source == Source::Defaults ? QStringLiteral(" through the document defaults")
                                : main.source == Source::Theme  ? QStringLiteral(" through the theme")
                                                                : QStringLiteral(" through a style");
        return QStringLiteral("show ") + main.shown + through + QStringLiteral(" but set no ") + what +
               QStringLiteral(" on ") + on;
    }
    return QStringLiteral("use ") + main.shown + (category == SPACING ? QStringLiteral(" spacing") : QString());
}

QString quoted(const QString& text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

}  // namespace

const QStringList& class_audit_parts::docx_criteria()
{
    static const QStringList criteria = {FONT_NAME, FONT_SIZE, SPACING, LENGTH, CONTENT, FORMAT_PENALTY, CAP_RULE};
    return criteria;
}

bool class_audit_parts::marked_as_docx(const GradingResult& result)
{
    return std::any_of(result.breakdown.cbegin(), result.breakdown.cend(),
                       [](const BreakdownEntry& e) { return e.category == category::FONT_NAME; });
}

const BreakdownEntry* class_audit_parts::entry_of(const GradingResult& result, const QString& category)
{
    for (const BreakdownEntry& entry : result.breakdown) {
        if (entry.category == category)
            return &entry;
    }
    return nullptr;
}

int grade_band(int grade)
{
    return std::clamp(grade / 10, 0, ClassAudit::BANDS - 1);
}

QString grade_band_label(int band)
{
    return QString::number(band * 10) + QLatin1Char('-') +
           QString::number(band == ClassAudit::BANDS - 1 ? 100 : band * 10 + 9);
}

unsigned grade_band_colour(int band)
{
    return level_colour(achievement_level(band * 10 + 5));
}

QStringList loss_causes(const BreakdownEntry& entry, const Evidence& evidence)
{
    if (evidence.kind != Evidence::Kind::Docx)
        return {};
    const MarkingScheme& scheme = evidence.marked_by();
    const QString& category = entry.category;
    if (category == FONT_NAME)
        return {formatting_cause(category, evidence.font_name_misses, scheme)};
    if (category == FONT_SIZE)
        return {formatting_cause(category, evidence.font_size_misses, scheme)};
    if (category == SPACING)
        return {formatting_cause(category, evidence.spacing_misses, scheme)};
    if (category == LENGTH) {
        const MarkingScheme::Length& length = scheme.length;
        const int max = length.max_words.value_or(0);
        if (evidence.words >= length.min_words && max > 0 && evidence.words > max)
            return {QStringLiteral("have more than ") + QString::number(max) + QStringLiteral(" words")};
        // Half the minimum tells the nearly long enough from the far too short.
        const int half = length.min_words / 2;
        return {evidence.words < half
                    ? QStringLiteral("have fewer than ") + QString::number(half) + QStringLiteral(" words")
                    : QStringLiteral("have ") + QString::number(half) + QStringLiteral(" to ") +
                          QString::number(length.min_words - 1) + QStringLiteral(" words")};
    }
    if (category == CONTENT) {
        if (evidence.keywords_found_count + evidence.keywords_missing_count == 0)
            return {QStringLiteral("were marked without rubric keywords (") +
                    share_text(scheme.content.no_keywords_share) + QStringLiteral(" by rule)")};
        QStringList causes;
        for (const QString& keyword : evidence.keywords_missing)
            causes.append(QStringLiteral("miss ") + quoted(keyword));
        return causes;
    }
    if (category == FORMAT_PENALTY) {
        if (evidence.list_items.isEmpty())
            return {};
        const EvidenceGroup& main = evidence.list_items.first();
        if (main.others)
            return {QStringLiteral("write lists of various kinds")};
        return {main.source == Source::ParagraphStyle ? QStringLiteral("use the style ") + quoted(main.shown)
                                                      : QStringLiteral("begin paragraphs with ") + quoted(main.shown)};
    }
    if (category == CAP_RULE && scheme.cap) {
        const double perfect = scheme.cap->perfect_above_share;
        const QString fewer = QStringLiteral("have ") + share_text(perfect) + QStringLiteral(" or fewer ");
        QStringList causes;
        if (evidence.p_font <= perfect)
            causes.append(fewer + QStringLiteral("runs in ") + accepted_typefaces_text(scheme));
        if (evidence.p_size <= perfect)
            causes.append(fewer + QStringLiteral("runs in ") + evidence_sizes_text(scheme));
        if (evidence.p_spacing <= perfect)
            causes.append(fewer + QStringLiteral("paragraphs at ") + accepted_spacings_text(scheme));
        return causes;
    }
    return {};
}

ClassAudit class_audit(const MarkedBatch& batch, AuditFileNames names)
{
    return class_audit(batch, names, false);
}

QString review_line(const ClassAudit& audit)
{
    QStringList parts;
    if (audit.states)
        parts.append(QStringLiteral("Marking workflow: ") + QString::number(audit.states->marked) +
                     QStringLiteral(" marked, ") + QString::number(audit.states->reviewed) +
                     QStringLiteral(" reviewed, ") + QString::number(audit.states->released) +
                     QStringLiteral(" released."));
    if (audit.adjusted > 0)
        parts.append(QString::number(audit.adjusted) + (audit.adjusted == 1
                                                            ? QStringLiteral(" mark adjusted by the lecturer.")
                                                            : QStringLiteral(" marks adjusted by the lecturer.")));
    return parts.join(QLatin1Char(' '));
}

ClassAudit class_audit(const MarkedBatch& batch, AuditFileNames names, bool workflow)
{
    const auto name_of = [names](const SubmissionInput& input) {
        return names == AuditFileNames::AsGiven ? input.given : input.file_name;
    };
    ClassAudit audit;
    QVector<int> grades;

    QVector<ClassAudit::Criterion> criteria;
    for (const QString& category : docx_criteria())
        criteria.append({category, 0, 0, 0, 0, {}});
    QVector<QMap<QString, int>> cause_counts(criteria.size());
    QVector<QStringList> cause_order(criteria.size());  // first seen first, to break ties stably

    for (const MarkedSubmission& entry : batch) {
        const GradingResult& result = entry.result;
        if (!result.marked()) {
            audit.unmarked.append({entry.input.student, name_of(entry.input), unmarked_reason(result)});
            continue;
        }
        grades.append(final_grade(entry));
        ++audit.bands[grade_band(final_grade(entry))];
        if (!marked_as_docx(result))
            continue;
        const MarkingScheme& scheme = result.evidence.marked_by();
        for (int i = 0; i < criteria.size(); ++i) {
            ClassAudit::Criterion& criterion = criteria[i];
            // A rule the file's scheme leaves out did not assess it.
            if ((criterion.category == FORMAT_PENALTY && !scheme.lists) ||
                (criterion.category == CAP_RULE && !scheme.cap))
                continue;
            ++criterion.assessed;
            const BreakdownEntry* lost = entry_of(result, criterion.category);
            if (!lost || lost->points_lost() == 0)
                continue;
            const int points = lost->points_lost();
            criterion.least_points = criterion.lost == 0 ? points : std::min(criterion.least_points, points);
            criterion.most_points = std::max(criterion.most_points, points);
            ++criterion.lost;
            for (const QString& cause : loss_causes(*lost, result.evidence)) {
                if (!cause_counts[i].contains(cause))
                    cause_order[i].append(cause);
                ++cause_counts[i][cause];
            }
        }
    }

    for (int i = 0; i < criteria.size(); ++i) {
        QStringList causes = cause_order[i];
        std::stable_sort(causes.begin(), causes.end(),
                         [&](const QString& a, const QString& b) { return cause_counts[i][a] > cause_counts[i][b]; });
        for (const QString& cause : causes.mid(0, ClassAudit::MAX_CAUSES))
            criteria[i].causes.append({cause, cause_counts[i][cause]});
    }
    audit.criteria = criteria;

    for (const SeveralFiles& several : students_with_several_files(batch)) {
        QStringList files;
        for (const int i : several.files)
            files.append(name_of(batch.at(i).input));
        audit.repeated.append({several.student, files});
    }

    if (workflow)
        audit.states = ClassAudit::States();
    for (const int i : counting_files(batch)) {
        const MarkedSubmission& entry = batch.at(i);
        if (is_adjusted(entry))
            ++audit.adjusted;
        if (!audit.states)
            continue;
        switch (entry.review.state) {
        case Review::State::Marked:
            ++audit.states->marked;
            break;
        case Review::State::Reviewed:
            ++audit.states->reviewed;
            break;
        case Review::State::Released:
            ++audit.states->released;
            break;
        }
    }

    audit.marked = grades.size();
    if (!grades.isEmpty()) {
        std::sort(grades.begin(), grades.end());
        double sum = 0;
        for (int grade : grades)
            sum += grade;
        audit.mean = sum / grades.size();
        const int middle = grades.size() / 2;
        audit.median = grades.size() % 2 ? grades.at(middle) : (grades.at(middle - 1) + grades.at(middle)) / 2.0;
        audit.lowest = grades.first();
        audit.highest = grades.last();
    }
    return audit;
}
