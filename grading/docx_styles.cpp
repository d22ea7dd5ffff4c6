#include "grading/docx_styles.h"

#include <algorithm>
#include <cmath>

#include <QByteArray>

DocxStyles::Type DocxStyles::style_type(QStringView type_attribute)
{
    if (type_attribute == QLatin1String("paragraph"))
        return Type::Paragraph;
    if (type_attribute == QLatin1String("character"))
        return Type::Character;
    return Type::Other;
}

DocxStyles::Theme DocxStyles::theme_font(QStringView ascii_theme_attribute)
{
    const QByteArray value = ascii_theme_attribute.toLatin1();
    return theme_font(std::string_view(value.constData(), size_t(value.size())));
}

DocxStyles::Theme DocxStyles::theme_font(std::string_view ascii_theme_attribute)
{
    static const struct {
        std::string_view value;
        Theme theme;
    } VALUES[] = {
        {"minorHAnsi", Theme::Minor},
        {"minorAscii", Theme::Minor},
        {"majorHAnsi", Theme::Major},
        {"majorAscii", Theme::Major},
        {"minorEastAsia", Theme::MinorEastAsia},
        {"majorEastAsia", Theme::MajorEastAsia},
        {"minorBidi", Theme::MinorComplexScript},
        {"majorBidi", Theme::MajorComplexScript},
    };
    for (const auto& v : VALUES) {
        if (ascii_theme_attribute == v.value)
            return v.theme;
    }
    return Theme::None;
}

DocxStyles::Rule DocxStyles::line_rule(QStringView line_rule_attribute)
{
    if (line_rule_attribute == QLatin1String("exact"))
        return Rule::Exact;
    if (line_rule_attribute == QLatin1String("atLeast"))
        return Rule::AtLeast;
    return Rule::Auto;
}

QString DocxStyles::describe(const LineSpacing& spacing)
{
    switch (spacing.rule) {
    case Rule::Exact:
        return QStringLiteral("exact ") + QString::number(spacing.line / 20.0) + QStringLiteral(" pt");
    case Rule::AtLeast:
        return QStringLiteral("at least ") + QString::number(spacing.line / 20.0) + QStringLiteral(" pt");
    case Rule::Auto:
        break;
    }
    const double lines = spacing.line / 240.0;
    return QString::number(lines) + (lines == 1 ? QStringLiteral(" line") : QStringLiteral(" lines"));
}

QString DocxStyles::describe_size(int half_points)
{
    return QString::number(half_points / 2.0) + QStringLiteral(" pt");
}

int DocxStyles::half_points(double points)
{
    const double clamped = std::max(-1.0e6, std::min(1.0e6, points * 2.0));
    int rounded = int(std::lround(clamped));
    if (rounded == 24 && points != 12.0)
        rounded = points < 12.0 ? 23 : 25;
    return rounded;
}

void DocxStyles::set_theme_fonts(const ThemeFonts& fonts)
{
    theme_fonts_ = fonts;
}

void DocxStyles::take_styles_of(const DocxStyles& other)
{
    styles_ = other.styles_;
    index_ = other.index_;
    defaults_ = other.defaults_;
    default_paragraph_ = other.default_paragraph_;
    current_ = other.current_;
    in_defaults_ = other.in_defaults_;
}

void DocxStyles::set_theme_fonts(const QString& minor_latin, const QString& major_latin)
{
    theme_fonts_ = ThemeFonts();
    theme_fonts_.minor_latin = minor_latin;
    theme_fonts_.major_latin = major_latin;
}

void DocxStyles::begin_defaults()
{
    in_defaults_ = true;
    current_ = -1;
}

void DocxStyles::begin_style(const QString& id, Type type, bool is_default)
{
    in_defaults_ = false;
    current_ = -1;
    // The first definition of an id wins; a later one is read into nothing.
    if (index_.contains(id))
        return;
    current_ = int(styles_.size());
    styles_.push_back(Style{id, QString(), QString(), type, Formatting()});
    index_.insert(id, current_);
    if (is_default && type == Type::Paragraph && default_paragraph_ < 0)
        default_paragraph_ = current_;
}

