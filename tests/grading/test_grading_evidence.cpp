// Evidence as the real reader and grader produce it: small documents whose cause is known, the
// sentences a lecturer reads for them, and marks that are the same with evidence and without.
#include "docx_builder.h"
#include "essay_generator.h"

#include "grading/assignment_grader.h"
#include "grading/docx_reader.h"
#include "grading/evidence.h"
#include "grading/student_feedback.h"
#include "support/breakdown_entries.h"
#include "text/words.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <initializer_list>
#include <tuple>
#include <utility>

namespace {

using B = DocxBuilder;

const QString RELS = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
const QString TNR = QStringLiteral("Times New Roman");

QStringList texts(std::initializer_list<const char*> lines)
{
    QStringList list;
    for (const char* line : lines)
        list.append(QString::fromUtf8(line));
    return list;
}

// A theme part whose font scheme names `minor` and `major` (Latin), and for the body the East Asian
// and complex-script fonts `minor_ea` and `minor_cs`, under a prefix no word processor writes: the
// reader must go by the namespace.
QByteArray theme(const QString& minor, const QString& major, const QString& minor_ea = QString(),
                 const QString& minor_cs = QString())
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                           "<t:theme xmlns:t=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Office\">"
                           "<t:themeElements><t:clrScheme name=\"Office\"/><t:fontScheme name=\"Office\">"
                           "<t:majorFont><t:latin typeface=\"") +
            major +
            QStringLiteral("\"/><t:ea typeface=\"\"/><t:cs typeface=\"\"/><t:font script=\"Jpan\" typeface=\"MS "
                           "Gothic\"/></t:majorFont><t:minorFont><t:latin typeface=\"") +
            minor + QStringLiteral("\"/><t:ea typeface=\"") + minor_ea + QStringLiteral("\"/><t:cs typeface=\"") +
            minor_cs +
            QStringLiteral("\"/><t:font script=\"Jpan\" typeface=\"MS Mincho\"/></t:minorFont>"
                           "</t:fontScheme></t:themeElements></t:theme>"))
        .toUtf8();
}

// A style with its own run and paragraph settings, as w:style holds them.
QString style(const QString& type, const QString& id, const QString& name, const QString& inside,
              bool is_default = false)
{
    return QStringLiteral("<w:style w:type=\"%1\" w:styleId=\"%2\"%3><w:name w:val=\"%4\"/>%5</w:style>")
        .arg(type, id, is_default ? QStringLiteral(" w:default=\"1\"") : QString(), name, inside);
}

QString defaults(const QString& run_props, const QString& paragraph_props = QString())
{
    return QStringLiteral("<w:docDefaults><w:rPrDefault><w:rPr>%1</w:rPr></w:rPrDefault>"
                          "<w:pPrDefault><w:pPr>%2</w:pPr></w:pPrDefault></w:docDefaults>")
        .arg(run_props, paragraph_props);
}

QString fonts(const QString& ascii)
{
    return QStringLiteral("<w:rFonts w:ascii=\"%1\" w:hAnsi=\"%1\"/>").arg(ascii);
}

// A paragraph of one run with only `run_props` of its own, and spacing 1.5 lines.
QString para(const QString& text, const QString& run_props = QString(), const QString& style_id = QString())
{
    const QString props =
        run_props.isEmpty() ? QString() : QStringLiteral("<w:rPr>") + run_props + QStringLiteral("</w:rPr>");
    return QStringLiteral("<w:p><w:pPr>%1<w:spacing w:line=\"360\" w:lineRule=\"auto\"/></w:pPr>"
                          "<w:r>%2<w:t xml:space=\"preserve\">%3</w:t></w:r></w:p>")
        .arg(style_id.isEmpty() ? QString() : QStringLiteral("<w:pStyle w:val=\"%1\"/>").arg(style_id), props, text);
}

// Times New Roman 12 pt set on the run itself: what the marks count.
QString right(const QString& text, const QString& style_id = QString())
{
    return para(text, fonts(TNR) + QStringLiteral("<w:sz w:val=\"24\"/>"), style_id);
}

// A package with its styles and, when given, its theme, both found through the main part's relationships.
QByteArray package(const QString& body, const QString& styles, const QByteArray& theme_xml = QByteArray())
{
    QVector<QStringList> relationships{{RELS + QStringLiteral("styles"), QStringLiteral("styles.xml")}};
    DocxBuilder builder;
    if (!theme_xml.isEmpty()) {
        // Not where a word processor puts it: the reader must follow the relationship.
        relationships.append({RELS + QStringLiteral("theme"), QStringLiteral("look/colours.xml")});
        builder.add(QStringLiteral("word/look/colours.xml"), theme_xml);
    }
    builder.set_document(B::document(body))
        .set_styles(B::styles(styles))
        .add(QStringLiteral("word/_rels/document.xml.rels"), B::relationships(relationships));
    return builder.bytes();
}

// The sentence for the one paragraph of a document whose text is in the theme's body font `font`.
QString in_theme_font(const QString& font)
{
    return QStringLiteral("Your text is in ") + font +
           QStringLiteral(", the theme's body font; the assignment asks for Times New Roman (1 of 1 paragraph).");
}

GradingResult mark(const QByteArray& bytes, const QStringList& keywords = {}, bool evidence = true)
{
    DocxReader reader = DocxReader::from_bytes(bytes);
    MarkingScheme scheme;
    scheme.content.keywords = keywords;
    return mark_docx(reader, scheme, evidence);
}

// Small documents whose cause is known: the category that lost marks and the lecturer's sentences.
struct Cause {
    const char* name;
    QByteArray docx;
    QString category;
    QStringList lines;
};

