#include "grading/evidence.h"
#include "grading/grading_result.h"
#include "support/breakdown_entries.h"

#include <QTest>

using Source = DocxStyles::Source;
using Styles = DocxStyles;

Q_DECLARE_METATYPE(DocxStyles::Source)
Q_DECLARE_METATYPE(EvidenceGroup)
Q_DECLARE_METATYPE(Evidence)

namespace {

const QString TNR = QStringLiteral("Times New Roman");

// Normal (the default) shows Times New Roman 12 pt through the style and 1.5 lines; "Tight" is
// exactly 18 pt; the defaults are Calibri 11 pt by the theme, 1.15 lines.
Styles styles()
{
    Styles s;
    s.set_theme_fonts(QStringLiteral("Calibri"), QStringLiteral("Calibri Light"));
    s.begin_defaults();
    s.set_run_theme_font(Styles::Theme::Minor);
    s.set_run_size_half_points(22);
    s.set_paragraph_spacing({276, Styles::Rule::Auto});
    s.begin_style(QStringLiteral("Normal"), Styles::Type::Paragraph, true);
    s.set_name(QStringLiteral("Normal"));
    s.set_run_typeface(TNR);
    s.set_run_size_half_points(24);
    s.set_paragraph_spacing({360, Styles::Rule::Auto});
    s.begin_style(QStringLiteral("Tight"), Styles::Type::Paragraph, false);
    s.set_name(QStringLiteral("Tight"));
    s.set_paragraph_spacing({360, Styles::Rule::Exact});
    s.begin_style(QStringLiteral("ListParagraph"), Styles::Type::Paragraph, false);
    s.set_name(QStringLiteral("List Paragraph"));
    return s;
}

// A run as the reader would feed it: its own values, resolved through `s`.
void feed_run(EvidenceCollector& c, const Styles& s, const QString& paragraph_style, const QString& own_typeface,
              int own_half_points)
{
    Styles::RunOwn own;
    if (!own_typeface.isEmpty())
        own.typeface = own_typeface;
    if (own_half_points > 0)
        own.size_half_points = own_half_points;
    // Right as the default scheme judges it: Times New Roman 12 pt set on the text itself.
    c.add_run(own.typeface && own.typeface->contains(TNR), own.size_half_points == 24, s.typeface(own, paragraph_style),
              s.size_half_points(own, paragraph_style));
}

void feed_paragraph_end(EvidenceCollector& c, const Styles& s, const QString& paragraph_style, const QString& text,
                        std::optional<Styles::LineSpacing> own_spacing)
{
    std::optional<double> own_multiple;
    if (own_spacing && own_spacing->rule == Styles::Rule::Auto)
        own_multiple = own_spacing->line / 240.0;
    c.end_paragraph(text, s.paragraph_style_name(paragraph_style), own_multiple == 1.5,
                    s.line_spacing(own_spacing, paragraph_style));
}

Breakdown lost_all()
{
    return {entry(QStringLiteral("Font Name"), QStringLiteral("0/15"), QStringLiteral("Lost 15 pts: x")),
            entry(QStringLiteral("Font Size"), QStringLiteral("0/15"), QStringLiteral("Lost 15 pts: x")),
            entry(QStringLiteral("Spacing"), QStringLiteral("0/10"), QStringLiteral("Lost 10 pts: x")),
            entry(QStringLiteral("Length"), QStringLiteral("3/20"), QStringLiteral("Lost 17 pts: x")),
            entry(QStringLiteral("Content"), QStringLiteral("20/40"), QStringLiteral("Rubric match: 50%")),
            entry(QStringLiteral("Format Penalty"), QStringLiteral("-40"), QStringLiteral("Deduction: x"))};
}

// The fixture document: 5 paragraphs in Normal whose two runs set nothing (Times New Roman 12 pt
// through the style, but no spacing of their own), one in Calibri 11 pt set on the text with its
// own exact 18 pt spacing, one correct run with its own 1.5, and a "Tight" list item "- point".
Evidence fixture_evidence(const Breakdown& breakdown)
{
    const Styles s = styles();
    EvidenceCollector c;
    for (int i = 1; i <= 5; ++i) {
        c.begin_paragraph();
        feed_run(c, s, QString(), QString(), 0);
        feed_run(c, s, QString(), QString(), 0);
        feed_paragraph_end(c, s, QString(), QStringLiteral("Paragraph %1 opens with these words and more").arg(i),
                           std::nullopt);
    }
    c.begin_paragraph();
    feed_run(c, s, QString(), QStringLiteral("Calibri"), 22);
    feed_paragraph_end(c, s, QString(), QStringLiteral("Sixth"), Styles::LineSpacing{360, Styles::Rule::Exact});
    c.begin_paragraph();
    feed_run(c, s, QString(), TNR, 24);
    feed_paragraph_end(c, s, QString(), QStringLiteral("Seventh is right"),
                       Styles::LineSpacing{360, Styles::Rule::Auto});
    c.begin_paragraph();
    feed_run(c, s, QStringLiteral("Tight"), TNR, 24);
    feed_paragraph_end(c, s, QStringLiteral("Tight"), QStringLiteral("  - point"), std::nullopt);

    DocxFigures figures;
    figures.words = 40;
    figures.keywords_found = QStringList{QStringLiteral("essay")};
    figures.keywords_missing = QStringList{QStringLiteral("method")};
    figures.p_font = 2.0 / 13;
    figures.p_size = 2.0 / 13;
    figures.p_spacing = 1.0 / 7;
    return c.finish(breakdown, figures);
}

EvidenceGroup group(const QString& shown, Source source, const QString& style, qint64 count)
{
    EvidenceGroup g;
    g.shown = shown;
    g.source = source;
    g.style_name = style;
    g.count = count;
    g.paragraphs = count;
    return g;
}

EvidenceGroup group(const QString& shown, Source source, const char* style, qint64 count)
{
    return group(shown, source, QString::fromUtf8(style), count);
}

EvidenceGroup group(const char* shown, Source source, const char* style, qint64 count)
{
    return group(QString::fromUtf8(shown), source, QString::fromUtf8(style), count);
}

QStringList lines(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

// What a result's evidence holds, counted generously: the struct, each container's buffer and
// every string's characters, as if none were shared.
qint64 evidence_bytes(const Evidence& e)
{
    const auto text = [](const QString& s) { return qint64(s.capacity()) * 2 + 24; };
    qint64 bytes = sizeof(Evidence);
    for (const QVector<EvidenceGroup>* groups :
         {&e.font_name_misses, &e.font_size_misses, &e.spacing_misses, &e.list_items}) {
        bytes += groups->capacity() * qint64(sizeof(EvidenceGroup)) + 24;
        for (const EvidenceGroup& g : *groups) {
            bytes += text(g.shown) + text(g.style_name) + g.places.capacity() * qint64(sizeof(EvidencePlace)) + 24;
            for (const EvidencePlace& p : g.places)
                bytes += text(p.opening);
        }
    }
    for (const QStringList* list : {&e.keywords_found, &e.keywords_missing}) {
        for (const QString& s : *list)
            bytes += text(s) + 8;
    }
    return bytes + e.words_per_page.capacity() * 4 + text(e.reason);
}

}  // namespace

class TestEvidence : public QObject
{
    Q_OBJECT

private slots:
    void groups_and_places();
    void kept_only_for_lost_criteria_data();
    void kept_only_for_lost_criteria();
    void sentences_data();
    void sentences();
    void criterion_lines_data();
    void criterion_lines();
    void list_item_reasons_data();
    void list_item_reasons();
    void lost_marks_data();
    void lost_marks();
    void compact_however_many_runs();
    void explanation_text();
    void explanation_text_with_places();
    void pdf_and_failure_text();
    void default_result_carries_none();
};

void TestEvidence::groups_and_places()
{
    const Evidence e = fixture_evidence(lost_all());
    QCOMPARE(e.kind, Evidence::Kind::Docx);
    QCOMPARE(e.paragraphs, 8);
    QCOMPARE(e.runs, 13);

    QCOMPARE(e.font_name_misses.size(), 2);
    const EvidenceGroup& normal = e.font_name_misses.at(0);
    QCOMPARE(normal.shown, TNR);
    QCOMPARE(normal.source, Source::ParagraphStyle);
    QCOMPARE(normal.style_name, QStringLiteral("Normal"));
    QCOMPARE(normal.count, 10);
    QCOMPARE(normal.paragraphs, 5);
    // Two runs in one paragraph make one place; only the first three paragraphs are kept.
    QCOMPARE(normal.places.size(), EvidenceCollector::MAX_PLACES);
    QCOMPARE(normal.places.at(0).paragraph, 1);
    QCOMPARE(normal.places.at(2).paragraph, 3);
    QCOMPARE(normal.places.at(1).opening, QStringLiteral("Paragraph 2 opens with these words"));
    const EvidenceGroup& calibri = e.font_name_misses.at(1);
    QCOMPARE(calibri.shown, QStringLiteral("Calibri"));
    QCOMPARE(calibri.source, Source::Own);
    QCOMPARE(calibri.count, 1);
    QCOMPARE(calibri.paragraphs, 1);
    QCOMPARE(calibri.places.at(0).paragraph, 6);
    QCOMPARE(calibri.places.at(0).opening, QStringLiteral("Sixth"));

    QCOMPARE(e.font_size_misses.size(), 2);
    QCOMPARE(e.font_size_misses.at(0).shown, QStringLiteral("12 pt"));
    QCOMPARE(e.font_size_misses.at(1).shown, QStringLiteral("11 pt"));

    // Spacing: 5 through Normal, 1 own exact, 1 exact through Tight; the own 1.5 is no miss.
    QCOMPARE(e.spacing_misses.size(), 3);
    QCOMPARE(e.spacing_misses.at(0).shown, QStringLiteral("1.5 lines"));
    QCOMPARE(e.spacing_misses.at(0).count, 5);
    QCOMPARE(e.spacing_misses.at(1).shown, QStringLiteral("exact 18 pt"));
    QCOMPARE(e.spacing_misses.at(1).source, Source::Own);
    QCOMPARE(e.spacing_misses.at(2).source, Source::ParagraphStyle);
    QCOMPARE(e.spacing_misses.at(2).style_name, QStringLiteral("Tight"));

    QCOMPARE(e.list_item_count, 1);
    QCOMPARE(e.list_items.size(), 1);
    QCOMPARE(e.list_items.at(0).shown, QStringLiteral("-"));
    QCOMPARE(e.list_items.at(0).places.at(0).paragraph, 8);
    QCOMPARE(e.list_items.at(0).places.at(0).opening, QStringLiteral("- point"));
}

void TestEvidence::kept_only_for_lost_criteria_data()
{
    QTest::addColumn<Breakdown>("breakdown");
    QTest::addColumn<bool>("font");
    QTest::addColumn<bool>("size");
    QTest::addColumn<bool>("spacing");
    QTest::addColumn<bool>("lists");

    const BreakdownEntry font_ok = entry(QStringLiteral("Font Name"), QStringLiteral("15/15"), QString());
    const BreakdownEntry size_ok = entry(QStringLiteral("Font Size"), QStringLiteral("15/15"), QString());
    const BreakdownEntry size_lost = entry(QStringLiteral("Font Size"), QStringLiteral("0/15"), QString());
    const BreakdownEntry spacing_ok = entry(QStringLiteral("Spacing"), QStringLiteral("10/10"), QString());
    const BreakdownEntry cap = entry(QStringLiteral("Cap Rule"), QStringLiteral("-12"), QString());
    QTest::addRow("all lost") << lost_all() << true << true << true << true;
    QTest::addRow("only size lost") << Breakdown{font_ok, size_lost, spacing_ok} << false << true << false << false;
    QTest::addRow("capped: every imperfection")
        << Breakdown{font_ok, size_ok, spacing_ok, cap} << true << true << true << false;
    QTest::addRow("nothing lost") << Breakdown{font_ok, size_ok, spacing_ok} << false << false << false << false;
}

void TestEvidence::kept_only_for_lost_criteria()
{
    QFETCH(Breakdown, breakdown);
    QFETCH(bool, font);
    QFETCH(bool, size);
    QFETCH(bool, spacing);
    QFETCH(bool, lists);
    const Evidence e = fixture_evidence(breakdown);
    QCOMPARE(!e.font_name_misses.isEmpty(), font);
    QCOMPARE(!e.font_size_misses.isEmpty(), size);
    QCOMPARE(!e.spacing_misses.isEmpty(), spacing);
    QCOMPARE(!e.list_items.isEmpty(), lists);
}

void TestEvidence::sentences_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<EvidenceGroup>("group");
    QTest::addColumn<qint64>("paragraphs");
    QTest::addColumn<QString>("sentence");

