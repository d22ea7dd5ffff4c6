// Marking by a scheme other than the program's own: small documents marked under schemes that
// change the accepted values, the thresholds, the points and the judge, with the marks, the
// evidence and the student's sentences worked out by hand for each.
#include "docx_builder.h"

#include "grading/assignment_grader.h"
#include "grading/docx_reader.h"
#include "grading/evidence.h"
#include "grading/marking_scheme.h"
#include "grading/scheme_rules.h"
#include "grading/student_feedback.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <initializer_list>

namespace {

using B = DocxBuilder;
using Judge = MarkingScheme::Judge;

const QString TNR = QStringLiteral("Times New Roman");
const QString ARIAL = QStringLiteral("Arial");
const QString FEEDBACK = QStringLiteral("Grading Complete. See breakdown for details.");
const QString RELS = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");

// A scheme other than the default by its name, changed by `change`.
MarkingScheme scheme(const std::function<void(MarkingScheme&)>& change = {})
{
    MarkingScheme s;
    s.name = QStringLiteral("Test scheme");
    if (change)
        change(s);
    return s;
}

// A paragraph of one run of `text` in `font` at `half_points`, `line` 240ths apart (0: set nothing).
QString para(const QString& text, const QString& font = TNR, int half_points = 24, int line = 360,
             const QString& style = QString())
{
    return B::paragraph(B::run(text, font, half_points), style, line);
}

// 20 paragraphs of 25 words: 500 words in 20 runs.
QString essay(const QString& font = TNR, int half_points = 24, int line = 360)
{
    return para(B::words(25), font, half_points, line).repeated(20);
}

// A run of `text` with the character style `style` and nothing else of its own.
QString styled_run(const QString& text, const QString& style)
{
    return QStringLiteral("<w:r><w:rPr><w:rStyle w:val=\"") + style +
           QStringLiteral("\"/></w:rPr><w:t xml:space=\"preserve\">") + text + QStringLiteral("</w:t></w:r>");
}

const QString STANDARD_STYLES = B::paragraph_style(QStringLiteral("Normal"), QStringLiteral("Normal"), true) +
                                B::paragraph_style(QStringLiteral("ListBullet"), QStringLiteral("List Bullet"));

// The default paragraph style "Normal" with its own run and paragraph settings.
QString normal(const QString& inside)
{
    return QStringLiteral("<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
                          "w:val=\"Normal\"/>") +
           inside + QStringLiteral("</w:style>");
}

QString fonts(const QString& ascii)
{
    return QStringLiteral("<w:rFonts w:ascii=\"") + ascii + QStringLiteral("\" w:hAnsi=\"") + ascii +
           QStringLiteral("\"/>");
}

const QString SIZE_12 = QStringLiteral("<w:sz w:val=\"24\"/>");
const QString SPACING_15 = QStringLiteral("<w:pPr><w:spacing w:line=\"360\" w:lineRule=\"auto\"/></w:pPr>");
const QString SPACING_EXACT_18 = QStringLiteral("<w:pPr><w:spacing w:line=\"360\" w:lineRule=\"exact\"/></w:pPr>");

// Normal shows Times New Roman only; its text sets 12 pt and 1.5 lines itself.
const QString NORMAL_TNR = normal(QStringLiteral("<w:rPr>") + fonts(TNR) + QStringLiteral("</w:rPr>"));
// Normal shows Times New Roman 12 pt at 1.5 lines; its text sets nothing.
const QString NORMAL_ALL =
    normal(SPACING_15 + QStringLiteral("<w:rPr>") + fonts(TNR) + SIZE_12 + QStringLiteral("</w:rPr>"));
const QString NORMAL_ARIAL =
    normal(SPACING_15 + QStringLiteral("<w:rPr>") + fonts(ARIAL) + SIZE_12 + QStringLiteral("</w:rPr>"));
const QString NORMAL_EXACT =
    normal(SPACING_EXACT_18 + QStringLiteral("<w:rPr>") + fonts(TNR) + SIZE_12 + QStringLiteral("</w:rPr>"));
const QString NORMAL_11 = normal(QStringLiteral("<w:rPr><w:sz w:val=\"22\"/></w:rPr>"));
const QString EMPHASIS_ARIAL =
    QStringLiteral("<w:style w:type=\"character\" w:styleId=\"Emph\"><w:name w:val=\"Emphasis\"/><w:rPr>") +
    fonts(ARIAL) + QStringLiteral("</w:rPr></w:style>");
const QString DEFAULTS_ALL = QStringLiteral("<w:docDefaults><w:rPrDefault><w:rPr>") + fonts(TNR) + SIZE_12 +
                             QStringLiteral("</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:line=\"360\" "
                                            "w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>") +
                             B::paragraph_style(QStringLiteral("Normal"), QStringLiteral("Normal"), true);

// A theme whose body font is Calibri.
const QByteArray CALIBRI_THEME =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a:theme "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Office\"><a:themeElements>"
    "<a:fontScheme name=\"Office\"><a:majorFont><a:latin typeface=\"Calibri Light\"/></a:majorFont>"
    "<a:minorFont><a:latin typeface=\"Calibri\"/></a:minorFont></a:fontScheme></a:themeElements></a:theme>";

QByteArray docx(const QString& body, const QString& styles = STANDARD_STYLES, const QByteArray& theme = QByteArray())
{
    DocxBuilder builder;
    builder.set_document(B::document(body)).set_styles(B::styles(styles));
    if (!theme.isEmpty()) {
        builder.add(QStringLiteral("word/theme/theme1.xml"), theme);
        builder.add(QStringLiteral("word/_rels/document.xml.rels"),
                    B::relationships({{RELS + QStringLiteral("styles"), QStringLiteral("styles.xml")},
                                      {RELS + QStringLiteral("theme"), QStringLiteral("theme/theme1.xml")}}));
    }
    return builder.bytes();
}

GradingResult mark(const QByteArray& bytes, const MarkingScheme& scheme, bool evidence = true)
{
    DocxReader reader = DocxReader::from_bytes(bytes);
    return mark_docx(reader, scheme, evidence);
}

QStringList entries(const GradingResult& result)
{
    QStringList list;
    for (const BreakdownEntry& e : result.breakdown)
        list.append(e.category + QLatin1Char('|') + e.marks() + QLatin1Char('|') + e.comment);
    return list;
}

QStringList texts(std::initializer_list<const char*> lines)
{
    QStringList list;
    for (const char* line : lines)
        list.append(QString::fromUtf8(line));
    return list;
}

// The entries of a result that loses nothing on a criterion, for schemes keeping the default points.
const QString FONT_OK = QStringLiteral("Font Name|15/15|Correct (Times New Roman)");
const QString SIZE_OK = QStringLiteral("Font Size|15/15|Correct (12pt)");
const QString SPACING_OK = QStringLiteral("Spacing|10/10|Correct (1.5 lines)");
const QString FONT_LOST_0 = QStringLiteral("Font Name|0/15|Lost 15 pts: Inconsistent font usage (0% match).");
const QString SIZE_LOST = QStringLiteral("Font Size|0/15|Lost 15 pts: Incorrect size detected.");
const QString SPACING_LOST = QStringLiteral("Spacing|0/10|Lost 10 pts: Spacing is not 1.5 consistently.");
const QString LENGTH_500 = QStringLiteral("Length|20/20|Met requirement (500 words)");
const QString CONTENT_32 = QStringLiteral("Content|32/40|Rubric match: 80%");
const QString PENALTY_DEDUCTION = QStringLiteral("Deduction: Used bullet points instead of paragraphs.");
const QString IMPERFECTIONS = QStringLiteral(" due to minor formatting imperfections.");

QString cap_entry(int diff, int cap = 80)
{
    return QStringLiteral("Cap Rule|-") + QString::number(diff) + QStringLiteral("|Score capped at ") +
           QString::number(cap) + IMPERFECTIONS;
}

QString length_entry(int points, int of, const QString& comment)
{
    return QStringLiteral("Length|") + QString::number(points) + QLatin1Char('/') + QString::number(of) +
           QLatin1Char('|') + comment;
}

// One paragraph of `words` words, set as the default asks.
QByteArray one_paragraph(int words)
{
    return docx(para(B::words(words)));
}

const QString PLACE_1 = QStringLiteral("  First in paragraph 1 \"word word word word word word\".");

}  // namespace