QVector<Cause> causes()
{
    QVector<Cause> list;
    const auto add = [&list](const char* name, const QByteArray& docx, const char* category, const QStringList& lines) {
        list.append({name, docx, QLatin1String(category), lines});
    };

    const QString normal_tnr = style(QStringLiteral("paragraph"), QStringLiteral("Normal"), QStringLiteral("Normal"),
                                     QStringLiteral("<w:rPr>") + fonts(TNR) + QStringLiteral("</w:rPr>"), true);
    const QString plain_normal =
        style(QStringLiteral("paragraph"), QStringLiteral("Normal"), QStringLiteral("Normal"), QString(), true);

    add("own typeface",
        package(right(QStringLiteral("Fine text here")) +
                    para(QStringLiteral("Set in Arial by hand"), fonts(QStringLiteral("Arial"))),
                plain_normal),
        "Font Name",
        texts({"Times New Roman is set directly on 1 of 2 parts of your text; the assignment asks for more than 85%.",
               "Your text is in Arial; the assignment asks for Times New Roman (1 of 2 paragraphs).",
               "  First in paragraph 2 \"Set in Arial by hand\"."}));
    add("paragraph style", package(para(QStringLiteral("Only the style sets it")), normal_tnr), "Font Name",
        texts({"Times New Roman is set directly on 0 of 1 part of your text; the assignment asks for more than 85%.",
               "Your text shows Times New Roman from the style 'Normal', but the assignment counts only text set in "
               "Times New Roman directly (1 of 1 paragraph).",
               "  First in paragraph 1 \"Only the style sets it\"."}));
    add("defaults",
        package(para(QStringLiteral("Nothing but defaults")),
                defaults(fonts(QStringLiteral("Cambria"))) + plain_normal),
        "Font Name",
        texts({"Times New Roman is set directly on 0 of 1 part of your text; the assignment asks for more than 85%.",
               "Your text is in Cambria from the document's defaults; the assignment asks for Times New Roman (1 of 1 "
               "paragraph).",
               "  First in paragraph 1 \"Nothing but defaults\"."}));
    add("theme through the defaults",
        package(para(QStringLiteral("Minor font of the theme")),
                defaults(QStringLiteral("<w:rFonts w:asciiTheme=\"minorHAnsi\" w:hAnsiTheme=\"minorHAnsi\"/>")) +
                    plain_normal,
                theme(QStringLiteral("Calibri"), QStringLiteral("Calibri Light"))),
        "Font Name",
        texts({"Times New Roman is set directly on 0 of 1 part of your text; the assignment asks for more than 85%.",
               "Your text is in Calibri, the theme's body font; the assignment asks for Times New Roman (1 of 1 "
               "paragraph).",
               "  First in paragraph 1 \"Minor font of the theme\"."}));
    add("theme by a style",
        package(para(QStringLiteral("A heading")) +
                    para(QStringLiteral("Heading text"), QString(), QStringLiteral("H1")),
                normal_tnr +
                    style(QStringLiteral("paragraph"), QStringLiteral("H1"), QStringLiteral("heading 1"),
                          QStringLiteral("<w:basedOn w:val=\"Normal\"/><w:rPr><w:rFonts w:asciiTheme=\"majorHAnsi\"/>"
                                         "</w:rPr>")),
                theme(QStringLiteral("Calibri"), QStringLiteral("Calibri Light"))),
        "Font Name",
        texts({"Times New Roman is set directly on 0 of 2 parts of your text; the assignment asks for more than 85%.",
               "Your text shows Times New Roman from the style 'Normal', but the assignment counts only text set in "
               "Times New Roman directly (1 of 2 paragraphs).",
               "  First in paragraph 1 \"A heading\".",
               "Your text is in Calibri Light, the theme's headings font, from the style 'heading 1'; the assignment "
               "asks for Times New Roman (1 of 2 paragraphs).",
               "  First in paragraph 2 \"Heading text\"."}));
    add("theme font without a theme part",
        package(para(QStringLiteral("No theme at all")),
                defaults(QStringLiteral("<w:rFonts w:asciiTheme=\"minorHAnsi\"/>")) + plain_normal),
        "Font Name",
        texts({"Times New Roman is set directly on 0 of 1 part of your text; the assignment asks for more than 85%.",
               "Your text is in the theme's body font, which the document's theme does not name; the assignment asks "
               "for Times New Roman (1 of 1 paragraph).",
               "  First in paragraph 1 \"No theme at all\"."}));
    add("basedOn chain of three",
        package(para(QStringLiteral("Three levels down"), QString(), QStringLiteral("C")),
                plain_normal +
                    style(QStringLiteral("paragraph"), QStringLiteral("A"), QStringLiteral("Base"),
                          QStringLiteral("<w:rPr>") + fonts(QStringLiteral("Georgia")) +
                              QStringLiteral("<w:sz w:val=\"28\"/></w:rPr>")) +
                    style(QStringLiteral("paragraph"), QStringLiteral("B"), QStringLiteral("Middle"),
                          QStringLiteral("<w:basedOn w:val=\"A\"/><w:rPr><w:sz w:val=\"26\"/></w:rPr>")) +
                    style(QStringLiteral("paragraph"), QStringLiteral("C"), QStringLiteral("Top"),
                          QStringLiteral("<w:basedOn w:val=\"B\"/>"))),
        "Font Name",
        texts({"Times New Roman is set directly on 0 of 1 part of your text; the assignment asks for more than 85%.",
               "Your text is in Georgia from the style 'Base'; the assignment asks for Times New Roman (1 of 1 "
               "paragraph).",
               "  First in paragraph 1 \"Three levels down\"."}));
    add("size through the nearest of the chain",
        package(para(QStringLiteral("Three levels down"), QString(), QStringLiteral("C")),
                plain_normal +
                    style(QStringLiteral("paragraph"), QStringLiteral("A"), QStringLiteral("Base"),
                          QStringLiteral("<w:rPr><w:sz w:val=\"28\"/></w:rPr>")) +
                    style(QStringLiteral("paragraph"), QStringLiteral("B"), QStringLiteral("Middle"),
                          QStringLiteral("<w:basedOn w:val=\"A\"/><w:rPr><w:sz w:val=\"26\"/></w:rPr>")) +
                    style(QStringLiteral("paragraph"), QStringLiteral("C"), QStringLiteral("Top"),
                          QStringLiteral("<w:basedOn w:val=\"B\"/>"))),
        "Font Size",
        texts({"12 pt is set directly on 0 of 1 part of your text; the assignment asks for more than 85%.",
               "Your text is in 13 pt from the style 'Middle'; the assignment asks for 12 pt (1 of 1 paragraph).",
               "  First in paragraph 1 \"Three levels down\"."}));
    add("character style",
        package(para(QStringLiteral("Emphasised words"), QStringLiteral("<w:rStyle w:val=\"Emph\"/>")) +
                    para(QStringLiteral("Plain words")),
                normal_tnr +
                    style(QStringLiteral("character"), QStringLiteral("Emph"), QStringLiteral("Emphasis"),
                          QStringLiteral("<w:rPr>") + fonts(QStringLiteral("Verdana")) + QStringLiteral("</w:rPr>"))),
        "Font Name",
        texts({"Times New Roman is set directly on 0 of 2 parts of your text; the assignment asks for more than 85%.",
               "Your text is in Verdana from the character style 'Emphasis'; the assignment asks for Times New Roman "
               "(1 of 2 paragraphs).",
               "  First in paragraph 1 \"Emphasised words\".",
               "Your text shows Times New Roman from the style 'Normal', but the assignment counts only text set in "
               "Times New Roman directly (1 of 2 paragraphs).",
               "  First in paragraph 2 \"Plain words\"."}));
    add("own size",
        package(right(QStringLiteral("Right size")) +
                    para(QStringLiteral("Eleven points"), fonts(TNR) + QStringLiteral("<w:sz w:val=\"22\"/>")),
                plain_normal),
        "Font Size",
        texts({"12 pt is set directly on 1 of 2 parts of your text; the assignment asks for more than 85%.",
               "Your text is in 11 pt; the assignment asks for 12 pt (1 of 2 paragraphs).",
               "  First in paragraph 2 \"Eleven points\"."}));
    add("exact line spacing",
        package(QStringLiteral("<w:p><w:pPr><w:spacing w:line=\"360\" w:lineRule=\"exact\"/></w:pPr><w:r><w:rPr>") +
                    fonts(TNR) +
                    QStringLiteral("<w:sz w:val=\"24\"/></w:rPr><w:t>Exactly eighteen points</w:t></w:r></w:p>"),
                plain_normal),
        "Spacing",
        texts({"1.5 line spacing is set directly on 0 of 1 paragraph; the assignment asks for more than 85%.",
               "Your paragraphs have a line spacing of exact 18 pt; the assignment asks for 1.5 lines (1 of 1 "
               "paragraph).",
               "  First in paragraph 1 \"Exactly eighteen points\"."}));
    add("spacing through the style",
        package(QStringLiteral("<w:p><w:r><w:rPr>") + fonts(TNR) +
                    QStringLiteral("<w:sz w:val=\"24\"/></w:rPr><w:t>Spacing from Normal</w:t></w:r></w:p>"),
                defaults(QString(), QStringLiteral("<w:spacing w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/>")) +
                    style(QStringLiteral("paragraph"), QStringLiteral("Normal"), QStringLiteral("Normal"),
                          QStringLiteral("<w:pPr><w:spacing w:line=\"360\" w:lineRule=\"auto\"/></w:pPr>"), true)),
        "Spacing",
        texts({"1.5 line spacing is set directly on 0 of 1 paragraph; the assignment asks for more than 85%.",
               "Your paragraphs show 1.5 lines from the style 'Normal', but the assignment counts only paragraphs set "
               "to 1.5 lines directly (1 of 1 paragraph).",
               "  First in paragraph 1 \"Spacing from Normal\"."}));
    add("list items by style",
        package(right(QStringLiteral("First point"), QStringLiteral("LP")) +
                    right(QStringLiteral("Second point"), QStringLiteral("LP")) + right(QStringLiteral("Body text")),
                plain_normal + style(QStringLiteral("paragraph"), QStringLiteral("LP"),
                                     QStringLiteral("List Paragraph"),
                                     QStringLiteral("<w:basedOn w:val=\"Normal\"/>"))),
        "Format Penalty",
        texts({"Your text uses lists for 2 of 3 paragraphs (66%); more than 20% costs 40 marks.",
               "Your paragraphs use the style 'List Paragraph', which counts as a list because its name has \"List\" "
               "or \"Bullet\" in it (2 of 3 paragraphs).",
               "  First in paragraph 1 \"First point\", paragraph 2 \"Second point\"."}));
    add("list items by a leading hyphen",
        package(right(QStringLiteral("- dashed point")) + right(QStringLiteral("Body text")), plain_normal),
        "Format Penalty",
        texts({"Your text uses lists for 1 of 2 paragraphs (50%); more than 20% costs 40 marks.",
               "Your paragraphs begin with '-', which counts as a list (1 of 2 paragraphs).",
               "  First in paragraph 1 \"- dashed point\"."}));
    add("too short", package(right(QStringLiteral("Four words only here")), plain_normal), "Length",
        texts({"Your essay has 4 words; the assignment asks for at least 500."}));

    // A paragraph without runs is described by its own style, and the paragraph after it by its own.
    const QString normal_spacing =
        style(QStringLiteral("paragraph"), QStringLiteral("Normal"), QStringLiteral("Normal"),
              QStringLiteral("<w:pPr><w:spacing w:line=\"360\" w:lineRule=\"auto\"/></w:pPr>"), true);
    add("after a paragraph without runs",
        package(QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"NoSpacing\"/></w:pPr></w:p><w:p><w:r><w:rPr>") +
                    fonts(TNR) +
                    QStringLiteral("<w:sz w:val=\"24\"/></w:rPr><w:t>Normal after No Spacing</w:t></w:r></w:p>"),
                normal_spacing + style(QStringLiteral("paragraph"), QStringLiteral("NoSpacing"),
                                       QStringLiteral("No Spacing"),
                                       QStringLiteral("<w:basedOn w:val=\"Normal\"/><w:pPr><w:spacing w:after=\"0\" "
                                                      "w:line=\"240\" w:lineRule=\"auto\"/></w:pPr>"))),
        "Spacing",
        texts({"1.5 line spacing is set directly on 0 of 2 paragraphs; the assignment asks for more than 85%.",
               "Your paragraphs have a line spacing of 1 line from the style 'No Spacing'; the assignment asks for 1.5 "
               "lines (1 of 2 paragraphs).",
               "  First in paragraph 1.",
               "Your paragraphs show 1.5 lines from the style 'Normal', but the assignment counts only paragraphs set "
               "to 1.5 lines directly (1 of 2 paragraphs).",
               "  First in paragraph 2 \"Normal after No Spacing\"."}));

    // minorBidi and minorEastAsia name the theme's complex-script and East Asian fonts, not its Latin one.
    const QByteArray scripts_theme =
        theme(QStringLiteral("Calibri"), QStringLiteral("Calibri Light"), QString(), QStringLiteral("Arial"));
    add("theme's complex-script font",
        package(para(QStringLiteral("Body text in a complex-script font")),
                style(QStringLiteral("paragraph"), QStringLiteral("Normal"), QStringLiteral("Normal"),
                      QStringLiteral("<w:rPr><w:rFonts w:asciiTheme=\"minorBidi\"/></w:rPr>"), true),
                scripts_theme),
        "Font Name",
        texts({"Times New Roman is set directly on 0 of 1 part of your text; the assignment asks for more than 85%.",
               "Your text is in Arial, the theme's complex-script body font, from the style 'Normal'; the assignment "
               "asks for Times New Roman (1 of 1 paragraph).",
               "  First in paragraph 1 \"Body text in a complex-script font\"."}));
    add("theme's East Asian font the theme leaves to its scripts",
        package(para(QStringLiteral("Body text"), QStringLiteral("<w:rFonts w:asciiTheme=\"minorEastAsia\"/>")),
                style(QStringLiteral("paragraph"), QStringLiteral("Normal"), QStringLiteral("Normal"), QString(), true),
                scripts_theme),
        "Font Name",
        texts({"Times New Roman is set directly on 0 of 1 part of your text; the assignment asks for more than 85%.",
               "Your text is in the theme's East Asian body font; the assignment asks for Times New Roman (1 of 1 "
               "paragraph).",
               "  First in paragraph 1 \"Body text\"."}));

    // Word writes the text a tracked move took away as w:t: it is counted once, where it went.
    const QString moved = QStringLiteral("<w:r><w:rPr>") + fonts(TNR) +
                          QStringLiteral("<w:sz w:val=\"24\"/></w:rPr><w:t>Moved three words</w:t></w:r>");
    add("tracked move",
        package(QStringLiteral("<w:p><w:pPr><w:spacing w:line=\"360\" w:lineRule=\"auto\"/><w:rPr><w:moveFrom "
                               "w:id=\"1\" w:author=\"a\"/></w:rPr></w:pPr><w:moveFrom w:id=\"2\" w:author=\"a\">") +
                    moved + QStringLiteral("</w:moveFrom></w:p>") + right(QStringLiteral("Stays put")) +
                    QStringLiteral("<w:p><w:pPr><w:spacing w:line=\"360\" w:lineRule=\"auto\"/></w:pPr>"
                                   "<w:moveTo w:id=\"3\" w:author=\"a\">") +
                    moved + QStringLiteral("</w:moveTo></w:p>"),
                plain_normal),
        "Length", texts({"Your essay has 5 words; the assignment asks for at least 500."}));
    return list;
}

