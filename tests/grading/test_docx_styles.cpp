#include "grading/docx_styles.h"

#include <QTest>

using Styles = DocxStyles;
using Source = DocxStyles::Source;
using Spacing = DocxStyles::LineSpacing;

Q_DECLARE_METATYPE(DocxStyles::Source)
Q_DECLARE_METATYPE(DocxStyles::Theme)

namespace {

// A small styles.xml as the reader would feed it: theme fonts, defaults, a default paragraph style
// in Times New Roman, a basedOn chain of three, a cycle, character styles and spacing rules.
Styles model()
{
    Styles s;
    Styles::ThemeFonts theme;
    theme.minor_latin = QStringLiteral("Calibri");
    theme.major_latin = QStringLiteral("Calibri Light");
    theme.minor_east_asian = QStringLiteral("MS Mincho");
    theme.minor_complex_script = QStringLiteral("Arial");
    theme.major_complex_script = QStringLiteral("Times New Roman");  // the major East Asian one is left unnamed
    s.set_theme_fonts(theme);
    s.begin_defaults();
    s.set_run_theme_font(Styles::Theme::Minor);
    s.set_run_size_half_points(22);
    s.set_paragraph_spacing({276, Styles::Rule::Auto});

    s.begin_style(QStringLiteral("Normal"), Styles::Type::Paragraph, true);
    s.set_name(QStringLiteral("Normal"));
    s.set_run_typeface(QStringLiteral("Times New Roman"));
    s.set_run_size_half_points(24);

    s.begin_style(QStringLiteral("Plain"), Styles::Type::Paragraph, false);
    s.set_name(QStringLiteral("Plain"));

    s.begin_style(QStringLiteral("A"), Styles::Type::Paragraph, false);
    s.set_name(QStringLiteral("Level A"));
    s.set_run_typeface(QStringLiteral("Georgia"));
    s.set_run_size_half_points(28);
    s.set_paragraph_spacing({360, Styles::Rule::Exact});
    s.begin_style(QStringLiteral("B"), Styles::Type::Paragraph, false);
    s.set_name(QStringLiteral("Level B"));
    s.set_based_on(QStringLiteral("A"));
    s.begin_style(QStringLiteral("C"), Styles::Type::Paragraph, false);
    s.set_name(QStringLiteral("Level C"));
    s.set_based_on(QStringLiteral("B"));

    s.begin_style(QStringLiteral("X"), Styles::Type::Paragraph, false);
    s.set_name(QStringLiteral("Loop X"));
    s.set_based_on(QStringLiteral("Y"));
    s.begin_style(QStringLiteral("Y"), Styles::Type::Paragraph, false);
    s.set_name(QStringLiteral("Loop Y"));
    s.set_based_on(QStringLiteral("X"));

    s.begin_style(QStringLiteral("Exact"), Styles::Type::Paragraph, false);
    s.set_name(QStringLiteral("Exact"));
    s.set_paragraph_spacing({360, Styles::Rule::Exact});
    s.begin_style(QStringLiteral("AtLeast"), Styles::Type::Paragraph, false);
    s.set_name(QStringLiteral("At Least"));
    s.set_paragraph_spacing({240, Styles::Rule::AtLeast});
    s.begin_style(QStringLiteral("OneHalf"), Styles::Type::Paragraph, false);
    s.set_name(QStringLiteral("One Half"));
    s.set_paragraph_spacing({360, Styles::Rule::Auto});

    s.begin_style(QStringLiteral("Emph"), Styles::Type::Character, false);
    s.set_name(QStringLiteral("Emphasis"));
    s.set_run_typeface(QStringLiteral("Verdana"));
    s.set_run_size_half_points(20);
    s.begin_style(QStringLiteral("EmphMore"), Styles::Type::Character, false);
    s.set_name(QStringLiteral("Strong Emphasis"));
    s.set_based_on(QStringLiteral("Emph"));
    s.begin_style(QStringLiteral("HeadChar"), Styles::Type::Character, false);
    s.set_name(QStringLiteral("Heading Char"));
    s.set_run_theme_font(Styles::Theme::Major);

    // A second definition of an id is ignored, whatever it says.
    s.begin_style(QStringLiteral("Normal"), Styles::Type::Paragraph, true);
    s.set_name(QStringLiteral("Impostor"));
    s.set_run_typeface(QStringLiteral("Comic Sans MS"));
    s.set_paragraph_spacing({480, Styles::Rule::Auto});
    return s;
}

Styles::RunOwn run(const QString& typeface, Styles::Theme theme, int half_points, const QString& character_style)
{
    Styles::RunOwn own;
    if (!typeface.isEmpty())
        own.typeface = typeface;
    own.theme = theme;
    if (half_points > 0)
        own.size_half_points = half_points;
    own.character_style = character_style;
    return own;
}

}  // namespace