class TestMarkingSchemeRules : public QObject
{
    Q_OBJECT

private slots:
    void marks_data();
    void marks();
    void evidence_lines_name_the_scheme_data();
    void evidence_lines_name_the_scheme();
    void student_feedback_names_the_scheme_data();
    void student_feedback_names_the_scheme();
    void pdf_rule_data();
    void pdf_rule();
    void evidence_keeps_the_scheme();
};

void TestMarkingSchemeRules::marks_data()
{
    QTest::addColumn<QByteArray>("docx");
    QTest::addColumn<MarkingScheme>("scheme");
    QTest::addColumn<int>("grade");
    QTest::addColumn<QStringList>("breakdown");

    // Accepted values. A perfect essay is 15 + 15 + 10 + 20 + 32 (80% of 40 without keywords) = 92.
    const MarkingScheme arial = scheme([](MarkingScheme& s) { s.typeface.accepted = QStringList{ARIAL}; });
    QTest::addRow("Arial accepted: Arial text")
        << docx(essay(ARIAL)) << arial << 92
        << QStringList{QStringLiteral("Font Name|15/15|Correct (Arial)"), SIZE_OK, SPACING_OK, LENGTH_500, CONTENT_32};
    // 0 + 15 + 10 + 20 + 32 = 77, under the cap.
    QTest::addRow("Arial accepted: Times New Roman text")
        << docx(essay()) << arial << 77 << QStringList{FONT_LOST_0, SIZE_OK, SPACING_OK, LENGTH_500, CONTENT_32};
    // Every run holds one of the two: 100%.
    QTest::addRow("Arial or Calibri: half of each")
        << docx(para(B::words(25), ARIAL).repeated(10) + para(B::words(25), QStringLiteral("Calibri")).repeated(10))
        << scheme([](MarkingScheme& s) {
               s.typeface.accepted = QStringList{ARIAL, QStringLiteral("Calibri")};
           })
        << 92
        << QStringList{QStringLiteral("Font Name|15/15|Correct (Arial or Calibri)"), SIZE_OK, SPACING_OK, LENGTH_500,
                       CONTENT_32};
    const QByteArray eleven_and_twelve =
        docx(para(B::words(25), TNR, 22).repeated(10) + para(B::words(25), TNR, 24).repeated(10));
    QTest::addRow("11 or 12 pt: half of each") << eleven_and_twelve << scheme([](MarkingScheme& s) {
        s.size.accepted_pt = {11.0, 12.0};
    }) << 92
                                               << QStringList{FONT_OK,
                                                              QStringLiteral("Font Size|15/15|Correct (11pt or 12pt)"),
                                                              SPACING_OK, LENGTH_500, CONTENT_32};
    // 50% in 12 pt is not above 85%: 15 + 0 + 10 + 20 + 32 = 77.
    QTest::addRow("the default: 11 and 12 pt half of each")
        << eleven_and_twelve << default_scheme() << 77
        << QStringList{FONT_OK, SIZE_LOST, SPACING_OK, LENGTH_500, CONTENT_32};
    const MarkingScheme eleven_half = scheme([](MarkingScheme& s) { s.size.accepted_pt = {11.5}; });
    QTest::addRow("11.5 pt: 23 half points")
        << docx(essay(TNR, 23)) << eleven_half << 92
        << QStringList{FONT_OK, QStringLiteral("Font Size|15/15|Correct (11.5pt)"), SPACING_OK, LENGTH_500, CONTENT_32};
    QTest::addRow("11.5 pt: 12 pt text") << docx(essay()) << eleven_half << 77
                                         << QStringList{
                                                FONT_OK,
                                                QStringLiteral("Font Size|0/15|Lost 15 pts: Incorrect size detected."),
                                                SPACING_OK, LENGTH_500, CONTENT_32};
    const MarkingScheme double_spaced = scheme([](MarkingScheme& s) { s.spacing.accepted = {2.0}; });
    QTest::addRow("double spacing: double-spaced text")
        << docx(essay(TNR, 24, 480)) << double_spaced << 92
        << QStringList{FONT_OK, SIZE_OK, QStringLiteral("Spacing|10/10|Correct (2 lines)"), LENGTH_500, CONTENT_32};
    // 15 + 15 + 0 + 20 + 32 = 82, above 80 without 90% spaced right: capped, 2 off.
    QTest::addRow("double spacing: 1.5 lines")
        << docx(essay()) << double_spaced << 80
        << QStringList{
               FONT_OK,    SIZE_OK,    QStringLiteral("Spacing|0/10|Lost 10 pts: Spacing is not 2 consistently."),
               LENGTH_500, CONTENT_32, cap_entry(2)};
    QTest::addRow("single spacing") << docx(essay(TNR, 24, 240)) << scheme([](MarkingScheme& s) {
        s.spacing.accepted = {1.0};
    }) << 92 << QStringList{FONT_OK, SIZE_OK, QStringLiteral("Spacing|10/10|Correct (1 line)"), LENGTH_500, CONTENT_32};

    // Length with a limit of 1000 words, 5 points off each started 10% (100 words) over it.
    const MarkingScheme limited = scheme([](MarkingScheme& s) {
        s.length.max_words = 1000;
        s.length.over_penalty_per_10_percent = 5;
    });
    QTest::addRow("1000 words: at the limit")
        << one_paragraph(1000) << limited << 92
        << QStringList{FONT_OK, SIZE_OK, SPACING_OK,
                       length_entry(20, 20, QStringLiteral("Met requirement (1000 words)")), CONTENT_32};
    // ceil(90 × 10 / 1000) = 1 step: 15 + 15 + 10 + 15 + 32 = 87.
    QTest::addRow("1090 words: 9%% over")
        << one_paragraph(1090) << limited << 87
        << QStringList{FONT_OK, SIZE_OK, SPACING_OK,
                       length_entry(15, 20, QStringLiteral("Lost 5 pts: Too long (1090 words, limit 1000).")),
                       CONTENT_32};
    // ceil(100 × 10 / 1000) = 1 step: exactly 10% over is one started tenth.
    QTest::addRow("1100 words: 10%% over")
        << one_paragraph(1100) << limited << 87
        << QStringList{FONT_OK, SIZE_OK, SPACING_OK,
                       length_entry(15, 20, QStringLiteral("Lost 5 pts: Too long (1100 words, limit 1000).")),
                       CONTENT_32};
    // ceil(101 × 10 / 1000) = 2 steps: 15 + 15 + 10 + 10 + 32 = 82, formatting perfect: no cap.
    QTest::addRow("1101 words: 10.1%% over")
        << one_paragraph(1101) << limited << 82
        << QStringList{FONT_OK, SIZE_OK, SPACING_OK,
                       length_entry(10, 20, QStringLiteral("Lost 10 pts: Too long (1101 words, limit 1000).")),
                       CONTENT_32};
    // ceil(4000 × 10 / 1000) = 40 steps, 200 points, of which 20 can be lost: 72.
    QTest::addRow("5000 words: down to nothing")
        << one_paragraph(5000) << limited << 72
        << QStringList{FONT_OK, SIZE_OK, SPACING_OK,
                       length_entry(0, 20, QStringLiteral("Lost 20 pts: Too long (5000 words, limit 1000).")),
                       CONTENT_32};
    // int(20 × 400 / 500) = 16: 88.
    QTest::addRow("400 words under a limit: too short")
        << one_paragraph(400) << limited << 88
        << QStringList{FONT_OK, SIZE_OK, SPACING_OK,
                       length_entry(16, 20, QStringLiteral("Lost 4 pts: Too short (400 words).")), CONTENT_32};
    QTest::addRow("a limit without a penalty costs nothing")
        << one_paragraph(1200) << scheme([](MarkingScheme& s) { s.length.max_words = 1000; }) << 92
        << QStringList{FONT_OK, SIZE_OK, SPACING_OK,
                       length_entry(20, 20, QStringLiteral("Met requirement (1200 words)")), CONTENT_32};
    // int(20 × 500 / 1000) = 10: 82.
    QTest::addRow("at least 1000 words: 500")
        << docx(essay()) << scheme([](MarkingScheme& s) { s.length.min_words = 1000; }) << 82
        << QStringList{FONT_OK, SIZE_OK, SPACING_OK,
                       length_entry(10, 20, QStringLiteral("Lost 10 pts: Too short (500 words).")), CONTENT_32};

    // Lists: 7 paragraphs of 50 words and 3 "List Bullet" ones, 30% of them.
    const QString prose = para(B::words(50));
    const QString item = para(B::words(50), TNR, 24, 360, QStringLiteral("ListBullet"));
    // With the keyword "word": 15 + 15 + 10 + 20 + 40 = 100, no deduction and no entry for it.
    QTest::addRow("lists off") << docx(prose.repeated(7) + item.repeated(3)) << scheme([](MarkingScheme& s) {
        s.lists.reset();
        s.content.keywords = QStringList{QStringLiteral("word")};
    }) << 100
                               << QStringList{FONT_OK, SIZE_OK, SPACING_OK, LENGTH_500,
                                              QStringLiteral("Content|40/40|Rubric match: 100%")};
    const MarkingScheme lists_10 = scheme([](MarkingScheme& s) { s.lists = MarkingScheme::Lists{0.1, 25}; });
    QTest::addRow("lists above 10%%: exactly 10%%")
        << docx(prose.repeated(9) + item) << lists_10 << 92
        << QStringList{FONT_OK, SIZE_OK, SPACING_OK, LENGTH_500, CONTENT_32};
    // 92 - 25 = 67.
    QTest::addRow("lists above 10%%: 20%%")
        << docx(prose.repeated(8) + item.repeated(2)) << lists_10 << 67
        << QStringList{FONT_OK,    SIZE_OK,    SPACING_OK,
                       LENGTH_500, CONTENT_32, QStringLiteral("Format Penalty|-25|") + PENALTY_DEDUCTION};

    // The cap: 22 of 25 paragraphs in Times New Roman (88%) pass the typeface but are not perfect.
    const QString word25 = B::words(25);
    const QByteArray mostly_tnr = docx(para(word25).repeated(22) + para(word25, ARIAL).repeated(3));
    const QString length_625 = length_entry(20, 20, QStringLiteral("Met requirement (625 words)"));
    QTest::addRow("cap off") << mostly_tnr << scheme([](MarkingScheme& s) { s.cap.reset(); }) << 92
                             << QStringList{FONT_OK, SIZE_OK, SPACING_OK, length_625, CONTENT_32};
    const MarkingScheme cap_85 = scheme([](MarkingScheme& s) { s.cap = MarkingScheme::Cap{0.95, 85}; });
    QTest::addRow("cap 85 below 95%%") << mostly_tnr << cap_85 << 85
                                       << QStringList{FONT_OK,    SIZE_OK,    SPACING_OK,
                                                      length_625, CONTENT_32, cap_entry(7, 85)};
    // 19 of 20 is 95%, not above it.
    QTest::addRow("cap 85: exactly 95%%")
        << docx(para(word25).repeated(19) + para(word25, ARIAL)) << cap_85 << 85
        << QStringList{FONT_OK, SIZE_OK, SPACING_OK, LENGTH_500, CONTENT_32, cap_entry(7, 85)};
    // 60% passes above 50%; 92 is capped at 80, 60% being at most 90%.
    QTest::addRow("pass share 0.5") << docx(para(word25).repeated(12) + para(word25, ARIAL).repeated(8))
                                    << scheme([](MarkingScheme& s) { s.pass_share = 0.5; }) << 80
                                    << QStringList{FONT_OK, SIZE_OK, SPACING_OK, LENGTH_500, CONTENT_32, cap_entry(12)};

    // Points moved: typeface 25, size 10, spacing 5, length 20, content 40.
    const MarkingScheme moved = scheme([](MarkingScheme& s) {
        s.typeface.points = 25;
        s.size.points = 10;
        s.spacing.points = 5;
    });
    // 0 + 10 + 5 + 20 + 32 = 67.
    QTest::addRow("25/10/5/20/40: Arial text")
        << docx(essay(ARIAL)) << moved << 67
        << QStringList{QStringLiteral("Font Name|0/25|Lost 25 pts: Inconsistent font usage (0% match)."),
                       QStringLiteral("Font Size|10/10|Correct (12pt)"),
                       QStringLiteral("Spacing|5/5|Correct (1.5 lines)"), LENGTH_500, CONTENT_32};
    // 25 + 10 + 0 + 20 + 32 = 87, capped at 80.
    QTest::addRow("25/10/5/20/40: double-spaced text")
        << docx(essay(TNR, 24, 480)) << moved << 80
        << QStringList{QStringLiteral("Font Name|25/25|Correct (Times New Roman)"),
                       QStringLiteral("Font Size|10/10|Correct (12pt)"),
                       QStringLiteral("Spacing|0/5|Lost 5 pts: Spacing is not 1.5 consistently."),
                       LENGTH_500,
                       CONTENT_32,
                       cap_entry(7)};
    // int(30 × 260 / 500) = int(15.6) = 15; int(20 × 0.8) = 16: 20 + 20 + 10 + 15 + 16 = 81.
    QTest::addRow("20/20/10/30/20: 260 words")
        << docx(para(B::words(26)).repeated(10)) << scheme([](MarkingScheme& s) {
               s.typeface.points = 20;
               s.size.points = 20;
               s.length.points = 30;
               s.content.points = 20;
           })
        << 81
        << QStringList{QStringLiteral("Font Name|20/20|Correct (Times New Roman)"),
                       QStringLiteral("Font Size|20/20|Correct (12pt)"), SPACING_OK,
                       length_entry(15, 30, QStringLiteral("Lost 15 pts: Too short (260 words).")),
                       QStringLiteral("Content|16/20|Rubric match: 80%")};
    // 40 × 0.5 = 20: 15 + 15 + 10 + 20 + 20 = 80, not above the cap.
    QTest::addRow("half the content without keywords")
        << docx(essay()) << scheme([](MarkingScheme& s) { s.content.no_keywords_share = 0.5; }) << 80
        << QStringList{FONT_OK, SIZE_OK, SPACING_OK, LENGTH_500, QStringLiteral("Content|20/40|Rubric match: 50%")};

    // The judge. Own counts what the text sets itself; Seen what a reader sees.
    const MarkingScheme seen = scheme([](MarkingScheme& s) { s.judge = Judge::Seen; });
    const QByteArray tnr_from_normal = docx(essay(QString()), NORMAL_TNR);
    QTest::addRow("own: Times New Roman only from Normal")
        << tnr_from_normal << default_scheme() << 77
        << QStringList{FONT_LOST_0, SIZE_OK, SPACING_OK, LENGTH_500, CONTENT_32};
    QTest::addRow("seen: Times New Roman only from Normal")
        << tnr_from_normal << seen << 92 << QStringList{FONT_OK, SIZE_OK, SPACING_OK, LENGTH_500, CONTENT_32};
    const QByteArray all_from_normal = docx(essay(QString(), 0, 0), NORMAL_ALL);
    // 0 + 0 + 0 + 20 + 32 = 52.
    QTest::addRow("own: everything from Normal")
        << all_from_normal << scheme() << 52
        << QStringList{FONT_LOST_0, SIZE_LOST, SPACING_LOST, LENGTH_500, CONTENT_32};
    QTest::addRow("seen: everything from Normal")
        << all_from_normal << seen << 92 << QStringList{FONT_OK, SIZE_OK, SPACING_OK, LENGTH_500, CONTENT_32};
    QTest::addRow("seen: everything from the document defaults")
        << docx(essay(QString(), 0, 0), DEFAULTS_ALL) << seen << 92
        << QStringList{FONT_OK, SIZE_OK, SPACING_OK, LENGTH_500, CONTENT_32};
    QTest::addRow("seen: Arial accepted, from Normal")
        << docx(essay(QString(), 0, 0), NORMAL_ARIAL) << scheme([](MarkingScheme& s) {
               s.judge = Judge::Seen;
               s.typeface.accepted = QStringList{ARIAL};
           })
        << 92
        << QStringList{QStringLiteral("Font Name|15/15|Correct (Arial)"), SIZE_OK, SPACING_OK, LENGTH_500, CONTENT_32};
    // The character style's Arial shows over Normal's Times New Roman: 0 + 15 + 10 + 20 + 32 = 77.
    QTest::addRow("seen: a character style's Arial over Normal")
        << docx(B::paragraph(styled_run(B::words(25), QStringLiteral("Emph"))).repeated(20),
                NORMAL_ALL + EMPHASIS_ARIAL)
        << seen << 77 << QStringList{FONT_LOST_0, SIZE_OK, SPACING_OK, LENGTH_500, CONTENT_32};
    QTest::addRow("seen: the text's own 11 pt over Normal's 12 pt")
        << docx(essay(QString(), 22, 0), NORMAL_ALL) << seen << 77
        << QStringList{FONT_OK, SIZE_LOST, SPACING_OK, LENGTH_500, CONTENT_32};
    // 15 + 15 + 0 + 20 + 32 = 82, capped at 80.
    QTest::addRow("seen: Normal's exact spacing")
        << docx(essay(QString(), 0, 0), NORMAL_EXACT) << seen << 80
        << QStringList{FONT_OK, SIZE_OK, SPACING_LOST, LENGTH_500, CONTENT_32, cap_entry(2)};
    // w:ascii says Times New Roman but the run's own theme font, Calibri, is what shows.
    const QString themed = QStringLiteral("<w:p><w:pPr><w:spacing w:line=\"360\" w:lineRule=\"auto\"/></w:pPr><w:r>"
                                          "<w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:asciiTheme=\"minorHAnsi\"/>"
                                          "<w:sz w:val=\"24\"/></w:rPr><w:t>") +
                           B::words(25) + QStringLiteral("</w:t></w:r></w:p>");
    const QByteArray theme_over_own = docx(themed.repeated(20), STANDARD_STYLES, CALIBRI_THEME);
    QTest::addRow("own: Times New Roman under a theme font")
        << theme_over_own << scheme() << 92 << QStringList{FONT_OK, SIZE_OK, SPACING_OK, LENGTH_500, CONTENT_32};
    QTest::addRow("seen: a theme font over Times New Roman")
        << theme_over_own << seen << 77 << QStringList{FONT_LOST_0, SIZE_OK, SPACING_OK, LENGTH_500, CONTENT_32};
}