// What the reader reports of a document, counted here the way the marking rules state it, beside
// what the evidence must then say of its own settings.
struct Recount {
    qint64 paragraphs = 0;
    qint64 runs = 0;  // with visible text
    qint64 runs_in_tnr = 0;
    qint64 runs_in_12 = 0;
    qint64 paragraphs_at_1_5 = 0;
    qint64 list_items = 0;
    QString text;
    // Runs and paragraphs that miss by a setting of their own (and no theme font of their own):
    // how many show each value.
    QHash<QString, qint64> own_typefaces;
    QHash<QString, qint64> own_sizes;
    QHash<QString, qint64> own_spacings;
};

bool visible(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
}

Recount recount(const QString& path)
{
    Recount r;
    DocxReader reader = DocxReader::from_file(path);
    reader.read(
        [&](const DocxParagraph& p) {
            r.text += (r.paragraphs > 0 ? QStringLiteral(" ") : QString()) + p.text;
            ++r.paragraphs;
            if (list_item_reason(p.style_name, p.text).by != ListReason::By::None)
                ++r.list_items;
            if (p.line_spacing && *p.line_spacing == 1.5)
                ++r.paragraphs_at_1_5;
            else if (p.spacing)
                ++r.own_spacings[DocxStyles::describe(*p.spacing)];
        },
        [&](const DocxRun& run) {
            if (!visible(QString::fromUtf8(run.text.data(), int(run.text.size()))))
                return;
            ++r.runs;
            const QString typeface =
                run.typeface ? QString::fromUtf8(run.typeface->data(), int(run.typeface->size())) : QString();
            if (typeface.contains(TNR))
                ++r.runs_in_tnr;
            else if (run.typeface && run.theme == DocxStyles::Theme::None)
                ++r.own_typefaces[typeface];
            if (run.size_pt && *run.size_pt == 12.0)
                ++r.runs_in_12;
            else if (run.size_pt)
                ++r.own_sizes[DocxStyles::describe_size(DocxStyles::half_points(*run.size_pt))];
        });
    return r;
}

