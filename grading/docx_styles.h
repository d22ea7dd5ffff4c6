#pragma once

#include <QHash>
#include <QString>
#include <QStringView>
#include <QVector>

#include <optional>
#include <string_view>
#include <vector>

// What a document's styles.xml, theme1.xml and w:docDefaults say about typeface, size and line
// spacing, and what a reader of the document sees for a run or paragraph once those are applied.
// It explains the misses; the marks use it only under a scheme that judges what a reader sees
// (MarkingScheme::Judge::Seen), the program's own rules counting only what the text sets itself.
//
// Filled while the parts are parsed. Calls between begin_defaults()/begin_style() and the next
// begin_* go to that target; for a style or the defaults only its own w:rPr (not the paragraph
// mark's w:pPr/w:rPr) and its own w:pPr/w:spacing are meant:
//   theme1.xml:  set_theme_fonts() with the a:latin, a:ea and a:cs typefaces of a:minorFont and a:majorFont
//   w:docDefaults: begin_defaults(); then, from w:rPrDefault/w:rPr and w:pPrDefault/w:pPr,
//                set_run_typeface / set_run_theme_font / set_run_size_half_points / set_paragraph_spacing
//   w:style:     begin_style(@w:styleId, style_type(@w:type), @w:default == "1"); set_name(w:name/@w:val);
//                set_based_on(w:basedOn/@w:val); and the same set_* calls as for the defaults
// set_paragraph_spacing only when w:spacing carries w:line ({w:line, line_rule(@w:lineRule)}): one
// with only w:before/w:after leaves the line spacing to the next level. Theme fonts are looked up as
// values are resolved, so theme1.xml may come before or after styles.xml, but before the body.
// In the body: paragraph(w:pStyle/@w:val) once per paragraph, then typeface/size_half_points for
// each run against it, and line_spacing for the paragraph.
class DocxStyles
{
public:
    enum class Type { Paragraph, Character, Other };
    // A w:asciiTheme value: the theme font that ASCII text is shown in. Minor and Major are the
    // theme's Latin body and headings fonts (minorAscii, minorHAnsi; majorAscii, majorHAnsi); the
    // others its East Asian (minorEastAsia ...) and complex-script (minorBidi ...) ones.
    enum class Theme { None, Minor, Major, MinorEastAsia, MajorEastAsia, MinorComplexScript, MajorComplexScript };
    enum class Rule { Auto, Exact, AtLeast };

    // Where a value a reader sees comes from. Theme: a w:asciiTheme, at the level `style_name` names.
    enum class Source { Own, CharacterStyle, ParagraphStyle, Defaults, Theme, None };

    struct LineSpacing {
        int line = 0;  // w:line: 240ths of a line for Auto, twentieths of a point otherwise
        Rule rule = Rule::Auto;
        friend bool operator==(const LineSpacing& a, const LineSpacing& b)
        {
            return a.line == b.line && a.rule == b.rule;
        }
    };

    // A value as seen, with its source; `style_name` is the w:name of the style that set it (empty for
    // the text's own setting, the defaults and nothing). `value` is empty for Source::None, and for a
    // theme font that the document's theme does not name (or that has no theme part); `theme` is
    // which theme font, for Source::Theme.
    template <typename T>
    struct Resolved {
        std::optional<T> value;
        Source source = Source::None;
        QString style_name;
        Theme theme = Theme::None;
    };

    // The typefaces a theme's font scheme names; empty where it names none.
    struct ThemeFonts {
        QString minor_latin;
        QString major_latin;
        QString minor_east_asian;
        QString major_east_asian;
        QString minor_complex_script;
        QString major_complex_script;
    };

    // A run's own w:rPr as the reader sees it.
    struct RunOwn {
        std::optional<QString> typeface;  // w:rFonts/@w:ascii
        Theme theme = Theme::None;        // w:rFonts/@w:asciiTheme
        std::optional<int> size_half_points;
        QString character_style;  // w:rStyle/@w:val
    };

    // A w:basedOn chain longer than this is cut there: real documents go a few levels deep, and a
    // cycle would otherwise never end.
    static constexpr int MAX_CHAIN = 32;