    // The paragraphs a group is in are said, not its runs.
    EvidenceGroup by_style = group(TNR, Source::ParagraphStyle, "Normal", 38);
    by_style.paragraphs = 20;
    QTest::addRow("through the style") << "Font Name" << by_style << qint64(40)
                                       << "Your text shows Times New Roman from the style 'Normal', but the assignment "
                                          "counts only text set in Times New Roman directly (20 of 40 paragraphs).";
    QTest::addRow("set on the text") << "Font Name" << group("Calibri", Source::Own, "", 4) << qint64(40)
                                     << "Your text is in Calibri; the assignment asks for Times New Roman (4 of 40 "
                                        "paragraphs).";
    QTest::addRow("one run, character style")
        << "Font Name" << group(TNR, Source::CharacterStyle, "Quote", 1) << qint64(40)
        << "Your text shows Times New Roman from the character style 'Quote', but the assignment counts only text "
           "set in Times New Roman directly (1 of 40 paragraphs).";
    QTest::addRow("longer name containing it")
        << "Font Name" << group("Times New Roman PS", Source::Defaults, "", 2) << qint64(40)
        << "Your text shows Times New Roman PS from the document's defaults, but the assignment counts only text set "
           "in Times New Roman directly (2 of 40 paragraphs).";
    EvidenceGroup theme_by_style = group("Calibri", Source::Theme, "Normal", 7);
    theme_by_style.theme = Styles::Theme::Minor;
    QTest::addRow("theme by a style") << "Font Name" << theme_by_style << qint64(40)
                                      << "Your text is in Calibri, the theme's body font, from the style 'Normal'; the "
                                         "assignment asks for Times New Roman (7 of 40 paragraphs).";
    EvidenceGroup unnamed = group("", Source::Theme, "", 3);
    unnamed.theme = Styles::Theme::Minor;
    QTest::addRow("theme without a name")
        << "Font Name" << unnamed << qint64(40)
        << "Your text is in the theme's body font, which the document's theme does not name; the assignment asks for "
           "Times New Roman (3 of 40 paragraphs).";
    // The theme's East Asian and complex-script fonts are theirs, never its Latin ones.
    EvidenceGroup east_asian = group("", Source::Theme, "Normal", 3);
    east_asian.theme = Styles::Theme::MinorEastAsia;
    QTest::addRow("East Asian theme font without a name")
        << "Font Name" << east_asian << qint64(40)
        << "Your text is in the theme's East Asian body font from the style 'Normal'; the assignment asks for Times "
           "New Roman (3 of 40 paragraphs).";
    EvidenceGroup complex_script = group("Arial", Source::Theme, "", 2);
    complex_script.theme = Styles::Theme::MajorComplexScript;
    QTest::addRow("complex-script theme font")
        << "Font Name" << complex_script << qint64(40)
        << "Your text is in Arial, the theme's complex-script headings font; the assignment asks for Times New Roman "
           "(2 of 40 paragraphs).";
    QTest::addRow("nothing anywhere") << "Font Name" << group("", Source::None, "", 5) << qint64(40)
                                      << "No typeface is set for your text anywhere, so the word processor's default "
                                         "shows; the assignment asks for Times New Roman (5 of 40 paragraphs).";
    EvidenceGroup others = group("", Source::None, "", 9);
    others.others = true;
    QTest::addRow("others") << "Font Name" << others << qint64(40)
                            << "More of your text is in other typefaces (9 of 40 paragraphs).";
    QTest::addRow("size through defaults") << "Font Size" << group("12 pt", Source::Defaults, "", 6) << qint64(40)
                                           << "Your text shows 12 pt from the document's defaults, but the assignment "
                                              "counts only text set in 12 pt directly (6 of 40 paragraphs).";
    QTest::addRow("size set on the text")
        << "Font Size" << group("11 pt", Source::Own, "", 2) << qint64(40)
        << "Your text is in 11 pt; the assignment asks for 12 pt (2 of 40 paragraphs).";
    QTest::addRow("other sizes") << "Font Size" << others << qint64(40)
                                 << "More of your text is in other sizes (9 of 40 paragraphs).";
    QTest::addRow("spacing through the style")
        << "Spacing" << group("1.5 lines", Source::ParagraphStyle, "Normal", 12) << qint64(40)
        << "Your paragraphs show 1.5 lines from the style 'Normal', but the assignment counts only paragraphs set to "
           "1.5 lines directly (12 of 40 paragraphs).";
    QTest::addRow("exact line rule") << "Spacing" << group("exact 18 pt", Source::Own, "", 3) << qint64(40)
                                     << "Your paragraphs have a line spacing of exact 18 pt; the assignment asks "
                                        "for 1.5 lines (3 of 40 paragraphs).";
    QTest::addRow("spacing through the defaults")
        << "Spacing" << group("1.15 lines", Source::Defaults, "", 3) << qint64(40)
        << "Your paragraphs have a line spacing of 1.15 lines from the document's defaults; the assignment asks for "
           "1.5 lines (3 of 40 paragraphs).";
    QTest::addRow("no spacing") << "Spacing" << group("", Source::None, "", 1) << qint64(1)
                                << "No line spacing is set for your paragraphs anywhere, so the word processor's "
                                   "default shows; the assignment asks for 1.5 lines (1 of 1 paragraph).";
    QTest::addRow("other spacings") << "Spacing" << others << qint64(40)
                                    << "More of your paragraphs have other line spacings (9 of 40 paragraphs).";
    QTest::addRow("list by style") << "Format Penalty" << group("List Paragraph", Source::ParagraphStyle, "", 6)
                                   << qint64(40)
                                   << "Your paragraphs use the style 'List Paragraph', which counts as a list because "
                                      "its name has \"List\" or \"Bullet\" in it (6 of 40 paragraphs).";
    QTest::addRow("list by prefix") << "Format Penalty" << group("-", Source::Own, "", 1) << qint64(40)
                                    << "Your paragraphs begin with '-', which counts as a list (1 of 40 paragraphs).";
    QTest::addRow("lists for other reasons") << "Format Penalty" << others << qint64(40)
                                             << "More of your paragraphs count as lists for other reasons (9 of 40 "
                                                "paragraphs).";
    QTest::addRow("paragraphs not known") << "Font Size" << group("11 pt", Source::Own, "", 2) << qint64(0)
                                          << "Your text is in 11 pt; the assignment asks for 12 pt.";
}