qint64 count_of(const QVector<EvidenceGroup>& groups)
{
    qint64 sum = 0;
    for (const EvidenceGroup& g : groups)
        sum += g.count;
    return sum;
}

// What every group of a criterion must hold, whatever the document: its places are its first
// paragraphs, in order, and a value it says was set on the text is what the text sets (`own`, when
// given, with `right` the value the marks want).
QString check_groups(const QVector<EvidenceGroup>& groups, qint64 paragraphs,
                     const QHash<QString, qint64>* own = nullptr, const QString& right = QString())
{
    const bool others = std::any_of(groups.cbegin(), groups.cend(), [](const EvidenceGroup& g) { return g.others; });
    qint64 own_total = 0;
    for (const EvidenceGroup& g : groups) {
        if (g.count <= 0 || g.paragraphs <= 0 || g.paragraphs > g.count || g.paragraphs > paragraphs)
            return QStringLiteral("'%1': %2 in %3 of %4 paragraphs")
                .arg(g.shown)
                .arg(g.count)
                .arg(g.paragraphs)
                .arg(paragraphs);
        if (g.places.size() != std::min<qint64>(g.paragraphs, EvidenceCollector::MAX_PLACES))
            return QStringLiteral("'%1': %2 places").arg(g.shown).arg(g.places.size());
        for (int i = 0; i < g.places.size(); ++i) {
            const int at = g.places.at(i).paragraph;
            if (at < 1 || at > paragraphs || (i > 0 && at <= g.places.at(i - 1).paragraph))
                return QStringLiteral("'%1': a place at paragraph %2").arg(g.shown).arg(at);
        }
        if (!own || g.others || g.source != DocxStyles::Source::Own)
            continue;
        if (g.shown == right || (right == TNR && g.shown.contains(TNR)))
            return QStringLiteral("'%1' said to be set on the text is no miss").arg(g.shown);
        own_total += g.count;
        if (g.shown.size() < EvidenceCollector::MAX_TEXT && g.count != own->value(g.shown))
            return QStringLiteral("'%1' set on the text: %2, the text sets it on %3")
                .arg(g.shown)
                .arg(g.count)
                .arg(own->value(g.shown));
    }
    if (!own)
        return QString();
    qint64 own_expected = 0;
    for (const qint64 n : *own)
        own_expected += n;
    if (!others && own_total != own_expected)
        return QStringLiteral("%1 set on the text, the text sets %2").arg(own_total).arg(own_expected);
    return QString();
}
}  // namespace

