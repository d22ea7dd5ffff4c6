#include "docx_builder.h"

#include "grading/docx_reader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <QTextCodec>
#include <sys/stat.h>

#include <cstdio>
#include <unistd.h>

namespace {

using B = DocxBuilder;

const QString NO_STYLES_PART = QStringLiteral("<no styles part>");

QString standard_styles()
{
    return B::paragraph_style(QStringLiteral("Normal"), QStringLiteral("Normal"), true) +
           B::paragraph_style(QStringLiteral("ListBullet"), QStringLiteral("List Bullet")) +
           B::paragraph_style(QStringLiteral("Heading1"), QStringLiteral("heading 1")) +
           QStringLiteral(
               "<w:style w:type=\"character\" w:styleId=\"Emphasis\"><w:name w:val=\"Emphasis\"/></w:style>");
}

QString shown(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\t'), QLatin1String("\\t")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return out;
}

template <typename T>
QString optional_text(const std::optional<T>& value)
{
    if (!value)
        return QStringLiteral("-");
    if constexpr (std::is_same_v<T, QString>)
        return *value;
    else
        return QString::number(*value);
}

// Copies of what the reader reports: each paragraph with the runs reported before it.
struct ReadRun {
    QString text;
    std::optional<QString> typeface;
    std::optional<double> size_pt;
};
struct ReadParagraph {
    DocxParagraph paragraph;
    QVector<ReadRun> runs;
};

QString from_utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

// One line per paragraph: [style|spacing] "text" then {run text|typeface|size} for each run.
QString describe(const QVector<ReadParagraph>& paragraphs)
{
    QStringList lines;
    for (const ReadParagraph& read : paragraphs) {
        const DocxParagraph& p = read.paragraph;
        QString line = QStringLiteral("[%1|%2] \"%3\"").arg(p.style_name, optional_text(p.line_spacing), shown(p.text));
        for (const ReadRun& run : read.runs)
            line += QStringLiteral(" {%1|%2|%3}")
                        .arg(shown(run.text), optional_text(run.typeface), optional_text(run.size_pt));
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

struct Reading {
    bool ok = false;  // read() returned
    QString error;    // what read() threw
    QVector<ReadParagraph> paragraphs;
};

Reading read(DocxReader& reader)
{
    Reading reading;
    QVector<ReadRun> runs;
    try {
        reader.read(
            [&](const DocxParagraph& p) {
                reading.paragraphs.append({p, runs});
                runs.clear();
            },
            [&](const DocxRun& run) {
                runs.append({from_utf8(run.text),
                             run.typeface ? std::optional<QString>(from_utf8(*run.typeface)) : std::nullopt,
                             run.size_pt});
            });
        reading.ok = true;
    } catch (const DocxError& e) {
        reading.error = e.text;
    }
    return reading;
}

Reading read(DocxReader&& reader)
{
    return read(reader);
}

QByteArray package(const QByteArray& document, const QString& styles = standard_styles())
{
    DocxBuilder builder;
    builder.set_document(document);
    if (styles != NO_STYLES_PART)
        builder.set_styles(B::styles(styles));
    return builder.bytes();
}

QByteArray nested(int depth)
{
    QString body;
    for (int i = 0; i < depth; ++i)
        body += QStringLiteral("<w:sdt>");
    for (int i = 0; i < depth; ++i)
        body += QStringLiteral("</w:sdt>");
    return B::document(body);
}

const QString TNR = QStringLiteral("Times New Roman");

}  // namespace

class TestDocxReader : public QObject
{
    Q_OBJECT

private slots:
    void paragraphs_data();
    void paragraphs();
    void namespaces_data();
    void namespaces();
    void failures_data();
    void failures();
    void parser_messages_stay_off_standard_error();
    void xml_parsing_check_data();
    void xml_parsing_check();
    void file_failures_data();
    void file_failures();
    void limits_data();
    void limits();
    void work_budget_data();
    void work_budget();
    void runs_are_reported_as_they_end();
    void abort_stops_a_read_in_progress();
    void package_parts_data();
    void package_parts();
    void word_processor_documents_data();
    void word_processor_documents();
    void file_and_bytes_read_alike();
    void budget_is_far_beyond_a_long_essay();
};

void TestDocxReader::paragraphs_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("styles");
    QTest::addColumn<QString>("expected");
    const QString std_styles = standard_styles();

    QTest::addRow("direct paragraphs in order")
        << B::paragraph(B::run(QStringLiteral("one"))) + B::paragraph(B::run(QStringLiteral("two"))) << std_styles
        << "[Normal|-] \"one\" {one|-|-}\n[Normal|-] \"two\" {two|-|-}";
    QTest::addRow("empty paragraph") << QStringLiteral("<w:p/>") << std_styles << "[Normal|-] \"\"";
    QTest::addRow("no paragraphs") << QString() << std_styles << "";
    QTest::addRow("table paragraphs are left out") << QStringLiteral("<w:tbl><w:tr><w:tc>%1</w:tc></w:tr></w:tbl>")
                                                              .arg(B::paragraph(B::run(QStringLiteral("cell")))) +
                                                          B::paragraph(B::run(QStringLiteral("body")))
                                                   << std_styles << "[Normal|-] \"body\" {body|-|-}";
    QTest::addRow("content-control paragraphs are not direct children")
        << QStringLiteral("<w:sdt><w:sdtContent>%1</w:sdtContent></w:sdt>")
               .arg(B::paragraph(B::run(QStringLiteral("x"))))
        << std_styles << "";
    QTest::addRow("tab, break and carriage return are white space")
        << QStringLiteral(
               "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:cr/><w:t>d</w:t></w:r></w:p>")
        << std_styles << "[Normal|-] \"a\\tb\\nc\\nd\" {a\\tb\\nc\\nd|-|-}";
    QTest::addRow("tab stops are not text")
        << QStringLiteral("<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>%1</w:p>")
               .arg(B::run(QStringLiteral("x")))
        << std_styles << "[Normal|-] \"x\" {x|-|-}";
    QTest::addRow("hyperlink text is paragraph text but not a run")
        << QStringLiteral("<w:p>%1<w:hyperlink w:history=\"1\">%2</w:hyperlink></w:p>")
               .arg(B::run(QStringLiteral("see "), TNR), B::run(QStringLiteral("here"), QStringLiteral("Arial")))
        << std_styles << "[Normal|-] \"see here\" {see |Times New Roman|-}";
    QTest::addRow("field result is text, field code is not")
        << QStringLiteral(
               "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>"
               "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>7</w:t></w:r>"
               "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>")
        << std_styles << "[Normal|-] \"7\" {|-|-} {|-|-} {|-|-} {7|-|-} {|-|-}";
    // Word writes the text a tracked move took away as w:t: it counts once, where it went.
    QTest::addRow("a tracked move counts where the text went")
        << QStringLiteral("<w:moveFromRangeStart w:id=\"0\" w:author=\"a\" w:name=\"move1\"/>"
                          "<w:p><w:pPr><w:rPr><w:moveFrom w:id=\"1\" w:author=\"a\"/></w:rPr></w:pPr>"
                          "<w:moveFrom w:id=\"2\" w:author=\"a\"><w:r><w:t>moved</w:t></w:r></w:moveFrom></w:p>"
                          "<w:moveFromRangeEnd w:id=\"0\"/>"
                          "<w:p><w:r><w:t>stays </w:t></w:r><w:moveTo w:id=\"3\" w:author=\"a\"><w:r>"
                          "<w:t>moved</w:t></w:r></w:moveTo></w:p>")
        << std_styles << "[Normal|-] \"\"\n[Normal|-] \"stays moved\" {stays |-|-}";
    QTest::addRow("insertions count, deletions do not")
        << QStringLiteral("<w:p><w:ins w:id=\"1\" w:author=\"a\"><w:r><w:t>new</w:t></w:r></w:ins>"
                          "<w:del w:id=\"2\" w:author=\"a\"><w:r><w:delText>old</w:delText></w:r></w:del></w:p>")
        << std_styles << "[Normal|-] \"new\"";
    QTest::addRow("text box in a run is another story")
        << QStringLiteral("<w:p><w:r><w:t>before</w:t><w:drawing><wps:wsp><wps:txbx><w:txbxContent><w:p><w:r>"
                          "<w:t>BOXED</w:t></w:r></w:p></w:txbxContent></wps:txbx></wps:wsp></w:drawing></w:r>"
                          "<w:r><w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:t>VML</w:t></w:r></w:p>"
                          "</w:txbxContent></v:textbox></v:shape></w:pict><w:t> after</w:t></w:r></w:p>")
        << std_styles << "[Normal|-] \"before after\" {before|-|-} { after|-|-}";
    QTest::addRow("alternate content is read once, from the fallback")
        << QStringLiteral(
               "<w:p><mc:AlternateContent><mc:Choice Requires=\"w14\"><w:r><w:t>choice</w:t></w:r></mc:Choice>"
               "<mc:Fallback><w:r><w:t>fallback</w:t></w:r></mc:Fallback></mc:AlternateContent></w:p>")
        << std_styles << "[Normal|-] \"fallback\"";
    QTest::addRow("unicode text")
        << B::paragraph(
               B::run(QStringLiteral("na\u00efve caf\u00e9 \u2014 \u0141\u00f3d\u017a \u4e2d\u6587 \U0001F600")))
        << std_styles
        << QStringLiteral("[Normal|-] \"na\u00efve caf\u00e9 \u2014 \u0141\u00f3d\u017a \u4e2d\u6587 \U0001F600\" "
                          "{na\u00efve caf\u00e9 \u2014 \u0141\u00f3d\u017a \u4e2d\u6587 \U0001F600|-|-}");
    QTest::addRow("entities and character references")
        << QStringLiteral("<w:p><w:r><w:t>a &amp; b &lt;c&gt; &#8226; &#x41;</w:t></w:r></w:p>") << std_styles
        << QStringLiteral("[Normal|-] \"a & b <c> \u2022 A\" {a & b <c> \u2022 A|-|-}");

    // Paragraph style names come from styles.xml.
    QTest::addRow("style by its name, not its ID")
        << B::paragraph(QString(), QStringLiteral("ListBullet")) << std_styles << "[List Bullet|-] \"\"";
    QTest::addRow("undefined style gives the default")
        << B::paragraph(QString(), QStringLiteral("Missing")) << std_styles << "[Normal|-] \"\"";
    QTest::addRow("character style ID gives the default")
        << B::paragraph(QString(), QStringLiteral("Emphasis")) << std_styles << "[Normal|-] \"\"";
    QTest::addRow("no default paragraph style gives an empty name")
        << QStringLiteral("<w:p/>") + B::paragraph(QString(), QStringLiteral("H"))
        << B::paragraph_style(QStringLiteral("H"), QStringLiteral("Title")) << "[|-] \"\"\n[Title|-] \"\"";
    QTest::addRow("no styles part gives empty names")
        << B::paragraph(QString(), QStringLiteral("ListBullet")) << NO_STYLES_PART << "[|-] \"\"";
    QTest::addRow("a style without a name has an empty name")
        << B::paragraph(QString(), QStringLiteral("X"))
        << std_styles + QStringLiteral("<w:style w:type=\"paragraph\" w:styleId=\"X\"/>") << "[|-] \"\"";
    QTest::addRow("a style of unstated type is a paragraph style")
        << B::paragraph(QString(), QStringLiteral("X"))
        << std_styles + QStringLiteral("<w:style w:styleId=\"X\"><w:name w:val=\"Bullet Text\"/></w:style>")
        << "[Bullet Text|-] \"\"";
    QTest::addRow("the last default paragraph style stands")
        << QStringLiteral("<w:p/>")
        << std_styles + B::paragraph_style(QStringLiteral("Body"), QStringLiteral("Body Text"), true)
        << "[Body Text|-] \"\"";
    QTest::addRow("the first definition of a style ID stands")
        << B::paragraph(QString(), QStringLiteral("ListBullet"))
        << std_styles + B::paragraph_style(QStringLiteral("ListBullet"), QStringLiteral("Other"))
        << "[List Bullet|-] \"\"";

    // Own line spacing: w:line / 240 for the "auto" rule only.
    QTest::addRow("spacing auto 360 is 1.5")
        << B::paragraph(QString(), QString(), 360) << std_styles << "[Normal|1.5] \"\"";
    QTest::addRow("spacing without a rule")
        << QStringLiteral("<w:p><w:pPr><w:spacing w:line=\"480\"/></w:pPr></w:p>") << std_styles << "[Normal|2] \"\"";
    QTest::addRow("spacing exact is not a multiple")
        << QStringLiteral("<w:p><w:pPr><w:spacing w:line=\"360\" w:lineRule=\"exact\"/></w:pPr></w:p>") << std_styles
        << "[Normal|-] \"\"";
    QTest::addRow("spacing at least is not a multiple")
        << QStringLiteral("<w:p><w:pPr><w:spacing w:line=\"360\" w:lineRule=\"atLeast\"/></w:pPr></w:p>") << std_styles
        << "[Normal|-] \"\"";
    QTest::addRow("spacing without a line")
        << QStringLiteral("<w:p><w:pPr><w:spacing w:after=\"160\" w:lineRule=\"auto\"/></w:pPr></w:p>") << std_styles
        << "[Normal|-] \"\"";
    QTest::addRow("spacing from the style is not the paragraph's own")
        << B::paragraph(QString(), QStringLiteral("S"))
        << std_styles + QStringLiteral("<w:style w:type=\"paragraph\" w:styleId=\"S\"><w:name w:val=\"S\"/><w:pPr>"
                                       "<w:spacing w:line=\"360\" w:lineRule=\"auto\"/></w:pPr></w:style>")
        << "[S|-] \"\"";
    QTest::addRow("character spacing of the paragraph mark is not line spacing")
        << QStringLiteral("<w:p><w:pPr><w:rPr><w:spacing w:val=\"360\"/></w:rPr></w:pPr></w:p>") << std_styles
        << "[Normal|-] \"\"";
    QTest::addRow("spacing of a recorded former formatting is not own")
        << QStringLiteral("<w:p><w:pPr><w:pPrChange w:id=\"1\" w:author=\"a\"><w:pPr><w:spacing w:line=\"360\" "
                          "w:lineRule=\"auto\"/></w:pPr></w:pPrChange></w:pPr></w:p>")
        << std_styles << "[Normal|-] \"\"";

    // Own run formatting.
    QTest::addRow("typeface and size of the run") << B::paragraph(B::run(QStringLiteral("x"), TNR, 24)) << std_styles
                                                  << "[Normal|-] \"x\" {x|Times New Roman|12}";
    QTest::addRow("typeface for other scripts only is no typeface")
        << QStringLiteral("<w:p><w:r><w:rPr><w:rFonts w:hAnsi=\"Times New Roman\" w:cs=\"Times New Roman\"/></w:rPr>"
                          "<w:t>x</w:t></w:r></w:p>")
        << std_styles << "[Normal|-] \"x\" {x|-|-}";
    QTest::addRow("theme typeface is no typeface")
        << QStringLiteral("<w:p><w:r><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\"/></w:rPr><w:t>x</w:t></w:r></w:p>")
        << std_styles << "[Normal|-] \"x\" {x|-|-}";
    QTest::addRow("paragraph mark formatting is not the run's")
        << QStringLiteral(
               "<w:p><w:pPr><w:rPr><w:rFonts w:ascii=\"Times New Roman\"/><w:sz w:val=\"24\"/></w:rPr></w:pPr>"
               "<w:r><w:t>x</w:t></w:r></w:p>")
        << std_styles << "[Normal|-] \"x\" {x|-|-}";
    QTest::addRow("former formatting of a run is not its own")
        << QStringLiteral("<w:p><w:r><w:rPr><w:rPrChange w:id=\"1\" w:author=\"a\"><w:rPr><w:rFonts "
                          "w:ascii=\"Times New Roman\"/><w:sz w:val=\"24\"/></w:rPr></w:rPrChange></w:rPr><w:t>x</w:t>"
                          "</w:r></w:p>")
        << std_styles << "[Normal|-] \"x\" {x|-|-}";
    QTest::addRow("complex-script size only is no size")
        << QStringLiteral("<w:p><w:r><w:rPr><w:szCs w:val=\"24\"/></w:rPr><w:t>x</w:t></w:r></w:p>") << std_styles
        << "[Normal|-] \"x\" {x|-|-}";
    QTest::addRow("size as a measure") << QStringLiteral(
                                              "<w:p><w:r><w:rPr><w:sz w:val=\"12pt\"/></w:rPr><w:t>x</w:t></w:r>"
                                              "<w:r><w:rPr><w:sz w:val=\"0.5in\"/></w:rPr><w:t>y</w:t></w:r></w:p>")
                                       << std_styles << "[Normal|-] \"xy\" {x|-|12} {y|-|36}";
    QTest::addRow("odd half-points") << B::paragraph(B::run(QStringLiteral("x"), QString(), 23)) << std_styles
                                     << "[Normal|-] \"x\" {x|-|11.5}";
    QTest::addRow("unreadable size is no size")
        << QStringLiteral("<w:p><w:r><w:rPr><w:sz w:val=\"twelve\"/></w:rPr><w:t>x</w:t></w:r></w:p>") << std_styles
        << "[Normal|-] \"x\" {x|-|-}";
    QTest::addRow("runs keep their own typefaces")
        << B::paragraph(B::run(QStringLiteral("a"), TNR) + B::run(QStringLiteral("b"), QStringLiteral("Arial")) +
                        B::run(QStringLiteral("c")) + B::run(QStringLiteral("d"), TNR))
        << std_styles << "[Normal|-] \"abcd\" {a|Times New Roman|-} {b|Arial|-} {c|-|-} {d|Times New Roman|-}";
    QTest::addRow("white-space run is still a run")
        << B::paragraph(B::run(QStringLiteral("  "), QStringLiteral("Arial"))) << std_styles
        << "[Normal|-] \"  \" {  |Arial|-}";
}

void TestDocxReader::paragraphs()
{
    QFETCH(QString, body);
    QFETCH(QString, styles);
    QFETCH(QString, expected);
    const Reading reading = read(DocxReader::from_bytes(package(B::document(body), styles)));
    QCOMPARE(reading.error, QString());
    QVERIFY(reading.ok);
    QCOMPARE(describe(reading.paragraphs), expected);
}

void TestDocxReader::namespaces_data()
{
    QTest::addColumn<QByteArray>("document");
    const QString w = QLatin1String(B::W_NS);
    const QString body =
        QStringLiteral("<%1p><%1pPr><%1pStyle %2val=\"ListBullet\"/><%1spacing %2line=\"360\"/></%1pPr>"
                       "<%1r><%1rPr><%1rFonts %2ascii=\"Times New Roman\"/><%1sz %2val=\"24\"/></%1rPr>"
                       "<%1t>text</%1t></%1r></%1p>");

    QTest::addRow("usual prefix") << QStringLiteral("<w:document xmlns:w=\"%1\"><w:body>%2</w:body></w:document>")
                                         .arg(w, body.arg(QStringLiteral("w:"), QStringLiteral("w:")))
                                         .toUtf8();
    QTest::addRow("another prefix") << QStringLiteral(
                                           "<ns0:document xmlns:ns0=\"%1\"><ns0:body>%2</ns0:body></ns0:document>")
                                           .arg(w, body.arg(QStringLiteral("ns0:"), QStringLiteral("ns0:")))
                                           .toUtf8();
    QTest::addRow("default namespace for elements")
        << QStringLiteral("<document xmlns=\"%1\" xmlns:x=\"%1\"><body>%2</body></document>")
               .arg(w, body.arg(QString(), QStringLiteral("x:")))
               .toUtf8();
    QTest::addRow("prefix bound deeper down")
        << QStringLiteral("<w:document xmlns:w=\"%1\"><w:body><q:p xmlns:q=\"%1\">%2</q:p></w:body></w:document>")
               .arg(w, body.arg(QStringLiteral("q:"), QStringLiteral("q:")).mid(5).chopped(6))
               .toUtf8();
    QTest::addRow("strict namespace")
        << QStringLiteral("<w:document xmlns:w=\"http://purl.oclc.org/ooxml/wordprocessingml/main\"><w:body>%1"
                          "</w:body></w:document>")
               .arg(body.arg(QStringLiteral("w:"), QStringLiteral("w:")))
               .toUtf8();
    QTextCodec* utf16 = QTextCodec::codecForName("UTF-16LE");
    QTest::addRow("UTF-16 document") << utf16->fromUnicode(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><w:document xmlns:w=\"%1\">"
                       "<w:body>%2</w:body></w:document>")
            .arg(w, body.arg(QStringLiteral("w:"), QStringLiteral("w:"))));
}

