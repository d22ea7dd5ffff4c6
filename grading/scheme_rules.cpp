#include "grading/scheme_rules.h"

#include <algorithm>

namespace {

// A value as DocxStyles::describe and describe_size write it.
QString described(double value)
{
    return QString::number(value);
}

QString size_text(double points)
{
    return described(points) + QStringLiteral(" pt");
}

QString spacing_text(double lines)
{
    return described(lines) + (lines == 1 ? QStringLiteral(" line") : QStringLiteral(" lines"));
}

}  // namespace

AcceptedValues::AcceptedValues(const MarkingScheme& scheme)
    : typefaces_(scheme.typeface.accepted)
{
    for (const QString& name : scheme.typeface.accepted)
        typefaces_utf8_.push_back(name.toStdString());
    // Doubling is exact: comparing halves is comparing the sizes.
    for (const double points : scheme.size.accepted_pt)
        half_points_.push_back(points * 2.0);
    spacings_.assign(scheme.spacing.accepted.cbegin(), scheme.spacing.accepted.cend());
}

bool AcceptedValues::typeface(std::string_view utf8) const
{
    return std::any_of(typefaces_utf8_.cbegin(), typefaces_utf8_.cend(),
                       [utf8](const std::string& name) { return utf8.find(name) != std::string_view::npos; });
}

bool AcceptedValues::typeface(const QString& name) const
{
    return std::any_of(typefaces_.cbegin(), typefaces_.cend(),
                       [&name](const QString& accepted) { return name.contains(accepted); });
}

bool AcceptedValues::size_pt(double points) const
{
    const double half_points = points * 2.0;
    return std::find(half_points_.cbegin(), half_points_.cend(), half_points) != half_points_.cend();
}

bool AcceptedValues::size_half_points(int half_points) const
{
    return std::find(half_points_.cbegin(), half_points_.cend(), double(half_points)) != half_points_.cend();
}

bool AcceptedValues::spacing(double lines) const
{
    return std::find(spacings_.cbegin(), spacings_.cend(), lines) != spacings_.cend();
}

bool AcceptedValues::spacing(const DocxStyles::LineSpacing& spacing) const
{
    return spacing.rule == DocxStyles::Rule::Auto && this->spacing(spacing.line / 240.0);
}

QString share_text(double share)
{
    // 0.85 × 100 is 85.00000000000001: twelve digits say what the lecturer wrote.
    return QString::number(share * 100, 'g', 12) + QLatin1Char('%');
}

QString evidence_sizes_text(const MarkingScheme& scheme)
{
    QStringList sizes;
    for (const double points : scheme.size.accepted_pt)
        sizes.append(size_text(points));
    return sizes.join(QStringLiteral(" or "));
}

QString spacing_numbers_text(const MarkingScheme& scheme)
{
    QStringList spacings;
    for (const double lines : scheme.spacing.accepted)
        spacings.append(QString::number(lines, 'g', 15));
    return spacings.join(QStringLiteral(" or "));
}

bool shows_accepted_typeface(const MarkingScheme& scheme, const QString& shown)
{
    return AcceptedValues(scheme).typeface(shown);
}

bool shows_accepted_size(const MarkingScheme& scheme, const QString& shown)
{
    const QVector<double>& sizes = scheme.size.accepted_pt;
    return std::any_of(sizes.cbegin(), sizes.cend(), [&shown](double points) { return shown == size_text(points); });
}

bool shows_accepted_spacing(const MarkingScheme& scheme, const QString& shown)
{
    const QVector<double>& spacings = scheme.spacing.accepted;
    return std::any_of(spacings.cbegin(), spacings.cend(),
                       [&shown](double lines) { return shown == spacing_text(lines); });
}

std::shared_ptr<const MarkingScheme> evidence_scheme(const MarkingScheme& scheme)
{
    MarkingScheme without_keywords = scheme;
    without_keywords.content.keywords.clear();
    if (without_keywords == default_scheme())
        return nullptr;
    return std::make_shared<const MarkingScheme>(scheme);
}