class TestGradingEvidence : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void docx_causes_data();
    void docx_causes();
    void keywords_found_and_missing();
    void pdf_pages();
    void failures_data();
    void failures();
    void theme_never_fails_a_file_data();
    void theme_never_fails_a_file();
    void generated_essays_data();
    void generated_essays();
    void themes_told_apart();
    void work_budget_unchanged_data();
    void work_budget_unchanged();
    void styles_past_the_text_limit();
    void strict_namespaces();
    void marks_without_evidence_data();
    void marks_without_evidence();
    void evidence_adds_up_data();
    void evidence_adds_up();

private:
    QString write(const QString& name, const QByteArray& bytes);
    QTemporaryDir dir_;
};

void TestGradingEvidence::initTestCase()
{
    QVERIFY(dir_.isValid());
}

QString TestGradingEvidence::write(const QString& name, const QByteArray& bytes)
{
    const QString path = dir_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

void TestGradingEvidence::docx_causes_data()
{
    QTest::addColumn<QByteArray>("docx");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QStringList>("lines");
    for (const Cause& cause : causes())
        QTest::addRow("%s", cause.name) << cause.docx << cause.category << cause.lines;
}

void TestGradingEvidence::docx_causes()
{
    QFETCH(QByteArray, docx);
    QFETCH(QString, category);
    QFETCH(QStringList, lines);
    // Through a file, as a lecturer's run reads it.
    const GradingResult result = AssignmentGrader(write(QStringLiteral("S1.docx"), docx)).analyze();
    QCOMPARE(result.evidence.kind, Evidence::Kind::Docx);
    QVERIFY2(std::any_of(result.breakdown.cbegin(), result.breakdown.cend(),
                         [&](const BreakdownEntry& e) { return e.category == category && e.points_lost() > 0; }),
             qPrintable(category + QStringLiteral(" lost no marks")));
    QCOMPARE(evidence_lines(category, result.evidence), lines);
}

void TestGradingEvidence::keywords_found_and_missing()
{
    const QByteArray docx = package(
        para(QStringLiteral("Supply meets demand in markets"), fonts(TNR) + QStringLiteral("<w:sz w:val=\"24\"/>")),
        style(QStringLiteral("paragraph"), QStringLiteral("Normal"), QStringLiteral("Normal"), QString(), true));
    const GradingResult result =
        AssignmentGrader(write(QStringLiteral("S2.docx"), docx), QStringLiteral("supply demand elasticity")).analyze();
    QCOMPARE(result.breakdown.at(4).marks(), QStringLiteral("26/40"));
    QCOMPARE(evidence_lines(QStringLiteral("Content"), result.evidence),
             (texts({"Keywords found in your essay (2 of 3): 'supply', 'demand'.",
                     "Keywords not found in your essay (1 of 3): 'elasticity'."})));
    // The explanation carries them under the Content line.
    QVERIFY(evidence_text(result).contains(
        QStringLiteral("Content: 26/40. Rubric match: 66%\n  - Keywords found in your essay (2 of 3): 'supply', "
                       "'demand'.\n  - Keywords not found in your essay (1 of 3): 'elasticity'.\n")));
}

void TestGradingEvidence::pdf_pages()
{
    const QString path = write(
        QStringLiteral("S3.pdf"),
        build_pdf({QStringLiteral("one two three"), QStringLiteral("four five\nsix seven"), QStringLiteral("eight")}));
    const GradingResult result = AssignmentGrader(path).analyze();
    QCOMPARE(result.grade, 0);
    QCOMPARE(result.evidence.kind, Evidence::Kind::Pdf);
    QCOMPARE(result.evidence.pages, 3);
    QCOMPARE(result.evidence.words_per_page, (QVector<int>{3, 4, 1}));
    QCOMPARE(result.evidence.words, 8);
    QVERIFY(evidence_text(result).endsWith(QStringLiteral("\n3 pages, 8 words; words per page: 3, 4, 1.\n")));
}

void TestGradingEvidence::failures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("reason");
    QTest::addRow("docx, not a zip") << "S4.docx" << QByteArray("plain text") << int(Evidence::Kind::Failure)
                                     << "Not a DOCX file: not a zip archive, or a truncated one";
    QTest::addRow("docx, malformed")
        << "S5.docx" << DocxBuilder().set_document(B::document(QStringLiteral("<w:p>"))).bytes()
        << int(Evidence::Kind::Failure)
        << "Damaged DOCX file: malformed XML in word/document.xml at line 2 (mismatched tag)";
    QTest::addRow("pdf, empty") << "S6.pdf" << QByteArray() << int(Evidence::Kind::Failure)
                                << "Damaged PDF file: the file is empty";
    QTest::addRow("unsupported") << "S7.txt" << QByteArray("text") << int(Evidence::Kind::Unsupported)
                                 << "The file is neither a .docx nor a .pdf file.";
}