void TestDocxReader::namespaces()
{
    QFETCH(QByteArray, document);
    const Reading reading = read(DocxReader::from_bytes(package(document)));
    QCOMPARE(reading.error, QString());
    QCOMPARE(describe(reading.paragraphs), QStringLiteral("[List Bullet|1.5] \"text\" {text|Times New Roman|12}"));
}

void TestDocxReader::failures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QByteArray good = package(B::document(B::paragraph(B::run(QStringLiteral("x")))));
    const QString not_zip = QStringLiteral("Not a DOCX file: not a zip archive, or a truncated one");

    QTest::addRow("not a zip") << QByteArray("%PDF-1.4 this is not a zip") << not_zip;
    QTest::addRow("empty file") << QByteArray() << QStringLiteral("Not a DOCX file: the file is empty");
    QTest::addRow("truncated zip") << good.left(good.size() / 2) << not_zip;
    QTest::addRow("no word/document.xml") << DocxBuilder().add(QStringLiteral("word/other.xml"), "<x/>").bytes()
                                          << QStringLiteral("Not a DOCX file: word/document.xml is missing");
    QTest::addRow("mismatched tag")
        << package("<?xml version=\"1.0\"?>\n<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/"
                   "2006/main\">\n<w:body><w:p></w:r></w:body></w:document>")
        << QStringLiteral("Damaged DOCX file: malformed XML in word/document.xml at line 3 (mismatched tag)");
    QTest::addRow("truncated XML")
        << package(B::document(B::paragraph(B::run(QStringLiteral("some text")))).chopped(30))
        << QStringLiteral("Damaged DOCX file: malformed XML in word/document.xml at line 2 (unclosed token)");
    const QByteArray text_cut = B::document(B::paragraph(B::run(QStringLiteral("some text"))));
    QTest::addRow("truncated inside text")
        << package(text_cut.left(text_cut.indexOf("some text") + 4))
        << QStringLiteral("Damaged DOCX file: malformed XML in word/document.xml at line 2 (no element found)");
    QTest::addRow("truncated inside a tag")
        << package(B::document(QString()).left(120))
        << QStringLiteral("Damaged DOCX file: malformed XML in word/document.xml at line 2 (unclosed token)");
    QTest::addRow("empty document part") << package(QByteArray())
                                         << QStringLiteral("Damaged DOCX file: malformed XML in word/document.xml at "
                                                           "line 1 (no element found)");
    QTest::addRow("not in its declared encoding")
        << package("<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?><w:document xmlns:w=\"" + QByteArray(B::W_NS) +
                   "\"><w:body><w:p><w:r><w:t>\x1b$B\x02aso</w:t></w:r></w:p></w:body></w:document>")
        << QStringLiteral("Damaged DOCX file: word/document.xml is not in the character encoding it declares");
    QTest::addRow("not XML") << package(QByteArray("\x00\x01\x02 binary", 10))
                             << QStringLiteral("Damaged DOCX file: malformed XML in word/document.xml at line 1 "
                                               "(not well-formed (invalid token))");
    const QByteArray root = "<w:document xmlns:w=\"" + QByteArray(B::W_NS) + "\">";
    QTest::addRow("unbound prefix")
        << package(root + "<w:body><x:p/></w:body></w:document>")
        << QStringLiteral("Damaged DOCX file: malformed XML in word/document.xml at line 1 (unbound prefix)");
    QTest::addRow("the same attribute twice through two prefixes")
        << package("<w:document xmlns:w=\"" + QByteArray(B::W_NS) + "\" xmlns:v=\"" + QByteArray(B::W_NS) +
                   "\"><w:body><w:p w:rsidR=\"1\" v:rsidR=\"2\"/></w:body></w:document>")
        << QStringLiteral("Damaged DOCX file: malformed XML in word/document.xml at line 1 (duplicate attribute)");
    QTest::addRow("junk after the document element")
        << package(root + "<w:body/></w:document><w:p/>")
        << QStringLiteral("Damaged DOCX file: malformed XML in word/document.xml at line 1 (junk after document "
                          "element)");
    QTest::addRow("undefined entity")
        << package(root + "<w:body><w:p><w:r><w:t>&nbsp;</w:t></w:r></w:p></w:body></w:document>")
        << QStringLiteral("Damaged DOCX file: malformed XML in word/document.xml at line 1 (undefined entity)");
    QTest::addRow("document type declaration")
        << package("<?xml version=\"1.0\"?><!DOCTYPE w:document><w:document xmlns:w=\"http://schemas.openxmlformats."
                   "org/wordprocessingml/2006/main\"><w:body/></w:document>")
        << QStringLiteral("Refused DOCX file: word/document.xml contains a document type declaration");
    QTest::addRow("entity bomb")
        << package("<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;"
                   "&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;"
                   "&c;\">]><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                   "<w:body><w:p><w:r><w:t>&d;&d;&d;&d;&d;&d;&d;&d;</w:t></w:r></w:p></w:body></w:document>")
        << QStringLiteral("Refused DOCX file: word/document.xml contains a document type declaration");
    QTest::addRow("document type declaration in the styles")
        << DocxBuilder()
               .set_document(B::document(QString()))
               .set_styles("<?xml version=\"1.0\"?><!DOCTYPE w:styles [<!ENTITY e \"x\">]><w:styles xmlns:w=\"" +
                           QByteArray(B::W_NS) + "\"/>")
               .bytes()
        << QStringLiteral("Refused DOCX file: word/styles.xml contains a document type declaration");
    QTest::addRow("malformed styles")
        << DocxBuilder().set_document(B::document(QString())).set_styles(B::styles(QStringLiteral("<w:style>"))).bytes()
        << QStringLiteral("Damaged DOCX file: malformed XML in word/styles.xml at line 2 (mismatched tag)");
    QTest::addRow("root is not a document")
        << package("<html><body><p>hello</p></body></html>")
        << QStringLiteral("Not a DOCX file: word/document.xml is not a WordprocessingML document");
    QTest::addRow("w prefix bound to another namespace")
        << package("<w:document xmlns:w=\"urn:not-wordprocessing\"><w:body><w:p/></w:body></w:document>")
        << QStringLiteral("Not a DOCX file: word/document.xml is not a WordprocessingML document");
    QTest::addRow("styles root is not a styles part")
        << DocxBuilder().set_document(B::document(QString())).set_styles("<w:numbering xmlns:w=\"urn:x\"/>").bytes()
        << QStringLiteral("Not a DOCX file: word/styles.xml is not a WordprocessingML styles part");
    QTest::addRow("nesting too deep") << package(nested(1000))
                                      << QStringLiteral("Refused DOCX file: word/document.xml nests elements more than "
                                                        "1000 deep");
    QTest::addRow("nesting exactly at the limit") << package(nested(998)) << QString();

    // What Word writes when it is no zip archive: a compound file, read only as far as its directory.
    const QString protected_docx = QStringLiteral("The DOCX file is password-protected");
    const QString doc = QStringLiteral("This is a Word 97\u20132003 .doc file, not a DOCX file");
    const QByteArray encrypted =
        build_compound_file({QStringLiteral("EncryptionInfo"), QStringLiteral("EncryptedPackage")});
    QTest::addRow("password-protected") << encrypted << protected_docx;
    QTest::addRow("Word 97-2003 document")
        << build_compound_file({QStringLiteral("1Table"), QStringLiteral("WordDocument")}) << doc;
    QTest::addRow("stream names compared without case") << build_compound_file({QStringLiteral("worddocument")}) << doc;
    const QStringList four{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    QTest::addRow("stream in the second directory sector")
        << build_compound_file(four + QStringList{QStringLiteral("EncryptedPackage")}) << protected_docx;
    QTest::addRow("another compound file") << build_compound_file({QStringLiteral("Workbook")}) << not_zip;
    QTest::addRow("a name that only begins alike") << build_compound_file({QStringLiteral("WordDocuments")}) << not_zip;
    QByteArray storage = build_compound_file({QStringLiteral("WordDocument")});
    storage[1024 + 128 + 66] = 1;
    QTest::addRow("a storage of that name is no stream") << storage << not_zip;
    QTest::addRow("only the signature") << encrypted.left(8) << not_zip;
    QTest::addRow("cut off before its directory") << encrypted.left(1500) << not_zip;
    QByteArray far = encrypted;
    far.replace(48, 4, "\xff\xff\xff\x00", 4);
    QTest::addRow("directory past the end of the file") << far << not_zip;
    QByteArray shift = encrypted;
    shift[30] = 10;
    QTest::addRow("sector size of neither version") << shift << not_zip;
    // A directory chain that runs in a circle, never reaching a stream looked for, still ends.
    QByteArray circle = build_compound_file(four + four);
    circle.replace(compound_file_fat_entry(2), 4, "\x01\x00\x00\x00", 4);
    QTest::addRow("directory chain in a circle") << circle << not_zip;
    QByteArray self = build_compound_file({QStringLiteral("Workbook")});
    self.replace(compound_file_fat_entry(1), 4, "\x01\x00\x00\x00", 4);
    QTest::addRow("directory sector its own successor") << self << not_zip;
}

void TestDocxReader::failures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const Reading reading = read(DocxReader::from_bytes(bytes));
    QCOMPARE(reading.error, message);
    QCOMPARE(reading.ok, message.isEmpty());
}