class TestDocxStyles : public QObject
{
    Q_OBJECT

private slots:
    void typeface_data();
    void typeface();
    void size_data();
    void size();
    void spacing_data();
    void spacing();
    void nothing_anywhere();
    void chain_is_cut_at_its_limit();
    void paragraph_style_name_data();
    void paragraph_style_name();
    void attributes_data();
    void attributes();
    void rules_and_descriptions();
};

void TestDocxStyles::typeface_data()
{
    QTest::addColumn<QString>("own");
    QTest::addColumn<Styles::Theme>("theme");
    QTest::addColumn<QString>("character_style");
    QTest::addColumn<QString>("paragraph_style");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<Source>("source");
    QTest::addColumn<QString>("style_name");

    const auto none = Styles::Theme::None;
    QTest::addRow("own typeface") << "Arial" << none << "Emph"
                                  << ""
                                  << "Arial" << Source::Own << "";
    QTest::addRow("own theme font beats own ascii") << "Arial" << Styles::Theme::Minor << ""
                                                    << ""
                                                    << "Calibri" << Source::Theme << "";
    QTest::addRow("character style") << "" << none << "Emph"
                                     << ""
                                     << "Verdana" << Source::CharacterStyle << "Emphasis";
    QTest::addRow("character style based on another") << "" << none << "EmphMore"
                                                      << ""
                                                      << "Verdana" << Source::CharacterStyle << "Emphasis";
    QTest::addRow("character style's theme font") << "" << none << "HeadChar"
                                                  << ""
                                                  << "Calibri Light" << Source::Theme << "Heading Char";
    QTest::addRow("paragraph style id used as character style")
        << "" << none << "A"
        << ""
        << "Times New Roman" << Source::ParagraphStyle << "Normal";
    QTest::addRow("default paragraph style") << "" << none << ""
                                             << ""
                                             << "Times New Roman" << Source::ParagraphStyle << "Normal";
    QTest::addRow("unknown paragraph style: the default") << "" << none << ""
                                                          << "Nope"
                                                          << "Times New Roman" << Source::ParagraphStyle << "Normal";
    QTest::addRow("character style id as paragraph style: the default")
        << "" << none << ""
        << "Emph"
        << "Times New Roman" << Source::ParagraphStyle << "Normal";
    QTest::addRow("defaults through the theme") << "" << none << ""
                                                << "Plain"
                                                << "Calibri" << Source::Theme << "";
    QTest::addRow("basedOn chain of three") << "" << none << ""
                                            << "C"
                                            << "Georgia" << Source::ParagraphStyle << "Level A";
    QTest::addRow("cycle ends at the defaults") << "" << none << ""
                                                << "X"
                                                << "Calibri" << Source::Theme << "";
    // The theme's East Asian and complex-script fonts are their own, never the Latin ones.
    QTest::addRow("theme's East Asian body font") << "" << Styles::Theme::MinorEastAsia << ""
                                                  << ""
                                                  << "MS Mincho" << Source::Theme << "";
    QTest::addRow("theme's East Asian headings font, unnamed") << "" << Styles::Theme::MajorEastAsia << ""
                                                               << ""
                                                               << "<none>" << Source::Theme << "";
    QTest::addRow("theme's complex-script body font") << "" << Styles::Theme::MinorComplexScript << ""
                                                      << ""
                                                      << "Arial" << Source::Theme << "";
    QTest::addRow("theme's complex-script headings font") << "" << Styles::Theme::MajorComplexScript << ""
                                                          << ""
                                                          << "Times New Roman" << Source::Theme << "";
}

void TestDocxStyles::typeface()
{
    QFETCH(QString, own);
    QFETCH(Styles::Theme, theme);
    QFETCH(QString, character_style);
    QFETCH(QString, paragraph_style);
    QFETCH(QString, shown);
    QFETCH(Source, source);
    QFETCH(QString, style_name);

    const Styles styles = model();
    const auto seen = styles.typeface(run(own, theme, 0, character_style), paragraph_style);
    QCOMPARE(seen.value.value_or(QStringLiteral("<none>")), shown);
    QCOMPARE(seen.source, source);
    QCOMPARE(seen.style_name, style_name);
    QCOMPARE(seen.theme != Styles::Theme::None, source == Source::Theme);
    if (theme != Styles::Theme::None)
        QCOMPARE(seen.theme, theme);
    // The paragraph worked out once gives each of its runs the same.
    const auto per_paragraph = styles.typeface(run(own, theme, 0, character_style), styles.paragraph(paragraph_style));
    QCOMPARE(per_paragraph.value, seen.value);
    QCOMPARE(per_paragraph.source, source);
    QCOMPARE(per_paragraph.style_name, style_name);
    QCOMPARE(per_paragraph.theme, seen.theme);
}