void TestGradingEvidence::failures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QFETCH(QString, reason);
    const GradingResult result = AssignmentGrader(write(name, bytes)).analyze();
    QCOMPARE(int(result.evidence.kind), kind);
    QCOMPARE(result.evidence.reason, reason);
    QVERIFY(evidence_text(result).endsWith(QStringLiteral("\nThe file could not be marked: ") + reason +
                                           QLatin1Char('\n')));
}

// The theme is read only for the evidence: one that is damaged or huge names no fonts, and the
// file is marked as it would be without it.
void TestGradingEvidence::theme_never_fails_a_file_data()
{
    QTest::addColumn<QByteArray>("theme_xml");
    QTest::addRow("malformed") << QByteArray("<a:theme>");
    QTest::addRow("not a theme") << QByteArray("<root/>");
    QTest::addRow("with a DTD") << QByteArray("<!DOCTYPE t [<!ENTITY x \"y\">]><t/>");
    QByteArray huge = "<t:theme xmlns:t=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";
    for (int i = 0; i < 300'000; ++i)
        huge += "<t:x/>";
    QTest::addRow("past its budget") << huge + "</t:theme>";
}

void TestGradingEvidence::theme_never_fails_a_file()
{
    QFETCH(QByteArray, theme_xml);
    const QString styles = defaults(QStringLiteral("<w:rFonts w:asciiTheme=\"minorHAnsi\"/>"));
    const GradingResult with_theme = mark(package(para(QStringLiteral("Some text")), styles, theme_xml));
    const GradingResult without = mark(package(para(QStringLiteral("Some text")), styles), {}, false);
    QCOMPARE(with_theme.grade, without.grade);
    QCOMPARE(with_theme.breakdown, without.breakdown);
    QCOMPARE(with_theme.evidence.kind, Evidence::Kind::Docx);
    QCOMPARE(evidence_lines(QStringLiteral("Font Name"), with_theme.evidence).value(1),
             QStringLiteral("Your text is in the theme's body font, which the document's theme does not name; the "
                            "assignment asks for Times New Roman (1 of 1 paragraph)."));
}

// The demo's three kinds of essay: Times New Roman on the text, only through "Normal", nowhere.
void TestGradingEvidence::generated_essays_data()
{
    QTest::addColumn<int>("typeface");
    QTest::addColumn<QString>("font_name");
    QTest::addColumn<QString>("first_cause");
    QTest::addRow("on the text") << int(EssayTypeface::Direct) << "15/15" << QString();
    QTest::addRow("through Normal") << int(EssayTypeface::NormalStyle) << "0/15"
                                    << "Your text shows Times New Roman from the style 'Normal', but the assignment "
                                       "counts only text set in Times New Roman directly (";
    QTest::addRow("Calibri") << int(EssayTypeface::Calibri) << "0/15"
                             << "Your text is in Calibri, the theme's body font; the assignment asks for Times New "
                                "Roman (";
}

void TestGradingEvidence::generated_essays()
{
    QFETCH(int, typeface);
    QFETCH(QString, font_name);
    QFETCH(QString, first_cause);
    const QString path =
        write(QStringLiteral("E%1.docx").arg(typeface), make_essay_docx({1200, 7, EssayTypeface(typeface)}));
    const GradingResult result = AssignmentGrader(path).analyze();
    QCOMPARE(result.breakdown.at(0).marks(), font_name);
    const QStringList lines = evidence_lines(QStringLiteral("Font Name"), result.evidence);
    if (first_cause.isEmpty()) {
        QVERIFY(lines.isEmpty());
        return;
    }
    QVERIFY(lines.size() >= 3);
    QVERIFY2(lines.at(1).startsWith(first_cause), qPrintable(lines.at(1)));
    // The headings show the theme's headings font through their style.
    QVERIFY2(lines.join(QLatin1Char('\n'))
                     .contains(QStringLiteral(", the theme's headings font, from the style 'heading 1'; ")) ||
                 typeface == int(EssayTypeface::Calibri),
             qPrintable(lines.join(QLatin1Char('\n'))));
}

// Themes are remembered across files by checksum and size: two of one size keep their own fonts.
void TestGradingEvidence::themes_told_apart()
{
    const QString styles = defaults(QStringLiteral("<w:rFonts w:asciiTheme=\"minorHAnsi\"/>"));
    for (int round = 0; round < 2; ++round) {
        for (const QString& font : {QStringLiteral("Calibri"), QStringLiteral("Candara"), QStringLiteral("Corbel!")}) {
            const GradingResult result =
                mark(package(para(QStringLiteral("Some text")), styles, theme(font, QStringLiteral("Major"))));
            QCOMPARE(evidence_lines(QStringLiteral("Font Name"), result.evidence).value(1), in_theme_font(font));
        }
    }

    // A theme whose archive entry states the checksum and size of the one read before it (which a
    // student can write freely) is still read for its own fonts.
    const QByteArray first =
        package(para(QStringLiteral("Some text")), styles, theme(QStringLiteral("Georgia"), QStringLiteral("Major")));
    QByteArray forged =
        package(para(QStringLiteral("Some text")), styles, theme(QStringLiteral("Gabriola"), QStringLiteral("Major")));
    const QByteArray name = "word/look/colours.xml";
    for (const auto& [occurrence, crc_at, size_at] : {std::tuple{0, 14, 22}, std::tuple{1, 16, 24}}) {
        const int header = occurrence == 0 ? 30 : 46;
        int in_first = first.indexOf(name), in_forged = forged.indexOf(name);
        if (occurrence == 1) {
            in_first = first.indexOf(name, in_first + 1);
            in_forged = forged.indexOf(name, in_forged + 1);
        }
        QVERIFY(in_first > 0 && in_forged > 0);
        for (const int field : {crc_at, size_at})
            forged.replace(in_forged - header + field, 4, first.mid(in_first - header + field, 4));
    }
    QCOMPARE(evidence_lines(QStringLiteral("Font Name"), mark(first).evidence).value(1),
             in_theme_font(QStringLiteral("Georgia")));
    QCOMPARE(evidence_lines(QStringLiteral("Font Name"), mark(forged).evidence).value(1),
             in_theme_font(QStringLiteral("Gabriola")));
}

// Reading the styles for the evidence costs the marks' budget nothing: the same work, and a file
// one unit past it is refused the same way.
void TestGradingEvidence::work_budget_unchanged_data()
{
    QTest::addColumn<QByteArray>("docx");
    for (const Cause& cause : causes())
        QTest::addRow("%s", cause.name) << cause.docx;
    QTest::addRow("generated essay") << make_essay_docx({600, 3, EssayTypeface::Calibri});
}

void TestGradingEvidence::work_budget_unchanged()
{
    QFETCH(QByteArray, docx);
    const auto read = [&](bool styles, qint64 max_work) {
        DocxReader reader = DocxReader::from_bytes(docx);
        reader.read_styles = styles;
        reader.limits.max_work = max_work;
        QString failure;
        try {
            reader.read([](const DocxParagraph&) {}, [](const DocxRun&) {});
        } catch (const DocxError& e) {
            failure = e.text;
        }
        return std::make_pair(reader.work_done(), failure);
    };
    const auto plain = read(false, DocxReader::Limits().max_work);
    QCOMPARE(plain.second, QString());
    QCOMPARE(read(true, DocxReader::Limits().max_work), plain);
    const auto refused = read(true, plain.first - 1);
    QCOMPARE(refused.second, QStringLiteral("the document is too complex to mark"));
    QCOMPARE(refused, read(false, plain.first - 1));
}

// The styles the evidence keeps are bounded like the text: past the limit they are left out, the
// file is not refused for them, and the marks stand.
void TestGradingEvidence::styles_past_the_text_limit()
{
    QString styles;
    for (int i = 0; i < 2000; ++i)
        styles +=
            style(QStringLiteral("character"), QStringLiteral("C%1").arg(i), QStringLiteral("Character %1").arg(i),
                  QStringLiteral("<w:rPr>") + fonts(QStringLiteral("Face %1").arg(i)) + QStringLiteral("</w:rPr>"));
    const QByteArray docx = package(right(QStringLiteral("Some text")), styles);
    DocxReader reader = DocxReader::from_bytes(docx);
    reader.limits.max_text = 64 * 1024;
    const GradingResult result = mark_docx(reader, {});
    QCOMPARE(result.evidence.kind, Evidence::Kind::Docx);
    QVERIFY(reader.styles().style_count() > 100);
    QVERIFY(reader.styles().style_count() < 2000);
    DocxReader plain = DocxReader::from_bytes(docx);
    plain.limits.max_text = 64 * 1024;
    QCOMPARE(result.breakdown, mark_docx(plain, {}, false).breakdown);
}

// Styles and runs in the strict namespace, under other prefixes, are read as the transitional ones.
void TestGradingEvidence::strict_namespaces()
{
    const QString ns = QStringLiteral("http://purl.oclc.org/ooxml/wordprocessingml/main");
    const QByteArray document = QStringLiteral("<?xml version=\"1.0\"?><s:document xmlns:s=\"%1\"><s:body><s:p>"
                                               "<s:r><s:t>Strict text</s:t></s:r></s:p></s:body></s:document>")
                                    .arg(ns)
                                    .toUtf8();
    const QByteArray styles =
        QStringLiteral("<?xml version=\"1.0\"?><x:styles xmlns:x=\"%1\"><x:style x:type=\"paragraph\" "
                       "x:default=\"1\" x:styleId=\"Normal\"><x:name x:val=\"Normal\"/><x:rPr><x:rFonts "
                       "x:ascii=\"Garamond\"/></x:rPr></x:style></x:styles>")
            .arg(ns)
            .toUtf8();
    const GradingResult result = mark(DocxBuilder().set_document(document).set_styles(styles).bytes());
    QCOMPARE(evidence_lines(QStringLiteral("Font Name"), result.evidence).value(1),
             QStringLiteral("Your text is in Garamond from the style 'Normal'; the assignment asks for Times New Roman "
                            "(1 of 1 paragraph)."));
}

void TestGradingEvidence::marks_without_evidence_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("rubric");
    for (const QString& root : {QStringLiteral(BRINMOOR_FIXTURES_DIR), QStringLiteral(BRINMOOR_EXAMPLES_DIR)}) {
        QDirIterator files(root, {QStringLiteral("*.docx"), QStringLiteral("*.pdf")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QTest::addRow("%s", qPrintable(QDir(root).relativeFilePath(path))) << path << "economy trade policy";
        }
    }
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const QString name = QStringLiteral("essay%1.docx").arg(seed);
        QTest::addRow("%s", qPrintable(name))
            << write(name, make_essay_docx({int(300 * seed), seed, EssayTypeface(seed % 3)})) << "analysis evidence";
    }
    // The documents of the table above.
    int n = 0;
    for (const Cause& cause : causes())
        QTest::addRow("%s", cause.name) << write(QStringLiteral("C%1.docx").arg(++n), cause.docx) << "point text";
}