// The result carries the parser's complaint; a batch run's standard error must not.
void TestDocxReader::parser_messages_stay_off_standard_error()
{
    QTemporaryFile captured;
    QVERIFY(captured.open());
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(captured.handle(), STDERR_FILENO);
    const Reading reading = read(DocxReader::from_bytes(package(B::document(QStringLiteral("<w:p></w:r>")))));
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    QVERIFY(!reading.ok);
    QVERIFY(reading.error.contains(QLatin1String("mismatched tag")));
    QCOMPARE(QString::fromUtf8(captured.readAll()), QString());
}

void TestDocxReader::xml_parsing_check_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("reason");
    QTest::addRow("namespaced document") << B::document(B::paragraph(B::run(QStringLiteral("ok")))) << QString();
    QTest::addRow("mismatched tag") << QByteArray("<a><b></a>")
                                    << "libxml2 cannot parse XML: Opening and ending tag mismatch: b line 1 and a";
    QTest::addRow("empty") << QByteArray() << "libxml2 cannot parse XML: Extra content at the end of the document";
}

void TestDocxReader::xml_parsing_check()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, reason);
    QCOMPARE(check_xml_parsing(xml), reason);
}

void TestDocxReader::file_failures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::addRow("missing file") << "missing.docx"
                                  << "Cannot open the file: No such file or directory";
    QTest::addRow("a folder") << "folder.docx"
                              << "Cannot open the file: file to open is a directory";
    // A FIFO would block an open for reading until a writer came: the test would hang.
    QTest::addRow("a FIFO") << "fifo.docx"
                            << "Cannot open the file: not a regular file";
    QTest::addRow("a link to a FIFO") << "link-to-fifo.docx"
                                      << "Cannot open the file: not a regular file";
    QTest::addRow("a device") << "/dev/null"
                              << "Cannot open the file: not a regular file";
    QTest::addRow("a link to nothing") << "dangling.docx"
                                       << "Cannot open the file: No such file or directory";
}