void DocxStyles::set_name(const QString& name)
{
    if (!in_defaults_ && current_ >= 0)
        styles_[current_].name = name;
}

void DocxStyles::set_based_on(const QString& id)
{
    if (!in_defaults_ && current_ >= 0)
        styles_[current_].based_on = id;
}

DocxStyles::Formatting* DocxStyles::target()
{
    if (in_defaults_)
        return &defaults_;
    return current_ >= 0 ? &styles_[current_].formatting : nullptr;
}

void DocxStyles::set_run_typeface(const QString& ascii)
{
    if (Formatting* f = target())
        f->typeface = ascii;
}

void DocxStyles::set_run_theme_font(Theme theme)
{
    if (Formatting* f = target())
        f->theme = theme;
}

void DocxStyles::set_run_size_half_points(int half_points)
{
    if (Formatting* f = target())
        f->size_half_points = half_points;
}

void DocxStyles::set_paragraph_spacing(const LineSpacing& spacing)
{
    if (Formatting* f = target())
        f->spacing = spacing;
}

const DocxStyles::Style* DocxStyles::find(const QString& id, Type type) const
{
    if (id.isEmpty())
        return nullptr;
    const auto it = index_.constFind(id);
    if (it == index_.constEnd())
        return nullptr;
    const Style& style = styles_[*it];
    return style.type == type ? &style : nullptr;
}

const DocxStyles::Style* DocxStyles::paragraph_style(const QString& id) const
{
    if (const Style* named = find(id, Type::Paragraph))
        return named;
    return default_paragraph_ >= 0 ? &styles_[default_paragraph_] : nullptr;
}

QString DocxStyles::paragraph_style_name(const QString& paragraph_style_id) const
{
    const Style* style = paragraph_style(paragraph_style_id);
    return style ? style->name : QString();
}

// Calls pick(formatting, source, style name) for `style` and the styles it is based on, nearest
// first, until pick returns true; returns whether it did.
template <typename Pick>
bool DocxStyles::walk(const Style* style, Source source, Pick pick) const
{
    for (int depth = 0; style && depth < MAX_CHAIN; ++depth) {
        if (pick(style->formatting, source, style->name))
            return true;
        style = find(style->based_on, style->type);
    }
    return false;
}

DocxStyles::Resolved<QString> DocxStyles::typeface_at(const Formatting& level, Source source,
                                                      const QString& style_name) const
{
    Resolved<QString> seen;
    // At one level a theme font overrides w:ascii, as word processors apply them.
    if (level.theme != Theme::None) {
        const ThemeFonts& f = theme_fonts_;
        const QString* name = nullptr;
        switch (level.theme) {
        case Theme::Minor:
            name = &f.minor_latin;
            break;
        case Theme::Major:
            name = &f.major_latin;
            break;
        case Theme::MinorEastAsia:
            name = &f.minor_east_asian;
            break;
        case Theme::MajorEastAsia:
            name = &f.major_east_asian;
            break;
        case Theme::MinorComplexScript:
            name = &f.minor_complex_script;
            break;
        case Theme::MajorComplexScript:
            name = &f.major_complex_script;
            break;
        case Theme::None:
            break;
        }
        if (name && !name->isEmpty())
            seen.value = *name;
        seen.source = Source::Theme;
        seen.style_name = style_name;
        seen.theme = level.theme;
    } else if (level.typeface) {
        seen.value = level.typeface;
        seen.source = source;
        seen.style_name = style_name;
    }
    return seen;
}