void TestEvidence::sentences()
{
    QFETCH(QString, category);
    QFETCH(EvidenceGroup, group);
    QFETCH(qint64, paragraphs);
    QFETCH(QString, sentence);
    QCOMPARE(evidence_sentence(category, group, paragraphs), sentence);
}

void TestEvidence::criterion_lines_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<Evidence>("evidence");
    QTest::addColumn<QStringList>("lines");

    const Evidence e = fixture_evidence(lost_all());
    QTest::addRow("font name")
        << "Font Name" << e
        << lines({"Times New Roman is set directly on 2 of 13 parts of your text; the assignment asks for more than "
                  "85%.",
                  "Your text shows Times New Roman from the style 'Normal', but the assignment counts only text set "
                  "in Times New Roman directly (5 of 8 paragraphs).",
                  "  First in paragraph 1 \"Paragraph 1 opens with these words\", paragraph 2 \"Paragraph 2 "
                  "opens with these words\", paragraph 3 \"Paragraph 3 opens with these words\".",
                  "Your text is in Calibri; the assignment asks for Times New Roman (1 of 8 paragraphs).",
                  "  First in paragraph 6 \"Sixth\"."});
    QTest::addRow("spacing") << "Spacing" << e
                             << lines({"1.5 line spacing is set directly on 1 of 8 paragraphs; the assignment asks "
                                       "for more than 85%.",
                                       "Your paragraphs show 1.5 lines from the style 'Normal', but the assignment "
                                       "counts only paragraphs set to 1.5 lines directly (5 of 8 paragraphs).",
                                       "  First in paragraph 1 \"Paragraph 1 opens with these words\", paragraph 2 "
                                       "\"Paragraph 2 opens with these words\", paragraph 3 \"Paragraph 3 opens with "
                                       "these words\".",
                                       "Your paragraphs have a line spacing of exact 18 pt; the assignment asks "
                                       "for 1.5 lines (1 of 8 paragraphs).",
                                       "  First in paragraph 6 \"Sixth\".",
                                       "Your paragraphs have a line spacing of exact 18 pt from the style 'Tight'; the "
                                       "assignment asks for 1.5 lines (1 of 8 paragraphs).",
                                       "  First in paragraph 8 \"- point\"."});
    QTest::addRow("length") << "Length" << e
                            << lines({"Your essay has 40 words; the assignment asks for at least 500."});
    QTest::addRow("content") << "Content" << e
                             << lines({"Keywords found in your essay (1 of 2): 'essay'.",
                                       "Keywords not found in your essay (1 of 2): 'method'."});
    QTest::addRow("format penalty") << "Format Penalty" << e
                                    << lines(
                                           {"Your text uses lists for 1 of 8 paragraphs (12%); more than 20% costs 40 "
                                            "marks.",
                                            "Your paragraphs begin with '-', which counts as a list (1 of 8 "
                                            "paragraphs).",
                                            "  First in paragraph 8 \"- point\"."});
    QTest::addRow("cap rule") << "Cap Rule" << e
                              << lines({"A grade above 80 needs more than 90% of the parts of your text set directly "
                                        "in Times New Roman and in 12 pt, and more than 90% of your paragraphs set to "
                                        "1.5 lines; yours: 15% in Times New Roman, 15% in 12 pt, 14% at 1.5 lines."});
    Evidence capped = e;
    capped.p_font = 0.9;
    capped.p_size = 0.95;
    capped.p_spacing = 1;
    QTest::addRow("cap rule at exactly 0.9")
        << "Cap Rule" << capped
        << lines({"A grade above 80 needs more than 90% of the parts of your text set directly in Times New Roman and "
                  "in 12 pt, and more than 90% of your paragraphs set to 1.5 lines; yours: 90% in Times New Roman."});
    Evidence many = e;
    many.keywords_found.clear();
    many.keywords_found_count = 0;
    many.keywords_missing = lines({"a", "b"});
    many.keywords_missing_count = 25;  // only the first few are kept
    QTest::addRow("many keywords missing")
        << "Content" << many << lines({"Keywords not found in your essay (25 of 25): 'a', 'b' and 23 more."});
    Evidence no_rubric = e;
    no_rubric.keywords_found_count = no_rubric.keywords_missing_count = 0;
    QTest::addRow("no rubric") << "Content" << no_rubric
                               << lines({"No keywords were set for this assignment, so the content mark is 80% for "
                                         "every essay."});
    Evidence one_word = e;
    one_word.words = 1;
    QTest::addRow("one word") << "Length" << one_word
                              << lines({"Your essay has 1 word; the assignment asks for at least 500."});
    Evidence empty;
    empty.kind = Evidence::Kind::Docx;
    QTest::addRow("no runs") << "Font Size" << empty << lines({"Your document has no visible text."});
    QTest::addRow("no paragraphs") << "Spacing" << empty << lines({"Your document has no paragraphs."});
    QTest::addRow("not a docx") << "Font Name" << Evidence() << QStringList();
}