void TestDocxReader::file_failures()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.docx")));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo.docx"))).constData(), 0600), 0);
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("fifo.docx")), dir.filePath(QStringLiteral("link-to-fifo.docx"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.docx")), dir.filePath(QStringLiteral("dangling.docx"))));
    const Reading reading = read(DocxReader::from_file(name.startsWith(QLatin1Char('/')) ? name : dir.filePath(name)));
    QVERIFY(!reading.ok);
    QCOMPARE(reading.error, message);
    // A link to a regular file is read through.
    const QString real = dir.filePath(QStringLiteral("real.docx"));
    QVERIFY(DocxBuilder().set_document(B::document(B::paragraph(B::run(QStringLiteral("x"))))).write(real));
    QVERIFY(QFile::link(real, dir.filePath(QStringLiteral("link.docx"))));
    const Reading linked = read(DocxReader::from_file(dir.filePath(QStringLiteral("link.docx"))));
    QCOMPARE(linked.error, QString());
    QCOMPARE(describe(linked.paragraphs), QStringLiteral("[|-] \"x\" {x|-|-}"));
}

void TestDocxReader::limits_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("inflate_cap");
    QTest::addColumn<qint64>("max_token");
    QTest::addColumn<qint64>("max_text");
    QTest::addColumn<QString>("message");
    const qint64 defaults = 0;
    const QByteArray big = B::document(B::paragraph(B::run(B::words(20000))));  // about 100 KB
    QTest::addRow("inflated beyond the cap") << package(big) << qint64(64 * 1024) << defaults << defaults
                                             << "Refused DOCX file: word/document.xml inflates to more than 64 KiB";
    QTest::addRow("inflated exactly to the cap") << package(big) << qint64(big.size()) << defaults << defaults << "";
    QTest::addRow("styles inflated beyond the cap")
        << DocxBuilder()
               .set_document(B::document(QString()))
               .set_styles(B::styles(QString(3000, QLatin1Char(' '))))
               .bytes()
        << qint64(1000) << defaults << defaults
        << "Refused DOCX file: word/styles.xml inflates to more than 1000 bytes";
    QTest::addRow("one tag longer than the limit")
        << package(B::document(QStringLiteral("<w:p w:rsidR=\"%1\"/>").arg(QString(200 * 1024, QLatin1Char('a')))))
        << defaults << qint64(16 * 1024) << defaults
        << "Refused DOCX file: word/document.xml has a single XML tag longer than 16 KiB";
    QTest::addRow("long text is not one tag") << package(big) << defaults << qint64(16 * 1024) << defaults << "";
    QTest::addRow("more text than the limit") << package(big) << defaults << defaults << qint64(64 * 1024)
                                              << "Refused DOCX file: word/document.xml holds more than 64 KiB of text";
    QTest::addRow("empty paragraphs count against the text limit")
        << package(B::document(QStringLiteral("<w:p/>").repeated(2000))) << defaults << defaults << qint64(1024)
        << "Refused DOCX file: word/document.xml holds more than 1 KiB of text";
    QTest::addRow("tabs and breaks count against the text limit")
        << package(B::document(
               QStringLiteral("<w:p><w:r>%1</w:r></w:p>").arg(QStringLiteral("<w:tab/><w:br/>").repeated(1000))))
        << defaults << defaults << qint64(1024) << "Refused DOCX file: word/document.xml holds more than 1 KiB of text";
    QTest::addRow("style names count against the limit")
        << package(B::document(QString()), B::paragraph_style(QStringLiteral("S"), QString(2000, QLatin1Char('n'))))
        << defaults << defaults << qint64(1024)
        << "Refused DOCX file: word/styles.xml holds more than 1 KiB of style names";
    QFile bomb(QStringLiteral(BRINMOOR_FIXTURES_DIR "/docx/zip_bomb.docx"));
    QVERIFY(bomb.open(QIODevice::ReadOnly));
    QTest::addRow("zip bomb at the default cap")
        << bomb.readAll() << defaults << defaults << defaults
        << "Refused DOCX file: word/document.xml inflates to more than 256 MiB";
}