void TestMarkingSchemeRules::marks()
{
    QFETCH(QByteArray, docx);
    QFETCH(MarkingScheme, scheme);
    QFETCH(int, grade);
    QFETCH(QStringList, breakdown);
    QVERIFY(!docx.isEmpty());
    const GradingResult result = mark(docx, scheme);
    QCOMPARE(entries(result), breakdown);
    QCOMPARE(result.grade, grade);
    QCOMPARE(result.feedback, FEEDBACK);
    // Without evidence, and so for Own without the styles, the same marks.
    const GradingResult without = mark(docx, scheme, false);
    QCOMPARE(entries(without), breakdown);
    QCOMPARE(without.grade, grade);
}

void TestMarkingSchemeRules::evidence_lines_name_the_scheme_data()
{
    QTest::addColumn<QByteArray>("docx");
    QTest::addColumn<MarkingScheme>("scheme");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QStringList>("lines");

    const QByteArray tnr = one_paragraph(500);
    QTest::addRow("typefaces and pass share")
        << tnr << scheme([](MarkingScheme& s) {
               s.typeface.accepted = QStringList{ARIAL, QStringLiteral("Calibri")};
               s.pass_share = 0.5;
           })
        << "Font Name"
        << QStringList{QStringLiteral("Arial or Calibri is set directly on 0 of 1 part of your text; the assignment "
                                      "asks for more than 50%."),
                       QStringLiteral("Your text is in Times New Roman; the assignment asks for Arial or Calibri (1 of "
                                      "1 paragraph)."),
                       PLACE_1};
    QTest::addRow("sizes") << docx(para(B::words(500), TNR, 20)) << scheme([](MarkingScheme& s) {
        s.size.accepted_pt = {11.0, 12.0};
    }) << "Font Size"
                           << QStringList{QStringLiteral("11 pt or 12 pt is set directly on 0 of 1 part of your text; "
                                                         "the assignment asks for more than 85%."),
                                          QStringLiteral("Your text is in 10 pt; the assignment asks for 11 pt or 12 "
                                                         "pt (1 of 1 paragraph)."),
                                          PLACE_1};
    const MarkingScheme double_spaced = scheme([](MarkingScheme& s) { s.spacing.accepted = {2.0}; });
    QTest::addRow("spacing") << tnr << double_spaced << "Spacing"
                             << QStringList{QStringLiteral("2 line spacing is set directly on 0 of 1 paragraph; the "
                                                           "assignment asks for more than 85%."),
                                            QStringLiteral("Your paragraphs have a line spacing of 1.5 lines; the "
                                                           "assignment asks for 2 lines (1 of 1 paragraph)."),
                                            PLACE_1};
    QTest::addRow("cap on spacing")
        << tnr << double_spaced << "Cap Rule"
        << texts({"A grade above 80 needs more than 90% of the parts of your text set directly in Times New Roman and "
                  "in 12 pt, and more than 90% of your paragraphs set to 2 lines; yours: 0% at 2 lines."});
    QTest::addRow("cap values")
        << docx(para(B::words(25)).repeated(19) + para(B::words(25), ARIAL)) << scheme([](MarkingScheme& s) {
               s.cap = MarkingScheme::Cap{0.95, 85};
           })
        << "Cap Rule"
        << texts({"A grade above 85 needs more than 95% of the parts of your text set directly in Times New Roman and "
                  "in 12 pt, and more than 95% of your paragraphs set to 1.5 lines; yours: 95% in Times New Roman."});
    QTest::addRow("too long") << one_paragraph(1101) << scheme([](MarkingScheme& s) {
        s.length.max_words = 1000;
        s.length.over_penalty_per_10_percent = 5;
    }) << "Length" << texts({"Your essay has 1101 words; the assignment asks for at most 1000."});
    QTest::addRow("too short") << tnr << scheme([](MarkingScheme& s) { s.length.min_words = 1000; }) << "Length"
                               << texts({"Your essay has 500 words; the assignment asks for at least 1000."});
    QTest::addRow("content without keywords")
        << tnr << scheme([](MarkingScheme& s) { s.content.no_keywords_share = 0.5; }) << "Content"
        << texts({"No keywords were set for this assignment, so the content mark is 50% for every essay."});
    const QString prose = para(B::words(50));
    const QString item = para(B::words(50), TNR, 24, 360, QStringLiteral("ListBullet"));
    QTest::addRow("lists")
        << docx(prose.repeated(8) + item.repeated(2)) << scheme([](MarkingScheme& s) {
               s.lists = MarkingScheme::Lists{0.1, 25};
           })
        << "Format Penalty"
        << texts({"Your text uses lists for 2 of 10 paragraphs (20%); more than 10% costs 25 marks.",
                  "Your paragraphs use the style 'List Bullet', which counts as a list because its name has \"List\" "
                  "or \"Bullet\" in it (2 of 10 paragraphs).",
                  "  First in paragraph 9 \"word word word word word word\", paragraph 10 \"word word word word word "
                  "word\"."});
    QTest::addRow("own: a right size through a style")
        << docx(para(B::words(500), TNR, 0), NORMAL_11) << scheme([](MarkingScheme& s) { s.size.accepted_pt = {11.0}; })
        << "Font Size"
        << QStringList{QStringLiteral("11 pt is set directly on 0 of 1 part of your text; the assignment asks for "
                                      "more than 85%."),
                       QStringLiteral("Your text shows 11 pt from the style 'Normal', but the assignment counts only "
                                      "text set in 11 pt directly (1 of 1 paragraph)."),
                       PLACE_1};
    const MarkingScheme seen = scheme([](MarkingScheme& s) { s.judge = Judge::Seen; });
    QTest::addRow("seen: typeface") << docx(para(B::words(500), QString(), 0, 0), NORMAL_ARIAL) << seen << "Font Name"
                                    << QStringList{QStringLiteral("Times New Roman shows on 0 of 1 part of your text; "
                                                                  "the assignment asks for more than 85%."),
                                                   QStringLiteral("Your text is in Arial from the style 'Normal'; the "
                                                                  "assignment asks for Times New Roman (1 of 1 "
                                                                  "paragraph)."),
                                                   PLACE_1};
    const QByteArray exact = docx(para(B::words(500), QString(), 0, 0), NORMAL_EXACT);
    QTest::addRow("seen: spacing")
        << exact << seen << "Spacing"
        << QStringList{QStringLiteral("1.5 line spacing shows on 0 of 1 paragraph; the assignment asks for more than "
                                      "85%."),
                       QStringLiteral("Your paragraphs have a line spacing of exact 18 pt from the style 'Normal'; the "
                                      "assignment asks for 1.5 lines (1 of 1 paragraph)."),
                       PLACE_1};
    QTest::addRow("seen: cap")
        << exact << seen << "Cap Rule"
        << texts({"A grade above 80 needs more than 90% of the parts of your text set in Times New Roman and in 12 pt, "
                  "and more than 90% of your paragraphs set to 1.5 lines; yours: 0% at 1.5 lines."});
}