void TestDocxStyles::size_data()
{
    QTest::addColumn<int>("own");
    QTest::addColumn<QString>("character_style");
    QTest::addColumn<QString>("paragraph_style");
    QTest::addColumn<int>("shown");
    QTest::addColumn<Source>("source");
    QTest::addColumn<QString>("style_name");

    QTest::addRow("own") << 24 << "Emph"
                         << "C" << 24 << Source::Own << "";
    QTest::addRow("character style") << 0 << "Emph"
                                     << "C" << 20 << Source::CharacterStyle << "Emphasis";
    QTest::addRow("theme-only character style falls through") << 0 << "HeadChar"
                                                              << "" << 24 << Source::ParagraphStyle << "Normal";
    QTest::addRow("chain of three") << 0 << ""
                                    << "C" << 28 << Source::ParagraphStyle << "Level A";
    QTest::addRow("defaults") << 0 << ""
                              << "Plain" << 22 << Source::Defaults << "";
    QTest::addRow("cycle") << 0 << ""
                           << "Y" << 22 << Source::Defaults << "";
}

void TestDocxStyles::size()
{
    QFETCH(int, own);
    QFETCH(QString, character_style);
    QFETCH(QString, paragraph_style);
    QFETCH(int, shown);
    QFETCH(Source, source);
    QFETCH(QString, style_name);

    const Styles styles = model();
    const auto seen =
        styles.size_half_points(run(QString(), Styles::Theme::None, own, character_style), paragraph_style);
    QCOMPARE(seen.value.value_or(-1), shown);
    QCOMPARE(seen.source, source);
    QCOMPARE(seen.style_name, style_name);
    const auto per_paragraph = styles.size_half_points(run(QString(), Styles::Theme::None, own, character_style),
                                                       styles.paragraph(paragraph_style));
    QCOMPARE(per_paragraph.value, seen.value);
    QCOMPARE(per_paragraph.source, source);
    QCOMPARE(per_paragraph.style_name, style_name);
}

void TestDocxStyles::spacing_data()
{
    QTest::addColumn<int>("own_line");  // 0: none of its own
    QTest::addColumn<QString>("own_rule");
    QTest::addColumn<QString>("paragraph_style");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<Source>("source");
    QTest::addColumn<QString>("style_name");

    QTest::addRow("own 1.5") << 360 << ""
                             << "Exact"
                             << "1.5 lines" << Source::Own << "";
    QTest::addRow("own exact") << 360 << "exact"
                               << ""
                               << "exact 18 pt" << Source::Own << "";
    QTest::addRow("own at least") << 280 << "atLeast"
                                  << ""
                                  << "at least 14 pt" << Source::Own << "";
    QTest::addRow("own auto rule named") << 480 << "auto"
                                         << ""
                                         << "2 lines" << Source::Own << "";
    QTest::addRow("style exact") << 0 << ""
                                 << "Exact"
                                 << "exact 18 pt" << Source::ParagraphStyle << "Exact";
    QTest::addRow("style at least") << 0 << ""
                                    << "AtLeast"
                                    << "at least 12 pt" << Source::ParagraphStyle << "At Least";
    QTest::addRow("style 1.5") << 0 << ""
                               << "OneHalf"
                               << "1.5 lines" << Source::ParagraphStyle << "One Half";
    QTest::addRow("chain of three") << 0 << ""
                                    << "C"
                                    << "exact 18 pt" << Source::ParagraphStyle << "Level A";
    QTest::addRow("default style sets none: defaults") << 0 << ""
                                                       << ""
                                                       << "1.15 lines" << Source::Defaults << "";
    QTest::addRow("cycle") << 0 << ""
                           << "X"
                           << "1.15 lines" << Source::Defaults << "";
}

void TestDocxStyles::spacing()
{
    QFETCH(int, own_line);
    QFETCH(QString, own_rule);
    QFETCH(QString, paragraph_style);
    QFETCH(QString, shown);
    QFETCH(Source, source);
    QFETCH(QString, style_name);

    std::optional<Spacing> own;
    if (own_line > 0)
        own = Spacing{own_line, Styles::line_rule(own_rule)};
    const Styles styles = model();
    const auto seen = styles.line_spacing(own, paragraph_style);
    QVERIFY(seen.value);
    QCOMPARE(Styles::describe(*seen.value), shown);
    QCOMPARE(seen.source, source);
    QCOMPARE(seen.style_name, style_name);
    const auto per_paragraph = styles.line_spacing(own, styles.paragraph(paragraph_style));
    QCOMPARE(per_paragraph.value, seen.value);
    QCOMPARE(per_paragraph.source, source);
    QCOMPARE(per_paragraph.style_name, style_name);
}