void TestDocxReader::limits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, inflate_cap);
    QFETCH(qint64, max_token);
    QFETCH(qint64, max_text);
    QFETCH(QString, message);
    DocxReader reader = DocxReader::from_bytes(bytes);
    if (inflate_cap)
        reader.limits.inflate_cap = inflate_cap;
    if (max_token)
        reader.limits.max_token = max_token;
    if (max_text)
        reader.limits.max_text = max_text;
    const Reading reading = read(reader);
    QCOMPARE(reading.error, message);
    QCOMPARE(reading.ok, message.isEmpty());
}

void TestDocxReader::work_budget_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("max_work");
    QTest::addColumn<qint64>("max_text");
    QTest::addColumn<QString>("message");
    const qint64 defaults = 0;
    const QString too_complex = QStringLiteral("the document is too complex to mark");
    const QString empty_runs = QStringLiteral("<w:p>%1</w:p>").arg(QStringLiteral("<w:r/>").repeated(20000));
    // A document part of three elements and no attributes (namespace declarations are neither).
    const QByteArray three = DocxBuilder().set_document(B::document(QStringLiteral("<w:p/>"))).bytes();

    QTest::addRow("a paragraph of empty runs")
        << package(B::document(empty_runs)) << qint64(10000) << defaults << too_complex;
    QTest::addRow("the same within the budget") << package(B::document(empty_runs)) << qint64(30000) << defaults << "";
    QTest::addRow("deep elements") << package(nested(900)) << qint64(500) << defaults << too_complex;
    QTest::addRow("attributes count as work") << package(B::document(QStringLiteral("<w:p %1/>").arg([] {
        QString attributes;
        for (int i = 0; i < 5000; ++i)
            attributes += QStringLiteral(" w:a%1=\"\"").arg(i);
        return attributes;
    }()))) << qint64(3000) << defaults << too_complex;
    QTest::addRow("many style definitions")
        << package(B::document(QString()), QStringLiteral("<w:style w:styleId=\"s\"/>").repeated(5000)) << qint64(8000)
        << defaults << too_complex;
    QTest::addRow("styles and document share the budget")
        << package(B::document(empty_runs), QStringLiteral("<w:style w:styleId=\"s\"/>").repeated(5000))
        << qint64(30000) << defaults << too_complex;
    QTest::addRow("exactly the work of the file") << three << qint64(3) << defaults << "";
    QTest::addRow("one unit short") << three << qint64(2) << defaults << too_complex;
    // Each entry of the style table costs memory beyond its text.
    QTest::addRow("tiny styles count their entries against the style-name limit")
        << package(B::document(QString()),
                   [] {
                       QString styles;
                       for (int i = 0; i < 100; ++i)
                           styles += QStringLiteral("<w:style w:styleId=\"s%1\"/>").arg(i);
                       return styles;
                   }())
        << defaults << qint64(4096) << "Refused DOCX file: word/styles.xml holds more than 4 KiB of style names";
    // A typeface lives only as long as its run: long ones are not text kept.
    QTest::addRow("long typeface names are not kept")
        << package(B::document(
               B::paragraph(B::run(QStringLiteral("x"), QString(64 * 1024, QLatin1Char('T'))).repeated(30))))
        << defaults << qint64(64 * 1024) << "";
}