DocxStyles::Resolved<QString> DocxStyles::paragraph_typeface(const QString& paragraph_style_id) const
{
    Resolved<QString> seen;
    const auto pick = [&](const Formatting& f, Source source, const QString& name) {
        seen = typeface_at(f, source, name);
        return seen.source != Source::None;
    };
    if (walk(paragraph_style(paragraph_style_id), Source::ParagraphStyle, pick))
        return seen;
    return typeface_at(defaults_, Source::Defaults, QString());
}

DocxStyles::Resolved<int> DocxStyles::paragraph_size(const QString& paragraph_style_id) const
{
    Resolved<int> seen;
    const auto pick = [&](const Formatting& f, Source source, const QString& name) {
        if (!f.size_half_points)
            return false;
        seen = {f.size_half_points, source, name};
        return true;
    };
    if (walk(paragraph_style(paragraph_style_id), Source::ParagraphStyle, pick))
        return seen;
    if (defaults_.size_half_points)
        seen = {defaults_.size_half_points, Source::Defaults, QString()};
    return seen;
}

DocxStyles::ParagraphView DocxStyles::paragraph(const QString& paragraph_style_id) const
{
    return {paragraph_style_name(paragraph_style_id), paragraph_typeface(paragraph_style_id),
            paragraph_size(paragraph_style_id), line_spacing(std::nullopt, paragraph_style_id)};
}

DocxStyles::Resolved<QString> DocxStyles::typeface(const RunOwn& run, const ParagraphView& paragraph) const
{
    Resolved<QString> seen;
    if (run.typeface || run.theme != Theme::None) {
        seen = typeface_at(Formatting{run.typeface, run.theme, std::nullopt, std::nullopt}, Source::Own, QString());
        return seen;
    }
    const auto pick = [&](const Formatting& f, Source source, const QString& name) {
        seen = typeface_at(f, source, name);
        return seen.source != Source::None;
    };
    if (walk(find(run.character_style, Type::Character), Source::CharacterStyle, pick))
        return seen;
    return paragraph.typeface;
}

DocxStyles::Resolved<int> DocxStyles::size_half_points(const RunOwn& run, const ParagraphView& paragraph) const
{
    Resolved<int> seen;
    if (run.size_half_points) {
        seen = {run.size_half_points, Source::Own, QString()};
        return seen;
    }
    const auto pick = [&](const Formatting& f, Source source, const QString& name) {
        if (!f.size_half_points)
            return false;
        seen = {f.size_half_points, source, name};
        return true;
    };
    if (walk(find(run.character_style, Type::Character), Source::CharacterStyle, pick))
        return seen;
    return paragraph.size_half_points;
}

DocxStyles::Resolved<DocxStyles::LineSpacing> DocxStyles::line_spacing(const std::optional<LineSpacing>& own,
                                                                       const ParagraphView& paragraph) const
{
    if (own)
        return {own, Source::Own, QString()};
    return paragraph.line_spacing;
}

DocxStyles::Resolved<QString> DocxStyles::typeface(const RunOwn& run, const QString& paragraph_style_id) const
{
    return typeface(run, paragraph(paragraph_style_id));
}

DocxStyles::Resolved<int> DocxStyles::size_half_points(const RunOwn& run, const QString& paragraph_style_id) const
{
    return size_half_points(run, paragraph(paragraph_style_id));
}

DocxStyles::Resolved<DocxStyles::LineSpacing> DocxStyles::line_spacing(const std::optional<LineSpacing>& own,
                                                                       const QString& paragraph_style_id) const
{
    Resolved<LineSpacing> seen;
    if (own) {
        seen = {own, Source::Own, QString()};
        return seen;
    }
    const auto pick = [&](const Formatting& f, Source source, const QString& name) {
        if (!f.spacing)
            return false;
        seen = {f.spacing, source, name};
        return true;
    };
    if (walk(paragraph_style(paragraph_style_id), Source::ParagraphStyle, pick))
        return seen;
    if (defaults_.spacing)
        seen = {defaults_.spacing, Source::Defaults, QString()};
    return seen;
}