void TestEvidence::criterion_lines()
{
    QFETCH(QString, category);
    QFETCH(Evidence, evidence);
    QFETCH(QStringList, lines);
    QCOMPARE(evidence_lines(category, evidence), lines);
}

void TestEvidence::list_item_reasons_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("by");
    QTest::addColumn<QString>("what");
    QTest::addRow("style List Paragraph") << "List Paragraph"
                                          << "- also a prefix" << int(ListReason::By::Style) << "List Paragraph";
    QTest::addRow("style Bullet") << "Bullet Text"
                                  << "x" << int(ListReason::By::Style) << "Bullet Text";
    QTest::addRow("lower-case list is no style reason") << "my list"
                                                        << "x" << int(ListReason::By::None) << "";
    QTest::addRow("leading hyphen after blanks") << "Normal"
                                                 << " \u00a0 -word" << int(ListReason::By::Prefix) << "-";
    QTest::addRow("bullet") << "Normal"
                            << "\u2022 item" << int(ListReason::By::Prefix) << "\u2022";
    QTest::addRow("star") << "Normal"
                          << "*x" << int(ListReason::By::Prefix) << "*";
    QTest::addRow("3.") << "Normal"
                        << "3. third" << int(ListReason::By::Prefix) << "3.";
    QTest::addRow("10. is none") << "Normal"
                                 << "10. tenth" << int(ListReason::By::None) << "";
    QTest::addRow("4. is none") << "Normal"
                                << "4. fourth" << int(ListReason::By::None) << "";
    QTest::addRow("empty") << ""
                           << "" << int(ListReason::By::None) << "";
}