void TestDocxReader::work_budget()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, max_work);
    QFETCH(qint64, max_text);
    QFETCH(QString, message);
    DocxReader reader = DocxReader::from_bytes(bytes);
    if (max_work)
        reader.limits.max_work = max_work;
    if (max_text)
        reader.limits.max_text = max_text;
    const Reading reading = read(reader);
    QCOMPARE(reading.error, message);
    QCOMPARE(reading.ok, message.isEmpty());
    if (max_work && message.isEmpty())
        QVERIFY(reader.work_done() <= max_work);
}

// Each run goes to the visitor as it ends, before its paragraph, and shares nothing with the next.
void TestDocxReader::runs_are_reported_as_they_end()
{
    const int count = 200000;
    const QString typeface(100 * 1024, QLatin1Char('F'));
    const QByteArray bytes = package(
        B::document(QStringLiteral("<w:p>%1%2</w:p><w:p/>")
                        .arg(QStringLiteral("<w:r/>").repeated(count), B::run(QStringLiteral("end"), typeface, 24))));
    DocxReader reader = DocxReader::from_bytes(bytes);
    int runs = 0;
    int paragraphs = 0;
    int runs_before_first_paragraph = -1;
    QString last;
    reader.read(
        [&](const DocxParagraph&) {
            if (paragraphs++ == 0)
                runs_before_first_paragraph = runs;
        },
        [&](const DocxRun& run) {
            ++runs;
            last = from_utf8(run.text) + QLatin1Char('|') +
                   QString::number(run.typeface ? int(run.typeface->size()) : -1) + QLatin1Char('|') +
                   QString::number(run.size_pt.value_or(-1));
        });
    QCOMPARE(paragraphs, 2);
    QCOMPARE(runs, count + 1);
    QCOMPARE(runs_before_first_paragraph, count + 1);
    QCOMPARE(last, QStringLiteral("end|102400|12"));
}