    static Type style_type(QStringView type_attribute);
    static Theme theme_font(QStringView ascii_theme_attribute);       // one of the eight values, else None
    static Theme theme_font(std::string_view ascii_theme_attribute);  // the same in UTF-8
    static Rule line_rule(QStringView line_rule_attribute);           // absent or unknown: Auto
    // "1.5 lines", "1.15 lines", "exact 18 pt", "at least 12 pt".
    static QString describe(const LineSpacing& spacing);
    static QString describe_size(int half_points);  // "12 pt", "10.5 pt"
    // A size in points as the model keeps it, in half-points rounded to the nearest (a measure with
    // a unit need not be a whole number of them), but never onto 12 pt (24) for a size the marks do
    // not count as 12 pt, so the evidence counts as a miss what the marks count as one: 11.9 gives
    // 23, 12.1 gives 25.
    static int half_points(double points);

    void set_theme_fonts(const ThemeFonts& fonts);
    // The styles and defaults of `other` in place of these, the theme fonts kept: a styles part's
    // model, read once, under each document's own theme. Cheap: the tables are shared.
    void take_styles_of(const DocxStyles& other);
    void set_theme_fonts(const QString& minor_latin, const QString& major_latin);  // and no others

    void begin_defaults();
    void begin_style(const QString& id, Type type, bool is_default);
    void set_name(const QString& name);
    void set_based_on(const QString& id);
    void set_run_typeface(const QString& ascii);
    void set_run_theme_font(Theme theme);
    void set_run_size_half_points(int half_points);
    void set_paragraph_spacing(const LineSpacing& spacing);

    // The paragraph style a w:pStyle value names: itself when it is a paragraph style of the
    // document, else the default paragraph style; empty when there is none.
    QString paragraph_style_name(const QString& paragraph_style_id) const;

    // What a reader sees for a run of a paragraph whose w:pStyle is `paragraph_style_id` (empty
    // when it names none).
    Resolved<QString> typeface(const RunOwn& run, const QString& paragraph_style_id) const;
    Resolved<int> size_half_points(const RunOwn& run, const QString& paragraph_style_id) const;
    Resolved<LineSpacing> line_spacing(const std::optional<LineSpacing>& own, const QString& paragraph_style_id) const;

    // What a paragraph's style (and below it the defaults) gives every run of it, worked out once
    // per paragraph so each run costs only its own settings and its character style.
    struct ParagraphView {
        QString style_name;
        Resolved<QString> typeface;
        Resolved<int> size_half_points;
        Resolved<LineSpacing> line_spacing;  // for a paragraph without its own
    };
    ParagraphView paragraph(const QString& paragraph_style_id) const;
    Resolved<QString> typeface(const RunOwn& run, const ParagraphView& paragraph) const;
    Resolved<int> size_half_points(const RunOwn& run, const ParagraphView& paragraph) const;
    Resolved<LineSpacing> line_spacing(const std::optional<LineSpacing>& own, const ParagraphView& paragraph) const;

    int style_count() const { return int(styles_.size()); }

private:
    // What one level (a style, or the defaults) states itself.
    struct Formatting {
        std::optional<QString> typeface;
        Theme theme = Theme::None;
        std::optional<int> size_half_points;
        std::optional<LineSpacing> spacing;
    };
    struct Style {
        QString id;
        QString name;
        QString based_on;
        Type type = Type::Other;
        Formatting formatting;
    };

    Formatting* target();
    const Style* find(const QString& id, Type type) const;
    const Style* paragraph_style(const QString& id) const;
    template <typename Pick>
    bool walk(const Style* style, Source source, Pick pick) const;
    Resolved<QString> typeface_at(const Formatting& level, Source source, const QString& style_name) const;
    Resolved<QString> paragraph_typeface(const QString& paragraph_style_id) const;
    Resolved<int> paragraph_size(const QString& paragraph_style_id) const;

    QVector<Style> styles_;  // implicitly shared, so that a model taken from the cache costs no copy
    QHash<QString, int> index_;
    Formatting defaults_;
    ThemeFonts theme_fonts_;
    int default_paragraph_ = -1;
    int current_ = -1;  // the style being filled; -1 with in_defaults_ false: none (a duplicate id)
    bool in_defaults_ = false;
};