void TestMarkingSchemeRules::evidence_lines_name_the_scheme()
{
    QFETCH(QByteArray, docx);
    QFETCH(MarkingScheme, scheme);
    QFETCH(QString, category);
    QFETCH(QStringList, lines);
    const GradingResult result = mark(docx, scheme);
    // The entry explained lost marks.
    bool lost = false;
    for (const BreakdownEntry& e : result.breakdown)
        lost = lost || (e.category == category && e.points_lost() > 0);
    QVERIFY(lost);
    QCOMPARE(evidence_lines(category, result.evidence), lines);
}

void TestMarkingSchemeRules::student_feedback_names_the_scheme_data()
{
    QTest::addColumn<QByteArray>("docx");
    QTest::addColumn<MarkingScheme>("scheme");
    QTest::addColumn<bool>("evidence");
    QTest::addColumn<QStringList>("sentences");

    const QByteArray tnr = one_paragraph(500);
    const QString content = QStringLiteral("Your essay earned 32 of the 40 content marks.");
    const QString no_keywords =
        QStringLiteral("No keywords were set for this assignment, so the content mark is 80% for every essay.");
    const MarkingScheme arial = scheme([](MarkingScheme& s) { s.typeface.accepted = QStringList{ARIAL}; });
    QTest::addRow("typeface")
        << tnr << arial << true
        << QStringList{QStringLiteral("Your text is in Times New Roman; the assignment asks for Arial (1 of 1 "
                                      "paragraph)."),
                       no_keywords};
    QTest::addRow("typeface, without evidence")
        << tnr << arial << false
        << QStringList{QStringLiteral("Not enough of your text is set in Arial; the assignment asks for Arial "
                                      "throughout."),
                       content};
    QTest::addRow("sizes, without evidence")
        << docx(para(B::words(500), TNR, 20)) << scheme([](MarkingScheme& s) {
               s.size.accepted_pt = {11.0, 12.0};
           })
        << false
        << QStringList{QStringLiteral("Not enough of your text is set in 11 pt or 12 pt; the assignment asks for 11 pt "
                                      "or 12 pt throughout."),
                       content};
    const MarkingScheme double_spaced = scheme([](MarkingScheme& s) { s.spacing.accepted = {2.0}; });
    QTest::addRow("spacing and its cap")
        << tnr << double_spaced << true
        << QStringList{QStringLiteral("Your paragraphs have a line spacing of 1.5 lines; the assignment asks for 2 "
                                      "lines (1 of 1 paragraph)."),
                       no_keywords,
                       QStringLiteral("Your grade is capped at 80 because a higher grade needs more than 90% of the "
                                      "formatting right, and your document has 2 line spacing set directly on 0% of "
                                      "your paragraphs.")};
    QTest::addRow("spacing and its cap, without evidence")
        << tnr << double_spaced << false
        << QStringList{QStringLiteral("Not enough of your paragraphs are set to 2 line spacing; the assignment asks "
                                      "for 2 lines throughout."),
                       content,
                       QStringLiteral("Your grade is capped at 80 because a higher grade needs more than 90% of the "
                                      "formatting right throughout.")};
    QTest::addRow("cap values, without evidence")
        << docx(para(B::words(25)).repeated(19) + para(B::words(25), ARIAL)) << scheme([](MarkingScheme& s) {
               s.cap = MarkingScheme::Cap{0.95, 85};
           })
        << false
        << QStringList{content, QStringLiteral("Your grade is capped at 85 because a higher grade needs more than 95% "
                                               "of the formatting right throughout.")};
    const MarkingScheme limited = scheme([](MarkingScheme& s) {
        s.length.max_words = 1000;
        s.length.over_penalty_per_10_percent = 5;
    });
    QTest::addRow("too long") << one_paragraph(1101) << limited << true
                              << QStringList{QStringLiteral("Your essay has 1101 words; the assignment asks for at "
                                                            "most 1000."),
                                             no_keywords};
    QTest::addRow("too long, without evidence")
        << one_paragraph(1101) << limited << false
        << QStringList{QStringLiteral("Your essay is outside the 500 to 1000 words the assignment asks for."), content};
    QTest::addRow("too short, without evidence")
        << tnr << scheme([](MarkingScheme& s) { s.length.min_words = 1000; }) << false
        << QStringList{QStringLiteral("Your essay is shorter than the 1000 words the assignment asks for."), content};
    const QString prose = para(B::words(50));
    const QString item = para(B::words(50), TNR, 24, 360, QStringLiteral("ListBullet"));
    QTest::addRow("lists, without evidence")
        << docx(prose.repeated(8) + item.repeated(2)) << scheme([](MarkingScheme& s) {
               s.lists = MarkingScheme::Lists{0.1, 25};
           })
        << false
        << QStringList{content, QStringLiteral("Your text uses lists for more than 10% of its paragraphs; the "
                                               "assignment asks for paragraphs.")};
    QTest::addRow("content without keywords")
        << tnr << scheme([](MarkingScheme& s) { s.content.no_keywords_share = 0.5; }) << true
        << texts({"No keywords were set for this assignment, so the content mark is 50% for every essay."});
    QTest::addRow("seen: spacing and its cap")
        << docx(para(B::words(500), QString(), 0, 0), NORMAL_EXACT)
        << scheme([](MarkingScheme& s) { s.judge = Judge::Seen; }) << true
        << QStringList{QStringLiteral("Your paragraphs have a line spacing of exact 18 pt from the style 'Normal'; the "
                                      "assignment asks for 1.5 lines (1 of 1 paragraph)."),
                       no_keywords,
                       QStringLiteral("Your grade is capped at 80 because a higher grade needs more than 90% of the "
                                      "formatting right, and your document has 1.5 line spacing showing on 0% of your "
                                      "paragraphs.")};
}