// The window closing mid-file: a read in progress stops soon, a later read is unaffected.
void TestDocxReader::abort_stops_a_read_in_progress()
{
    const QString paragraph =
        QStringLiteral("<w:p>%1</w:p>").arg(QStringLiteral("<w:r><w:t>x</w:t></w:r>").repeated(5000));
    const QByteArray bytes = package(B::document(paragraph.repeated(20)));
    int paragraphs = 0;
    QString message;
    try {
        DocxReader reader = DocxReader::from_bytes(bytes);
        reader.read([&](const DocxParagraph&) {
            if (++paragraphs == 1)
                DocxReader::abort_all();
        });
    } catch (const DocxError& error) {
        message = error.text;
    }
    QCOMPARE(message, QStringLiteral("Reading the document was stopped"));
    QVERIFY2(paragraphs < 3, qPrintable(QString::number(paragraphs)));

    paragraphs = 0;
    DocxReader again = DocxReader::from_bytes(bytes);
    again.read([&](const DocxParagraph&) { ++paragraphs; });
    QCOMPARE(paragraphs, 20);
}

void TestDocxReader::package_parts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");  // the paragraphs, or the error
    const QString office = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
    const QString strict = QStringLiteral("http://purl.oclc.org/ooxml/officeDocument/relationships/");
    const QString main_document = office + QStringLiteral("officeDocument");
    const QByteArray body = B::document(B::paragraph(B::run(QStringLiteral("main")), QStringLiteral("H")));
    const QByteArray stub = B::document(B::paragraph(B::run(QStringLiteral("STUB"))));
    const QByteArray styles = B::styles(B::paragraph_style(QStringLiteral("H"), QStringLiteral("Found")));
    const QByteArray usual_styles = B::styles(B::paragraph_style(QStringLiteral("H"), QStringLiteral("Usual")));
    const QString found = QStringLiteral("[Found|-] \"main\" {main|-|-}");
    auto package_rels = [](const QString& type, const QString& target) { return B::relationships({{type, target}}); };

    QTest::addRow("parts named by relationships")
        << DocxBuilder()
               .add(QStringLiteral("_rels/.rels"), package_rels(main_document, QStringLiteral("content/main.xml")))
               .add(QStringLiteral("content/main.xml"), body)
               .add(QStringLiteral("content/_rels/main.xml.rels"),
                    package_rels(office + QStringLiteral("styles"), QStringLiteral("../shared/st.xml")))
               .add(QStringLiteral("shared/st.xml"), styles)
               .bytes()
        << found;
    QTest::addRow("absolute targets and strict types")
        << DocxBuilder()
               .add(QStringLiteral("_rels/.rels"),
                    package_rels(strict + QStringLiteral("officeDocument"), QStringLiteral("/content/main.xml")))
               .add(QStringLiteral("content/main.xml"), body)
               .add(QStringLiteral("content/_rels/main.xml.rels"),
                    package_rels(strict + QStringLiteral("styles"), QStringLiteral("/shared/st.xml")))
               .add(QStringLiteral("shared/st.xml"), styles)
               .bytes()
        << found;
    QTest::addRow("a stub at the usual names is not read")
        << DocxBuilder()
               .add(QStringLiteral("_rels/.rels"), package_rels(main_document, QStringLiteral("content/main.xml")))
               .add(QStringLiteral("content/main.xml"), body)
               .add(QStringLiteral("content/_rels/main.xml.rels"),
                    package_rels(office + QStringLiteral("styles"), QStringLiteral("st.xml")))
               .add(QStringLiteral("content/st.xml"), styles)
               .set_document(stub)
               .set_styles(usual_styles)
               .bytes()
        << found;
    QTest::addRow("the first main document relationship")
        << DocxBuilder()
               .add(QStringLiteral("_rels/.rels"),
                    B::relationships({{office + QStringLiteral("extended-properties"), QStringLiteral("app.xml")},
                                      {main_document, QStringLiteral("word/document.xml")},
                                      {main_document, QStringLiteral("word/other.xml")}}))
               .set_document(body)
               .add(QStringLiteral("word/other.xml"), stub)
               .set_styles(usual_styles)
               .bytes()
        << "[Usual|-] \"main\" {main|-|-}";
    QTest::addRow("styles by the usual name when the document has no relationships")
        << DocxBuilder()
               .add(QStringLiteral("_rels/.rels"), package_rels(main_document, QStringLiteral("word/document.xml")))
               .set_document(body)
               .set_styles(usual_styles)
               .bytes()
        << "[Usual|-] \"main\" {main|-|-}";
    QTest::addRow("no styles when the document's relationships name none")
        << DocxBuilder()
               .add(QStringLiteral("_rels/.rels"), package_rels(main_document, QStringLiteral("word/document.xml")))
               .add(QStringLiteral("word/_rels/document.xml.rels"),
                    package_rels(office + QStringLiteral("settings"), QStringLiteral("settings.xml")))
               .set_document(body)
               .set_styles(usual_styles)
               .bytes()
        << "[|-] \"main\" {main|-|-}";
    QTest::addRow("part names in another case")
        << DocxBuilder()
               .add(QStringLiteral("_rels/.rels"), package_rels(main_document, QStringLiteral("Word/Document.xml")))
               .add(QStringLiteral("word/document.xml"), body)
               .add(QStringLiteral("WORD/_RELS/DOCUMENT.XML.RELS"),
                    package_rels(office + QStringLiteral("styles"), QStringLiteral("Styles.XML")))
               .set_styles(styles)
               .bytes()
        << found;

    QTest::addRow("a document part in two cases")
        << DocxBuilder().set_document(body).add(QStringLiteral("WORD/DOCUMENT.XML"), stub).bytes()
        << "Refused DOCX file: the package holds more than one part named WORD/DOCUMENT.XML, letter case aside";
    QTest::addRow("any part in two cases")
        << DocxBuilder().set_document(body).add(QStringLiteral("a.png"), "1").add(QStringLiteral("A.PNG"), "2").bytes()
        << "Refused DOCX file: the package holds more than one part named A.PNG, letter case aside";
    QTest::addRow("relationships without a main document")
        << DocxBuilder()
               .add(QStringLiteral("_rels/.rels"),
                    package_rels(office + QStringLiteral("extended-properties"), QStringLiteral("docProps/app.xml")))
               .set_document(body)
               .bytes()
        << "Not a DOCX file: the package relationships name no main document part";
    QTest::addRow("an external main document")
        << DocxBuilder()
               .add(QStringLiteral("_rels/.rels"),
                    B::relationships(
                        {{main_document, QStringLiteral("http://example.org/d.xml"), QStringLiteral("External")}}))
               .set_document(body)
               .bytes()
        << "Not a DOCX file: the package relationships name no main document part";
    QTest::addRow("a target outside the package")
        << DocxBuilder()
               .add(QStringLiteral("_rels/.rels"), package_rels(main_document, QStringLiteral("../word/document.xml")))
               .set_document(body)
               .bytes()
        << "Not a DOCX file: the package relationships name no main document part";
    QTest::addRow("the main document named is missing")
        << DocxBuilder()
               .add(QStringLiteral("_rels/.rels"), package_rels(main_document, QStringLiteral("word/main.xml")))
               .set_document(body)
               .bytes()
        << "Not a DOCX file: word/main.xml is missing";
    // A part's name is the package's own text: a %N in it stays as it is in every message.
    QTest::addRow("a part named with placeholders, nested too deep")
        << DocxBuilder()
               .add(QStringLiteral("_rels/.rels"), package_rels(main_document, QStringLiteral("word/%2doc%1.xml")))
               .add(QStringLiteral("word/%2doc%1.xml"), nested(1000))
               .bytes()
        << "Refused DOCX file: word/%2doc%1.xml nests elements more than 1000 deep";
    QTest::addRow("a part named with placeholders, malformed")
        << DocxBuilder()
               .add(QStringLiteral("_rels/.rels"), package_rels(main_document, QStringLiteral("word/%3%1.xml")))
               .add(QStringLiteral("word/%3%1.xml"), B::document(QStringLiteral("<w:p></w:r>")))
               .bytes()
        << "Damaged DOCX file: malformed XML in word/%3%1.xml at line 2 (mismatched tag)";
    QTest::addRow("package relationships that are not relationships")
        << DocxBuilder().add(QStringLiteral("_rels/.rels"), "<Relationships/>").set_document(body).bytes()
        << "Not a DOCX file: _rels/.rels is not a relationships part";
    QTest::addRow("relationships beyond their cap")
        << DocxBuilder()
               .add(QStringLiteral("_rels/.rels"),
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                        QByteArray(1024 * 1024, ' ') + "</Relationships>")
               .set_document(body)
               .bytes()
        << "Refused DOCX file: _rels/.rels inflates to more than 1 MiB";
    QTest::addRow("malformed package relationships")
        << DocxBuilder()
               .add(QStringLiteral("_rels/.rels"),
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">")
               .set_document(body)
               .bytes()
        << "Damaged DOCX file: malformed XML in _rels/.rels at line 1 (no element found)";
}