// The switch: grade, feedback and breakdown byte for byte the same, and no evidence without it.
void TestGradingEvidence::marks_without_evidence()
{
    QFETCH(QString, path);
    QFETCH(QString, rubric);
    QVERIFY(!path.isEmpty());
    const GradingResult with = AssignmentGrader(path, rubric).analyze();
    AssignmentGrader grader(path, rubric);
    grader.evidence = false;
    const GradingResult without = grader.analyze();
    QCOMPARE(without.grade, with.grade);
    QCOMPARE(without.feedback.toUtf8(), with.feedback.toUtf8());
    QCOMPARE(without.breakdown, with.breakdown);
    QCOMPARE(without.evidence.kind, Evidence::Kind::None);
    QVERIFY(with.evidence.kind != Evidence::Kind::None);
}

void TestGradingEvidence::evidence_adds_up_data()
{
    QTest::addColumn<QString>("path");
    for (const QString& root : {QStringLiteral(BRINMOOR_FIXTURES_DIR "/docx"), QStringLiteral(BRINMOOR_EXAMPLES_DIR)}) {
        QDirIterator files(root, {QStringLiteral("*.docx")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QTest::addRow("%s", qPrintable(QDir(root).relativeFilePath(path))) << path;
        }
    }
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const EssayOptions options{int(150 * seed), seed, EssayTypeface(seed % 3)};
        const QString name = QStringLiteral("adds-up-essay%1.docx").arg(seed);
        QTest::addRow("%s", qPrintable(name)) << write(name, make_essay_docx(options));
    }
    int n = 0;
    for (const Cause& cause : causes())
        QTest::addRow("%s", cause.name) << write(QStringLiteral("A%1.docx").arg(++n), cause.docx);
}