void TestEvidence::list_item_reasons()
{
    QFETCH(QString, style);
    QFETCH(QString, text);
    QFETCH(int, by);
    QFETCH(QString, what);
    const ListReason reason = list_item_reason(style, text);
    QCOMPARE(int(reason.by), by);
    QCOMPARE(reason.what, what);
}

void TestEvidence::lost_marks_data()
{
    QTest::addColumn<QString>("marks");
    QTest::addColumn<bool>("lost");
    QTest::addRow("full") << "15/15" << false;
    QTest::addRow("none") << "0/15" << true;
    QTest::addRow("part") << "39/40" << true;
    QTest::addRow("deduction") << "-40" << true;
    QTest::addRow("N/A") << "N/A" << false;
    QTest::addRow("pdf grade") << "75" << false;
    QTest::addRow("error") << "0" << false;
}

void TestEvidence::lost_marks()
{
    QFETCH(QString, marks);
    QFETCH(bool, lost);
    QCOMPARE(entry(QStringLiteral("X"), marks, QString()).points_lost() > 0, lost);
}

// A hostile document (100,000 runs, each in another of 1,000 typefaces with a long name) keeps a
// few groups with a few places each, and clipped names: the caps hold whatever the count.
void TestEvidence::compact_however_many_runs()
{
    QVector<QString> faces;
    for (int i = 0; i < 1000; ++i)
        faces.append(QStringLiteral("Face %1 ").arg(i) + QString(200, QLatin1Char('x')));
    EvidenceCollector c;
    const qint64 runs = 100'000;
    DocxStyles::Resolved<int> size{22, Source::Defaults, QString()};
    for (qint64 i = 0; i < runs; ++i) {
        if (i % 10'000 == 0) {
            if (i > 0)
                c.end_paragraph(QString(5000, QLatin1Char('w')), QString(), false, {});
            c.begin_paragraph();
        }
        c.add_run(false, false, {faces.at(int(i % faces.size())), Source::Own, QString()}, size);
    }
    c.end_paragraph(QStringLiteral("last"), QString(), false, {});

    const Evidence e = c.finish(lost_all(), DocxFigures());
    QCOMPARE(e.runs, runs);
    QCOMPARE(e.font_name_misses.size(), EvidenceCollector::MAX_GROUPS);
    qint64 counted = 0;
    for (const EvidenceGroup& g : e.font_name_misses) {
        counted += g.count;
        QVERIFY(g.places.size() <= EvidenceCollector::MAX_PLACES);
        QVERIFY(g.shown.size() <= EvidenceCollector::MAX_TEXT);
        for (const EvidencePlace& p : g.places)
            QVERIFY(p.opening.size() <= EvidenceCollector::MAX_TEXT);
    }
    QCOMPARE(counted, runs);
    QVERIFY(e.font_name_misses.last().others);
    const qint64 bytes = evidence_bytes(e);
    qInfo("evidence of %lld runs: about %lld bytes", runs, bytes);
    // A thousand such results stay under 16 MB.
    QVERIFY2(bytes < 16'000, qPrintable(QString::number(bytes)));
}

void TestEvidence::explanation_text()
{
    GradingResult result;
    result.grade = 40;
    result.feedback = QStringLiteral("Grading Complete. See breakdown for details.");
    result.breakdown = {
        entry(QStringLiteral("Font Name"), QStringLiteral("15/15"), QStringLiteral("Correct")),
        entry(QStringLiteral("Length"), QStringLiteral("19/20"), QStringLiteral("Lost 1 pts: Too short.")),
        entry(QStringLiteral("Content"), QStringLiteral("40/40"), QStringLiteral("Rubric match: 100%"))};
    result.evidence.kind = Evidence::Kind::Docx;
    result.evidence.words = 499;
    result.evidence.keywords_found = QStringList{QStringLiteral("art")};
    result.evidence.keywords_found_count = 1;
    // A criterion that earned its points shows nothing more, except Content's keywords.
    result.evidence.font_name_misses = {group(TNR, Source::ParagraphStyle, QStringLiteral("Normal"), 1)};
    QCOMPARE(evidence_text(result), QStringLiteral("Grade: 40/100\n"
                                                   "Grading Complete. See breakdown for details.\n"
                                                   "\n"
                                                   "Font Name: 15/15. Correct\n"
                                                   "Length: 19/20. Lost 1 pts: Too short.\n"
                                                   "  - Your essay has 499 words; the assignment asks for at least "
                                                   "500.\n"
                                                   "Content: 40/40. Rubric match: 100%\n"
                                                   "  - Keywords found in your essay (1 of 1): 'art'.\n"));
}

// Under a lost entry each group's sentence comes with a dash, its places under it.
void TestEvidence::explanation_text_with_places()
{
    GradingResult result;
    result.grade = 85;
    result.feedback = QStringLiteral("Grading Complete. See breakdown for details.");
    result.breakdown = {entry(QStringLiteral("Font Size"), QStringLiteral("0/15"), QStringLiteral("Lost 15 pts: x"))};
    result.evidence.kind = Evidence::Kind::Docx;
    result.evidence.runs = 5;
    result.evidence.paragraphs = 10;
    EvidenceGroup eleven = group("11 pt", Source::Own, "", 2);
    eleven.places = {{4, QStringLiteral("Results were")}, {9, QString()}};
    result.evidence.font_size_misses = {eleven};
    QCOMPARE(evidence_text(result), QStringLiteral("Grade: 85/100\n"
                                                   "Grading Complete. See breakdown for details.\n"
                                                   "\n"
                                                   "Font Size: 0/15. Lost 15 pts: x\n"
                                                   "  - 12 pt is set directly on 3 of 5 parts of your text; the "
                                                   "assignment asks for more than 85%.\n"
                                                   "  - Your text is in 11 pt; the assignment asks for 12 pt (2 of "
                                                   "10 paragraphs).\n"
                                                   "    First in paragraph 4 \"Results were\", paragraph 9.\n"));
}

void TestEvidence::pdf_and_failure_text()
{
    GradingResult pdf;
    pdf.grade = 55;
    pdf.feedback = QStringLiteral("PDF processed. Strict formatting checks skipped.");
    pdf.breakdown = {
        entry(QStringLiteral("Format"), QStringLiteral("N/A"), QStringLiteral("PDF used (Formatting skipped)")),
        entry(QStringLiteral("Content"), QStringLiteral("55"), QStringLiteral("Based on length"))};
    pdf.evidence = EvidenceCollector::pdf({200, 300, 55});
    QVERIFY(evidence_text(pdf).endsWith(QStringLiteral("\n3 pages, 555 words; words per page: 200, 300, 55.\n")));

    QVector<int> long_pdf(EvidenceCollector::MAX_PAGES + 10, 1);
    const Evidence many = EvidenceCollector::pdf(long_pdf);
    QCOMPARE(many.pages, EvidenceCollector::MAX_PAGES + 10);
    QCOMPARE(many.words_per_page.size(), EvidenceCollector::MAX_PAGES);
    QCOMPARE(many.words, EvidenceCollector::MAX_PAGES + 10);

    GradingResult failed;
    failed.feedback = QStringLiteral("Error: Not a zip archive");
    failed.breakdown = {entry(QStringLiteral("Error"), QStringLiteral("0"), QStringLiteral("Not a zip archive"))};
    failed.evidence = EvidenceCollector::failure(QStringLiteral("Not a zip archive"));
    take_outcome_from_shape(failed);
    QCOMPARE(evidence_text(failed), QStringLiteral("Grade: Not marked\nError: Not a zip archive\n\n"
                                                   "Error: Not marked. Not a zip archive\n\n"
                                                   "The file could not be marked: Not a zip archive\n"));
}

// Existing code builds results without evidence: the member costs nothing and says "none".
void TestEvidence::default_result_carries_none()
{
    const GradingResult result;
    QCOMPARE(result.evidence.kind, Evidence::Kind::None);
    QVERIFY(result.evidence.font_name_misses.isEmpty());
    QCOMPARE(evidence_lines(QStringLiteral("Font Name"), result.evidence), QStringList());
}

QTEST_GUILESS_MAIN(TestEvidence)
#include "test_evidence.moc"
