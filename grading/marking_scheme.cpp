#include "grading/marking_scheme.h"

#include "text/words.h"

namespace {

// A value as the comments write it: 12, 1.5, 11.5.
QString number_text(double value)
{
    return QString::number(value, 'g', 15);
}

QString joined(const QStringList& parts)
{
    return parts.join(QStringLiteral(" or "));
}

}  // namespace

bool operator==(const MarkingScheme& a, const MarkingScheme& b)
{
    auto same_lists = [](const std::optional<MarkingScheme::Lists>& x, const std::optional<MarkingScheme::Lists>& y) {
        return x.has_value() == y.has_value() &&
               (!x || (x->above_share == y->above_share && x->deduction == y->deduction));
    };
    auto same_cap = [](const std::optional<MarkingScheme::Cap>& x, const std::optional<MarkingScheme::Cap>& y) {
        return x.has_value() == y.has_value() &&
               (!x || (x->perfect_above_share == y->perfect_above_share && x->cap == y->cap));
    };
    return a.name == b.name && a.judge == b.judge && a.typeface.points == b.typeface.points &&
           a.typeface.accepted == b.typeface.accepted && a.size.points == b.size.points &&
           a.size.accepted_pt == b.size.accepted_pt && a.spacing.points == b.spacing.points &&
           a.spacing.accepted == b.spacing.accepted && a.pass_share == b.pass_share &&
           a.length.points == b.length.points && a.length.min_words == b.length.min_words &&
           a.length.max_words == b.length.max_words &&
           a.length.over_penalty_per_10_percent == b.length.over_penalty_per_10_percent &&
           a.content.points == b.content.points && a.content.keywords == b.content.keywords &&
           a.content.no_keywords_share == b.content.no_keywords_share && same_lists(a.lists, b.lists) &&
           same_cap(a.cap, b.cap) && a.pdf.words_per_point == b.pdf.words_per_point && a.pdf.cap == b.pdf.cap;
}

MarkingScheme default_scheme()
{
    return MarkingScheme();
}

MarkingScheme default_scheme_with_rubric(const QString& rubric)
{
    MarkingScheme scheme;
    scheme.content.keywords = split_words(rubric.toLower());
    return scheme;
}

bool marks_as_default(const MarkingScheme& scheme)
{
    MarkingScheme same = scheme;
    const MarkingScheme standard;
    same.name = standard.name;
    same.content.keywords.clear();
    return same == standard;
}

QString accepted_typefaces_text(const MarkingScheme& scheme)
{
    return joined(scheme.typeface.accepted);
}

QString accepted_sizes_text(const MarkingScheme& scheme)
{
    QStringList sizes;
    for (const double size : scheme.size.accepted_pt)
        sizes.append(number_text(size) + QStringLiteral("pt"));
    return joined(sizes);
}

QString accepted_spacings_text(const MarkingScheme& scheme)
{
    QStringList spacings;
    for (const double spacing : scheme.spacing.accepted)
        spacings.append(number_text(spacing));
    const bool one_line = scheme.spacing.accepted.size() == 1 && scheme.spacing.accepted.first() == 1.0;
    return joined(spacings) + (one_line ? QStringLiteral(" line") : QStringLiteral(" lines"));
}

// Filled in with the scheme's JSON document and its checks.
QString scheme_problem(const MarkingScheme&)
{
    return QString();
}

SchemeRead read_scheme(const QByteArray&)
{
    return {std::nullopt, QStringLiteral("reading a marking scheme is not available yet")};
}

QByteArray scheme_json(const MarkingScheme&)
{
    return QByteArray();
}

QString scheme_sha256(const MarkingScheme&)
{
    return QString();
}