// A document with no styles part, no defaults and no theme: every value is the word processor's.
void TestDocxStyles::nothing_anywhere()
{
    const Styles empty;
    QCOMPARE(empty.typeface({}, QString()).source, Source::None);
    QVERIFY(!empty.typeface({}, QString()).value);
    QCOMPARE(empty.size_half_points({}, QStringLiteral("Normal")).source, Source::None);
    QCOMPARE(empty.line_spacing(std::nullopt, QString()).source, Source::None);
    QCOMPARE(empty.paragraph_style_name(QStringLiteral("Normal")), QString());

    // A theme font named without a theme part: from the theme, but no name to show.
    Styles no_theme;
    no_theme.begin_defaults();
    no_theme.set_run_theme_font(Styles::Theme::Minor);
    const auto seen = no_theme.typeface({}, QString());
    QCOMPARE(seen.source, Source::Theme);
    QVERIFY(!seen.value);
}

void TestDocxStyles::chain_is_cut_at_its_limit()
{
    // S0 is based on S1, ... the last one sets the typeface: too deep to be reached.
    const int length = Styles::MAX_CHAIN + 5;
    Styles s;
    for (int i = 0; i < length; ++i) {
        s.begin_style(QStringLiteral("S%1").arg(i), Styles::Type::Paragraph, false);
        s.set_name(QStringLiteral("Style %1").arg(i));
        if (i + 1 < length)
            s.set_based_on(QStringLiteral("S%1").arg(i + 1));
        else
            s.set_run_typeface(QStringLiteral("Deep"));
    }
    QCOMPARE(s.style_count(), length);
    QCOMPARE(s.typeface({}, QStringLiteral("S0")).source, Source::None);
    QCOMPARE(*s.typeface({}, QStringLiteral("S10")).value, QStringLiteral("Deep"));
}

void TestDocxStyles::paragraph_style_name_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addRow("named") << "C"
                           << "Level C";
    QTest::addRow("none: the default") << ""
                                       << "Normal";
    QTest::addRow("unknown: the default") << "Missing"
                                          << "Normal";
    QTest::addRow("a character style: the default") << "Emph"
                                                    << "Normal";
}

void TestDocxStyles::paragraph_style_name()
{
    QFETCH(QString, id);
    QFETCH(QString, name);
    QCOMPARE(model().paragraph_style_name(id), name);
}

void TestDocxStyles::attributes_data()
{
    QTest::addColumn<QString>("theme_attribute");
    QTest::addColumn<Styles::Theme>("theme");
    QTest::addRow("minorHAnsi") << "minorHAnsi" << Styles::Theme::Minor;
    QTest::addRow("minorBidi") << "minorBidi" << Styles::Theme::MinorComplexScript;
    QTest::addRow("minorAscii") << "minorAscii" << Styles::Theme::Minor;
    QTest::addRow("minorEastAsia") << "minorEastAsia" << Styles::Theme::MinorEastAsia;
    QTest::addRow("majorHAnsi") << "majorHAnsi" << Styles::Theme::Major;
    QTest::addRow("majorAscii") << "majorAscii" << Styles::Theme::Major;
    QTest::addRow("majorEastAsia") << "majorEastAsia" << Styles::Theme::MajorEastAsia;
    QTest::addRow("majorBidi") << "majorBidi" << Styles::Theme::MajorComplexScript;
    QTest::addRow("empty") << "" << Styles::Theme::None;
    QTest::addRow("other") << "Minor" << Styles::Theme::None;
    QTest::addRow("a prefix of a value") << "minor" << Styles::Theme::None;
    QTest::addRow("another value after minor") << "minorFont" << Styles::Theme::None;
    QTest::addRow("letter case") << "MinorHAnsi" << Styles::Theme::None;
}

void TestDocxStyles::attributes()
{
    QFETCH(QString, theme_attribute);
    QFETCH(Styles::Theme, theme);
    QCOMPARE(Styles::theme_font(theme_attribute), theme);
    // The reader's form, on UTF-8 bytes, reads it alike.
    const QByteArray utf8 = theme_attribute.toUtf8();
    QCOMPARE(Styles::theme_font(std::string_view(utf8.constData(), size_t(utf8.size()))), theme);
}

void TestDocxStyles::rules_and_descriptions()
{
    QCOMPARE(Styles::line_rule(QString()), Styles::Rule::Auto);
    QCOMPARE(Styles::line_rule(QStringLiteral("exact")), Styles::Rule::Exact);
    QCOMPARE(Styles::line_rule(QStringLiteral("atLeast")), Styles::Rule::AtLeast);
    QCOMPARE(Styles::describe({276, Styles::Rule::Auto}), QStringLiteral("1.15 lines"));
    QCOMPARE(Styles::describe({240, Styles::Rule::Auto}), QStringLiteral("1 line"));
    QCOMPARE(Styles::describe_size(21), QStringLiteral("10.5 pt"));
}

QTEST_GUILESS_MAIN(TestDocxStyles)
#include "test_docx_styles.moc"