void TestMarkingSchemeRules::student_feedback_names_the_scheme()
{
    QFETCH(QByteArray, docx);
    QFETCH(MarkingScheme, scheme);
    QFETCH(bool, evidence);
    QFETCH(QStringList, sentences);
    QCOMPARE(student_feedback_sentences(mark(docx, scheme, evidence)), sentences);
}

void TestMarkingSchemeRules::pdf_rule_data()
{
    QTest::addColumn<int>("words");
    QTest::addColumn<int>("words_per_point");
    QTest::addColumn<int>("cap");
    QTest::addColumn<int>("grade");
    QTest::addColumn<QString>("sentence");
    // 300 / 5 = 60, capped at 50.
    QTest::addRow("5 words a point, at most 50")
        << 300 << 5 << 50 << 50
        << "Your essay was handed in as a PDF, so only its length was marked (one mark for every 5 words, at most 50); "
           "its formatting was not checked.";
    QTest::addRow("a word a point")
        << 40 << 1 << 75 << 40
        << "Your essay was handed in as a PDF, so only its length was marked (one mark for every word, at most 75); "
           "its formatting was not checked.";
}

void TestMarkingSchemeRules::pdf_rule()
{
    QFETCH(int, words);
    QFETCH(int, words_per_point);
    QFETCH(int, cap);
    QFETCH(int, grade);
    QFETCH(QString, sentence);
    // Ten words a line, so poppler sees ordinary text.
    QStringList lines;
    for (int done = 0; done < words; done += 10)
        lines.append(B::words(std::min(10, words - done)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("S1.pdf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(build_pdf({lines.join(QLatin1Char('\n'))})) > 0);
    file.close();
    const MarkingScheme by = scheme([&](MarkingScheme& s) { s.pdf = MarkingScheme::Pdf{words_per_point, cap}; });
    const GradingResult result = AssignmentGrader(path, by).analyze();
    QCOMPARE(result.grade, grade);
    QCOMPARE(entries(result),
             (QStringList{QStringLiteral("Format|N/A|PDF used (Formatting skipped)"),
                          QStringLiteral("Content|") + QString::number(grade) + QStringLiteral("|Based on length")}));
    QCOMPARE(student_feedback_sentences(result), QStringList{sentence});
}

// A result keeps the scheme it was marked by, except the program's own rules under their own name,
// whatever the keywords: that result is what it always was.
void TestMarkingSchemeRules::evidence_keeps_the_scheme()
{
    const QByteArray bytes = one_paragraph(500);
    QVERIFY(!mark(bytes, default_scheme()).evidence.scheme);
    QVERIFY(!mark(bytes, default_scheme_with_rubric(QStringLiteral("word essay"))).evidence.scheme);
    QVERIFY(!evidence_scheme(default_scheme_with_rubric(QStringLiteral("word"))));

    const MarkingScheme renamed = scheme();
    const GradingResult named = mark(bytes, renamed);
    QVERIFY(named.evidence.scheme);
    QCOMPARE(named.evidence.marked_by(), renamed);
    const MarkingScheme seen = scheme([](MarkingScheme& s) { s.judge = Judge::Seen; });
    // Without evidence the scheme is kept too, so the sentences from the marks alone name its values.
    const GradingResult plain = mark(bytes, seen, false);
    QCOMPARE(plain.evidence.kind, Evidence::Kind::None);
    QVERIFY(plain.evidence.scheme);
    QCOMPARE(plain.evidence.marked_by(), seen);
    QCOMPARE(Evidence().marked_by(), default_scheme());
}

QTEST_GUILESS_MAIN(TestMarkingSchemeRules)
#include "test_marking_scheme_rules.moc"
