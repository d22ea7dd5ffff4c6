/*
 * Makes synthetic essays from a word count and a seed, either as a DOCX package or as plain text.
 * Both start from the same paragraph generator, which seeds its own random stream, so the two
 * forms of one essay hold the same words. For the DOCX, the words are cut into runs with the ids,
 * proofing marks and bookmarks a word processor leaves behind, and the styles and theme decide
 * which typeface the text ends up with. The remaining parts are padding of a set size, there to
 * give the package its bulk.
 */
#include "essay_generator.h"

#include "docx_builder.h"

#include <QPair>
#include <QStringList>
#include <QVector>

#include <random>

namespace {

// Words are picked by index, so adding, removing or reordering entries changes the text that each
// seed gives.
const char* const VOCABULARY[] = {
    "the",          "of",          "and",         "to",           "in",          "a",
    "is",           "that",        "for",         "it",           "as",          "was",
    "with",         "be",          "by",          "on",           "not",         "this",
    "are",          "which",       "from",        "or",           "have",        "an",
    "they",         "their",       "has",         "been",         "its",         "were",
    "more",         "also",        "would",       "these",        "other",       "between",
    "however",      "analysis",    "evidence",    "research",     "students",    "economic",
    "development",  "significant", "approach",    "theory",       "context",     "framework",
    "policy",       "social",      "process",     "important",    "different",   "particular",
    "individual",   "suggests",    "argument",    "literature",   "university",  "government",
    "population",   "environment", "structure",   "education",    "performance", "resources",
    "relationship", "experience",  "assessment",  "strategy",     "historical",  "community",
    "institutions", "perspective", "therefore",   "consequently", "outcomes",    "knowledge",
    "behaviour",    "technology",  "sustainable", "industrial",   "qualitative", "methodology",
};
constexpr int VOCABULARY_SIZE = int(sizeof VOCABULARY / sizeof VOCABULARY[0]);

// Eight upper-case hex digits, the first two always 00: a draw of 0xAB12 becomes "0000AB12". Each
// call takes one draw from the generator.
QString rsid(std::mt19937& rng)
{
    return QStringLiteral("00%1").arg(rng() % 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

// The mask clears the top bit, since a paragraph id must stay below 0x80000000: a draw of
// 0x8000001F becomes "0000001F".
QString para_id(std::mt19937& rng)
{
    return QStringLiteral("%1").arg(rng() & 0x7FFFFFFF, 8, 16, QLatin1Char('0')).toUpper();
}

// Paragraph word counts and words, the same for the DOCX and the text of one essay.
QVector<QStringList> essay_paragraphs(const EssayOptions& options)
{
    // A fresh generator on each call is what lets two calls with equal options return equal words.
    // Plain remainders are used on its output, whose sequence the C++ standard fixes, whereas the
    // library's distributions may differ between implementations. Adding or moving a draw below
    // changes all the text after it.
    std::mt19937 rng(options.seed);
    QVector<QStringList> paragraphs;
    int remaining = options.words;
    // Counted down before use, so the fourth paragraph is the first heading.
    int until_heading = 4;
    while (remaining > 0) {
        QStringList words;
        // A heading has three words, a body paragraph 60 to 179. After a heading the counter
        // restarts at 6 to 11, which leaves 5 to 10 body paragraphs before the next one.
        const int n = --until_heading == 0 ? 3 : int(60 + rng() % 120);
        if (until_heading == 0)
            until_heading = int(6 + rng() % 6);
        // Stops at the essay's word count even in mid-paragraph, so the total is exactly
        // options.words. With 100 words asked for and a first paragraph of 150 drawn, the essay is
        // one paragraph of 100.
        for (int i = 0; i < n && remaining > 0; ++i, --remaining) {
            QString word = QString::fromLatin1(VOCABULARY[rng() % VOCABULARY_SIZE]);
            if (i == 0)
                word[0] = word[0].toUpper();
            // The planned last word gets a full stop, and about one in 14 of the others a comma.
            // The test for the last word comes first and skips the draw. A paragraph cut short by
            // the word count never reaches that word, so it ends without a full stop.
            if (i == n - 1 || rng() % 14 == 0)
                word += QLatin1Char(i == n - 1 ? '.' : ',');
            words.append(word);
        }
        paragraphs.append(words);
    }
    return paragraphs;
}

// Sizes are in half-points, so 24 is 12 pt. Naming the typeface on the run itself overrides
// whatever the styles and theme say.
const QString RUN_PROPS =
    QStringLiteral("<w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:cs=\"Times New Roman\"/>"
                   "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:lang w:val=\"en-GB\"/></w:rPr>");
// The same size and language, with no typeface of the run's own.
const QString RUN_PROPS_NO_FONT =
    QStringLiteral("<w:rPr><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:lang w:val=\"en-GB\"/></w:rPr>");

QByteArray document_xml(const EssayOptions& options)
{
    // A second stream, separate from the one that picks words, so ids and run lengths can change
    // without changing the text. Seed 100 gives 791901 here; the arithmetic is unsigned and wraps
    // for large seeds.
    std::mt19937 rng(options.seed * 7919u + 1u);
    const QString doc_rsid = rsid(rng);
    // With any typeface but Direct the runs name none, and the reader has to look it up in the
    // styles.
    const QString& run_props = options.typeface == EssayTypeface::Direct ? RUN_PROPS : RUN_PROPS_NO_FONT;
    QString body;
    int bookmark = 0;
    for (const QStringList& words : essay_paragraphs(options)) {
        // The generator does not mark headings, so they are known by their length. A last body
        // paragraph that the word count cuts to three words or fewer is styled as a heading too.
        const bool heading = words.size() <= 3;
        body += QStringLiteral("<w:p w14:paraId=\"%1\" w14:textId=\"%2\" w:rsidR=\"%3\" w:rsidRDefault=\"%3\" "
                               "w:rsidP=\"%4\">")
                    .arg(para_id(rng), para_id(rng), doc_rsid, rsid(rng));
        body += QStringLiteral("<w:pPr>");
        if (heading)
            body += QStringLiteral("<w:pStyle w:val=\"Heading1\"/>");
        // Line spacing is in 240ths of a line, so 360 is 1.5 lines; the 160 after is in twentieths
        // of a point, 8 pt. Set on the paragraph, both override the styles. The run properties
        // that follow inside pPr apply to the paragraph mark, not to the text.
        body += QStringLiteral("<w:spacing w:after=\"160\" w:line=\"360\" w:lineRule=\"auto\"/><w:jc w:val=\"both\"/>");
        body += run_props;
        body += QStringLiteral("</w:pPr>");
        if (heading)
            body +=
                QStringLiteral("<w:bookmarkStart w:id=\"%1\" w:name=\"_Toc%2\"/>").arg(bookmark).arg(rng() % 100000000);
        int i = 0;
        while (i < words.size()) {
            // Runs are 4 to 21 words long, the last one taking what is left: in a 20-word
            // paragraph, draws of 12 and 9 give runs of 12 and 8. A three-word heading is
            // therefore always a single run.
            const int n = std::min(int(words.size()) - i, int(4 + rng() % 18));
            // Drawn once per run, so that the start and end marks come in pairs.
            const bool proofing = rng() % 5 == 0;
            if (proofing)
                body += QStringLiteral("<w:proofErr w:type=\"spellStart\"/>");
            // Each run but the paragraph's last ends in a space, so the runs read one after the
            // other give back the words with single spaces. Without xml:space="preserve" a reader
            // may drop that space and join two words.
            body += QStringLiteral("<w:r w:rsidRPr=\"%1\">").arg(rsid(rng)) + run_props +
                    QStringLiteral("<w:t xml:space=\"preserve\">") + words.mid(i, n).join(QLatin1Char(' ')) +
                    (i + n < words.size() ? QStringLiteral(" ") : QString()) + QStringLiteral("</w:t></w:r>");
            if (proofing)
                body += QStringLiteral("<w:proofErr w:type=\"spellEnd\"/>");
            i += n;
        }
        // The number moves on only here, so the start and end of one bookmark share an id and the
        // next heading gets a new one.
        if (heading)
            body += QStringLiteral("<w:bookmarkEnd w:id=\"%1\"/>").arg(bookmark++);
        body += QStringLiteral("</w:p>");
    }
    // The section properties must be the last child of the body. Lengths are in twentieths of a
    // point: an A4 page with margins of one inch (1440).
    body += QStringLiteral("<w:sectPr w:rsidR=\"%1\"><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
                           "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" "
                           "w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/><w:cols w:space=\"708\"/>"
                           "<w:docGrid w:linePitch=\"360\"/></w:sectPr>")
                .arg(doc_rsid);
    // Each prefix listed in mc:Ignorable must also be declared here; w14 is the one the paragraph
    // ids use.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
               "<w:document xmlns:wpc=\"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas\" "
               "xmlns:cx=\"http://schemas.microsoft.com/office/drawing/2014/chartex\" "
               "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
               "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
               "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\" "
               "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
               "xmlns:wp14=\"http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing\" "
               "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
               "xmlns:w10=\"urn:schemas-microsoft-com:office:word\" "
               "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
               "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
               "xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\" "
               "xmlns:wpg=\"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup\" "
               "xmlns:wpi=\"http://schemas.microsoft.com/office/word/2010/wordprocessingInk\" "
               "xmlns:wne=\"http://schemas.microsoft.com/office/word/2006/wordml\" "
               "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
               "mc:Ignorable=\"w14 w15 wp14\"><w:body>%1</w:body></w:document>")
        .arg(body)
        .toUtf8();
}

// The result depends on the typeface, the number of template styles and, when own_styles is set,
// the seed. Otherwise essays of different seeds and lengths share an identical styles part.
QByteArray styles_xml(const EssayOptions& options)
{
    const EssayTypeface typeface = options.typeface;
    // Puts the typeface on "Normal" alone, where runs without one of their own inherit it. When
    // this is empty, the lookup goes on to the document defaults, which point to the theme's minor
    // font.
    const QString normal_fonts = typeface == EssayTypeface::NormalStyle
                                     ? QStringLiteral("<w:rPr><w:rFonts w:ascii=\"Times New Roman\" "
                                                      "w:hAnsi=\"Times New Roman\" w:cs=\"Times New Roman\"/></w:rPr>")
                                     : QString();
    static const char* const LATENT[] = {
        "Normal",     "heading 1",      "heading 2", "heading 3",     "Title", "Subtitle", "Strong",        "Emphasis",
        "Table Grid", "List Paragraph", "Quote",     "Intense Quote", "toc 1", "toc 2",    "footnote text", "caption"};
    QString latent;
    // The number of entries must agree with the w:count written below, and 16 with the length of
    // LATENT. Entries past the named ones are called "Style 16" to "Style 375", and the priorities
    // run from 0 to 98 and start again.
    for (int i = 0; i < 376; ++i) {
        latent += QStringLiteral("<w:lsdException w:name=\"%1\" w:semiHidden=\"1\" w:uiPriority=\"%2\" "
                                 "w:unhideWhenUsed=\"1\"/>")
                      .arg(i < 16 ? QLatin1String(LATENT[i]) : QStringLiteral("Style %1").arg(i))
                      .arg(i % 99);
    }
    const QString styles =
        QStringLiteral("<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\" "
                       "w:eastAsiaTheme=\"minorHAnsi\" w:hAnsiTheme=\"minorHAnsi\" w:cstheme=\"minorBidi\"/>"
                       "<w:kern w:val=\"2\"/><w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/><w:lang w:val=\"en-GB\" "
                       "w:eastAsia=\"en-US\" w:bidi=\"ar-SA\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>"
                       "<w:spacing w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>"
                       "</w:docDefaults>"
                       "<w:latentStyles w:defLockedState=\"0\" w:defUIPriority=\"99\" w:defSemiHidden=\"0\" "
                       "w:defUnhideWhenUsed=\"0\" w:defQFormat=\"0\" w:count=\"376\">") +
        latent + QStringLiteral("</w:latentStyles>") +
        QStringLiteral("<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
                       "<w:qFormat/>") +
        normal_fonts +
        QStringLiteral("</w:style>"
                       "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
                       "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:link w:val=\"Heading1Char\"/>"
                       "<w:uiPriority w:val=\"9\"/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/>"
                       "<w:spacing w:before=\"240\" w:after=\"0\"/><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr>"
                       "<w:rFonts w:asciiTheme=\"majorHAnsi\" w:eastAsiaTheme=\"majorEastAsia\" "
                       "w:hAnsiTheme=\"majorHAnsi\" w:cstheme=\"majorBidi\"/><w:color w:val=\"2F5496\" "
                       "w:themeColor=\"accent1\" w:themeShade=\"BF\"/><w:sz w:val=\"32\"/><w:szCs w:val=\"32\"/>"
                       "</w:rPr></w:style>"
                       "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefaultParagraphFont\">"
                       "<w:name w:val=\"Default Paragraph Font\"/><w:uiPriority w:val=\"1\"/><w:semiHidden/>"
                       "<w:unhideWhenUsed/></w:style>"
                       "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name "
                       "w:val=\"Normal Table\"/><w:uiPriority w:val=\"99\"/><w:semiHidden/><w:unhideWhenUsed/>"
                       "<w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/>"
                       "<w:left w:w=\"108\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right "
                       "w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style>"
                       "<w:style w:type=\"numbering\" w:default=\"1\" w:styleId=\"NoList\"><w:name w:val=\"No "
                       "List\"/><w:uiPriority w:val=\"99\"/><w:semiHidden/><w:unhideWhenUsed/></w:style>"
                       "<w:style w:type=\"paragraph\" w:styleId=\"ListParagraph\"><w:name w:val=\"List "
                       "Paragraph\"/><w:basedOn w:val=\"Normal\"/><w:uiPriority w:val=\"34\"/><w:qFormat/>"
                       "<w:pPr><w:ind w:left=\"720\"/><w:contextualSpacing/></w:pPr></w:style>"
                       "<w:style w:type=\"character\" w:customStyle=\"1\" w:styleId=\"Heading1Char\"><w:name "
                       "w:val=\"Heading 1 Char\"/><w:basedOn w:val=\"DefaultParagraphFont\"/><w:link "
                       "w:val=\"Heading1\"/><w:uiPriority w:val=\"9\"/><w:rPr><w:rFonts w:asciiTheme=\"majorHAnsi\" "
                       "w:eastAsiaTheme=\"majorEastAsia\" w:hAnsiTheme=\"majorHAnsi\" w:cstheme=\"majorBidi\"/>"
                       "<w:color w:val=\"2F5496\" w:themeColor=\"accent1\" w:themeShade=\"BF\"/><w:sz "
                       "w:val=\"32\"/><w:szCs w:val=\"32\"/></w:rPr></w:style>");
    QString more;
    // Extra styles to make the part larger; no paragraph or run refers to them. Each third one is
    // a character style: of seven, numbers 0, 3 and 6.
    for (int i = 0; i < options.template_styles; ++i) {
        const QString id = QString::number(i);
        more += QStringLiteral("<w:style w:type=\"") +
                (i % 3 ? QStringLiteral("paragraph") : QStringLiteral("character")) +
                QStringLiteral("\" w:customStyle=\"1\" w:styleId=\"Template") + id +
                QStringLiteral("\"><w:name w:val=\"Template ") + id +
                QStringLiteral("\"/><w:basedOn w:val=\"Normal\"/><w:uiPriority w:val=\"") + id +
                QStringLiteral("\"/><w:qFormat/><w:pPr><w:keepNext/><w:spacing w:before=\"120\" w:after=\"60\" "
                               "w:line=\"276\" w:lineRule=\"auto\"/><w:ind w:left=\"360\"/></w:pPr><w:rPr>"
                               "<w:rFonts w:ascii=\"Georgia\" w:hAnsi=\"Georgia\"/><w:b/><w:color w:val=\"1F3864\"/>"
                               "<w:sz w:val=\"26\"/><w:szCs w:val=\"26\"/></w:rPr></w:style>");
    }
    // The seed goes into the id and the name, so essays with different seeds get styles parts that
    // differ: seed 100 adds "Own100".
    if (options.own_styles)
        more += QStringLiteral("<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"Own%1\"><w:name "
                               "w:val=\"Own %1\"/><w:basedOn w:val=\"Normal\"/></w:style>")
                    .arg(options.seed);
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                          "<w:styles xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                          "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                          "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
                          "mc:Ignorable=\"w14\">%1</w:styles>")
        .arg(styles + more)
        .toUtf8();
}

// A relationships part naming `relationships` (type suffix, target) pairs, as a word processor writes it.
QByteArray relationships_part(const QVector<QPair<const char*, const char*>>& relationships)
{
    // Ids are numbered rId1, rId2 and so on in list order. Types and targets are written without
    // XML escaping, so they must not hold characters such as & or quotes.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Relationships "
                     "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    int id = 1;
    for (const auto& [type, target] : relationships)
        xml += "<Relationship Id=\"rId" + QByteArray::number(id++) + "\" Type=\"http://schemas.openxmlformats.org/" +
               type + "\" Target=\"" + target + "\"/>";
    return xml + "</Relationships>";
}

// A theme laid out as a word processor writes one: twelve colours, the font scheme (Calibri Light
// over Calibri, with a typeface per script), then the format scheme, the largest part.
QByteArray theme_part()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<a:theme "
                     "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Office Theme\">"
                     "<a:themeElements><a:clrScheme name=\"Office\">";
    for (const char* colour : {"dk1", "lt1", "dk2", "lt2", "accent1", "accent2", "accent3", "accent4", "accent5",
                               "accent6", "hlink", "folHlink"})
        xml += QByteArray("<a:") + colour + "><a:srgbClr val=\"4472C4\"/></a:" + colour + ">";
    xml += "</a:clrScheme><a:fontScheme name=\"Office\">";
    for (const char* font : {"majorFont", "minorFont"}) {
        // The second letter tells the two apart: 'a' in majorFont, 'i' in minorFont. The minor
        // font's Calibri is what text gets when neither its run nor its style names a typeface.
        xml += QByteArray("<a:") + font + "><a:latin typeface=\"" + (font[1] == 'a' ? "Calibri Light" : "Calibri") +
               "\" panose=\"020F0302020204030204\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/>";
        for (int script = 0; script < 30; ++script)
            xml += "<a:font script=\"Script" + QByteArray::number(script) + "\" typeface=\"Font " +
                   QByteArray::number(script) + "\"/>";
        xml += QByteArray("</a:") + font + ">";
    }
    xml += "</a:fontScheme><a:fmtScheme name=\"Office\"><a:fillStyleLst>";
    // Repeats fills until the part reaches 7000 bytes; the last fill and the closing tags take it
    // somewhat beyond that.
    for (int i = 0; xml.size() < 7000; ++i)
        xml += "<a:gradFill rotWithShape=\"1\"><a:gsLst><a:gs pos=\"" + QByteArray::number(i) +
               "\"><a:schemeClr val=\"phClr\"><a:lumMod val=\"110000\"/></a:schemeClr></a:gs></a:gsLst>"
               "<a:lin ang=\"5400000\" scaled=\"0\"/></a:gradFill>";
    xml += "</a:fillStyleLst></a:fmtScheme></a:themeElements><a:objectDefaults/><a:extraClrSchemeLst/></a:theme>";
    return xml;
}