// The evidence counts what the marks counted: its groups add up to the misses the marks found,
// and what it says a document sets on its text, the text sets.
void TestGradingEvidence::evidence_adds_up()
{
    QFETCH(QString, path);
    const GradingResult result = AssignmentGrader(path, QStringLiteral("economy trade point")).analyze();
    const Evidence& e = result.evidence;
    if (!result.marked()) {
        QCOMPARE(e.kind, Evidence::Kind::Failure);
        QCOMPARE(student_feedback_sentences(result),
                 QStringList{QStringLiteral("Your file could not be marked: ") + e.reason + QLatin1Char('.')});
        return;
    }
    QCOMPARE(e.kind, Evidence::Kind::Docx);
    const Recount r = recount(path);
    QCOMPARE(e.paragraphs, r.paragraphs);
    QCOMPARE(e.runs, r.runs);
    QCOMPARE(e.words, count_words(r.text));
    QCOMPARE(e.list_item_count, r.list_items);
    QCOMPARE(qRound64(e.p_font * e.runs), r.runs_in_tnr);
    QCOMPARE(qRound64(e.p_size * e.runs), r.runs_in_12);
    QCOMPARE(qRound64(e.p_spacing * e.paragraphs), r.paragraphs_at_1_5);

    const auto lost = [&](const char* category) {
        return std::any_of(result.breakdown.cbegin(), result.breakdown.cend(), [&](const BreakdownEntry& x) {
            return x.category == QLatin1String(category) && x.points_lost() > 0;
        });
    };
    const bool capped = lost("Cap Rule");
    QCOMPARE(!e.font_name_misses.isEmpty(), (capped || lost("Font Name")) && r.runs > r.runs_in_tnr);
    QCOMPARE(!e.font_size_misses.isEmpty(), (capped || lost("Font Size")) && r.runs > r.runs_in_12);
    QCOMPARE(!e.spacing_misses.isEmpty(), (capped || lost("Spacing")) && r.paragraphs > r.paragraphs_at_1_5);
    QCOMPARE(!e.list_items.isEmpty(), lost("Format Penalty"));
    if (!e.font_name_misses.isEmpty())
        QCOMPARE(count_of(e.font_name_misses), r.runs - r.runs_in_tnr);
    if (!e.font_size_misses.isEmpty())
        QCOMPARE(count_of(e.font_size_misses), r.runs - r.runs_in_12);
    if (!e.spacing_misses.isEmpty())
        QCOMPARE(count_of(e.spacing_misses), r.paragraphs - r.paragraphs_at_1_5);
    if (!e.list_items.isEmpty())
        QCOMPARE(count_of(e.list_items), r.list_items);
    QCOMPARE(check_groups(e.font_name_misses, e.paragraphs, &r.own_typefaces, TNR), QString());
    QCOMPARE(check_groups(e.font_size_misses, e.paragraphs, &r.own_sizes, QStringLiteral("12 pt")), QString());
    QCOMPARE(check_groups(e.spacing_misses, e.paragraphs, &r.own_spacings, QStringLiteral("1.5 lines")), QString());
    QCOMPARE(check_groups(e.list_items, e.paragraphs), QString());

    // The explanation says it in plain words, and the student is told one sentence for each entry
    // that cost marks.
    for (const QString& line : evidence_text(result).split(QLatin1Char('\n'))) {
        for (const char* word : {" runs", " run ", "counted", "share"})
            QVERIFY2(!line.contains(QLatin1String(word)), qPrintable(line));
    }
    const QStringList sentences = student_feedback_sentences(result);
    const int losses = int(std::count_if(result.breakdown.cbegin(), result.breakdown.cend(),
                                         [](const BreakdownEntry& x) { return x.points_lost() > 0; }));
    QVERIFY2(sentences.size() == std::max(1, losses) || (r.runs == 0 && sentences.size() < losses),
             qPrintable(sentences.join(QLatin1Char('\n'))));
    for (const QString& sentence : sentences)
        QVERIFY2(sentence.endsWith(QLatin1Char('.')) && !sentence.contains(QLatin1String("counted")),
                 qPrintable(sentence));
}

QTEST_GUILESS_MAIN(TestGradingEvidence)
#include "test_grading_evidence.moc"