void TestDocxReader::package_parts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const Reading reading = read(DocxReader::from_bytes(bytes));
    QCOMPARE(reading.ok ? describe(reading.paragraphs) : reading.error, expected);
}

void TestDocxReader::word_processor_documents_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("paragraphs");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addRow("essay") << "essay_word_processor.docx" << 6 << "[Normal|1.5]"
                           << "[Normal|1.5]";
    QTest::addRow("lists") << "lists_word_processor.docx" << 8 << "[Normal|1.5]"
                           << "[List Bullet|1.5]";
    QTest::addRow("other stories, stored without compression")
        << "stories_stored.docx" << 3 << "[Normal|1.5] \"First body paragraph with a footnote"
        << "[Normal|1] \"Third body paragraph";
    QTest::addRow("other stories") << "stories_word_processor.docx" << 3
                                   << "[Normal|1.5] \"First body paragraph with a footnote and more body text.\" "
                                      "{First body paragraph with a footnote|Times New Roman|12} {|-|-} "
                                      "{ and more body text.|Times New Roman|12}"
                                   << "[Normal|1] \"Third body paragraph in Arial at single spacing.\" "
                                      "{Third body paragraph in Arial at single spacing.|Arial|11}";
}

void TestDocxReader::word_processor_documents()
{
    QFETCH(QString, file);
    QFETCH(int, paragraphs);
    QFETCH(QString, first);
    QFETCH(QString, last);
    const Reading reading = read(DocxReader::from_file(QStringLiteral(BRINMOOR_FIXTURES_DIR "/docx/") + file));
    QCOMPARE(reading.error, QString());
    QCOMPARE(reading.paragraphs.size(), paragraphs);
    QVERIFY2(describe({reading.paragraphs.first()}).startsWith(first),
             qPrintable(describe({reading.paragraphs.first()})));
    QVERIFY2(describe({reading.paragraphs.last()}).startsWith(last), qPrintable(describe({reading.paragraphs.last()})));
    // Headers, footers, footnotes, tables and text boxes are other stories.
    const QString all = describe(reading.paragraphs);
    for (const char* word : {"HEADERWORD", "FOOTERWORD", "FOOTNOTEWORD", "TABLEWORD", "TEXTBOXWORD"})
        QVERIFY2(!all.contains(QLatin1String(word)), word);
}

void TestDocxReader::file_and_bytes_read_alike()
{
    const QString path = QStringLiteral(BRINMOOR_FIXTURES_DIR "/docx/stories_word_processor.docx");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const Reading from_file = read(DocxReader::from_file(path));
    const Reading from_bytes = read(DocxReader::from_bytes(file.readAll()));
    QVERIFY(from_file.ok);
    QCOMPARE(describe(from_bytes.paragraphs), describe(from_file.paragraphs));
}

// The work budget stands ten times above what a real 100,000-word essay needs.
void TestDocxReader::budget_is_far_beyond_a_long_essay()
{
    DocxReader reader =
        DocxReader::from_file(QStringLiteral(BRINMOOR_FIXTURES_DIR "/docx/long_essay_word_processor.docx"));
    const Reading reading = read(reader);
    QCOMPARE(reading.error, QString());
    QVERIFY(reading.paragraphs.size() > 1000);
    QVERIFY2(reader.work_done() * 10 <= reader.limits.max_work, qPrintable(QString::number(reader.work_done())));
}

QTEST_GUILESS_MAIN(TestDocxReader)
#include "test_docx_reader.moc"