// An XML part of at least the given size, filled with numbered entries. The size is tested before
// each entry and the closing tag comes after, so the result runs a little over: 900 bytes under
// w:webSettings take 19 entries and end at 952. The root is written into both tags, so it must be
// a bare element name without attributes.
QByteArray filler_part(const char* root, int bytes)
{
    QByteArray xml = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<") + root + ">";
    int i = 0;
    while (xml.size() < bytes)
        xml += "<entry n=\"" + QByteArray::number(i++) + "\" v=\"lorem ipsum dolor sit amet\"/>";
    return xml + "</" + root + ">";
}

}  // namespace

// Just the document and the styles vary with the options; the other parts are the same in each
// essay. Relationship targets are relative to the folder of the part they belong to, so
// "styles.xml" under word/_rels means word/styles.xml. A part that is renamed or moved needs its
// target changed with it.
QByteArray make_essay_docx(const EssayOptions& options)
{
    DocxBuilder builder;
    builder.add(QStringLiteral("[Content_Types].xml"), filler_part("Types", 1700))
        .add(QStringLiteral("_rels/.rels"),
             relationships_part({{"package/2006/relationships/metadata/core-properties", "docProps/core.xml"},
                                 {"officeDocument/2006/relationships/extended-properties", "docProps/app.xml"},
                                 {"officeDocument/2006/relationships/officeDocument", "word/document.xml"}}))
        .set_document(document_xml(options))
        .add(QStringLiteral("word/_rels/document.xml.rels"),
             relationships_part({{"officeDocument/2006/relationships/webSettings", "webSettings.xml"},
                                 {"officeDocument/2006/relationships/settings", "settings.xml"},
                                 {"officeDocument/2006/relationships/styles", "styles.xml"},
                                 {"officeDocument/2006/relationships/theme", "theme/theme1.xml"},
                                 {"officeDocument/2006/relationships/fontTable", "fontTable.xml"}}))
        .add(QStringLiteral("word/theme/theme1.xml"), theme_part())
        .add(QStringLiteral("word/settings.xml"), filler_part("w:settings", 3000))
        .set_styles(styles_xml(options))
        .add(QStringLiteral("word/webSettings.xml"), filler_part("w:webSettings", 900))
        .add(QStringLiteral("word/fontTable.xml"), filler_part("w:fonts", 1500))
        .add(QStringLiteral("docProps/core.xml"), filler_part("cp:coreProperties", 750))
        .add(QStringLiteral("docProps/app.xml"), filler_part("Properties", 990));
    return builder.bytes();
}

// One paragraph per line, headings included, with no line break at the end. A word count of zero
// or less gives an empty string.
QString make_essay_text(const EssayOptions& options)
{
    QStringList lines;
    for (const QStringList& words : essay_paragraphs(options))
        lines.append(words.join(QLatin1Char(' ')));
    return lines.join(QLatin1Char('\n'));
}
