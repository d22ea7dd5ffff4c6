#include "docx_builder.h"

#include "grading/assignment_grader.h"
#include "grading/docx_reader.h"
#include "grading/pdf_text_extractor.h"
#include "support/breakdown_entries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

using B = DocxBuilder;

const QString TNR = QStringLiteral("Times New Roman");
const QString FEEDBACK = QStringLiteral("Grading Complete. See breakdown for details.");

// A paragraph of one correctly formatted run (Times New Roman, 12 pt, 1.5 lines).
QString good(const QString& text, const QString& style = QString())
{
    return B::paragraph(B::run(text, TNR, 24), style, 360);
}

QString repeated(int times, const QString& xml)
{
    return xml.repeated(times);
}

QString styles()
{
    return B::paragraph_style(QStringLiteral("Normal"), QStringLiteral("Normal"), true) +
           B::paragraph_style(QStringLiteral("ListBullet"), QStringLiteral("List Bullet")) +
           B::paragraph_style(QStringLiteral("BulletText"), QStringLiteral("Bullet Text")) +
           B::paragraph_style(QStringLiteral("LowerList"), QStringLiteral("my list")) +
           B::paragraph_style(QStringLiteral("ListBulletId"), QStringLiteral("Plain")) +
           QStringLiteral("<w:style w:type=\"paragraph\" w:styleId=\"Formatted\"><w:name w:val=\"Formatted\"/><w:rPr>"
                          "<w:rFonts w:ascii=\"Times New Roman\"/><w:sz w:val=\"24\"/></w:rPr></w:style>");
}

QStringList entries(const GradingResult& result)
{
    QStringList list;
    for (const BreakdownEntry& e : result.breakdown)
        list.append(e.category + QLatin1Char('|') + e.marks() + QLatin1Char('|') + e.comment);
    return list;
}

// Three-letter keywords, none a substring of another: "qaa", "qab", ...
QStringList keywords(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list.append(QStringLiteral("q%1%2").arg(QChar(u'a' + i / 26)).arg(QChar(u'a' + i % 26)));
    return list;
}

const QString FONT_OK = QStringLiteral("Font Name|15/15|Correct (Times New Roman)");
const QString SIZE_OK = QStringLiteral("Font Size|15/15|Correct (12pt)");
const QString SIZE_LOST = QStringLiteral("Font Size|0/15|Lost 15 pts: Incorrect size detected.");
const QString SPACING_OK = QStringLiteral("Spacing|10/10|Correct (1.5 lines)");
const QString SPACING_LOST = QStringLiteral("Spacing|0/10|Lost 10 pts: Spacing is not 1.5 consistently.");
const QString PENALTY = QStringLiteral("Format Penalty|-40|Deduction: Used bullet points instead of paragraphs.");

QString font_lost(int pct)
{
    return QStringLiteral("Font Name|0/15|Lost 15 pts: Inconsistent font usage (%1% match).").arg(pct);
}
QString length_ok(int n)
{
    return QStringLiteral("Length|20/20|Met requirement (%1 words)").arg(n);
}
QString content(int pts, int pct)
{
    return QStringLiteral("Content|%1/40|Rubric match: %2%").arg(pts).arg(pct);
}
QString cap(int diff)
{
    return QStringLiteral("Cap Rule|-%1|Score capped at 80 due to minor formatting imperfections.").arg(diff);
}

}  // namespace

class TestAssignmentGrader : public QObject
{
    Q_OBJECT

private slots:
    void construction_data();
    void construction();
    void dispatch_data();
    void dispatch();
    void docx_rules_data();
    void docx_rules();
    void list_items_data();
    void list_items();
    void words_and_keywords_data();
    void words_and_keywords();
    void docx_failures_data();
    void docx_failures();
    void docx_work_budget();
    void pdf_rule_data();
    void pdf_rule();
    void pdf_failures_data();
    void pdf_failures();
    void pdf_reader_not_installed();
    void pdf_page_cap_data();
    void pdf_page_cap();
    void word_processor_files_data();
    void word_processor_files();

private:
    QString write_docx(const QString& body, const QString& name = QStringLiteral("S1.docx"));
    QString write_file(const QString& name, const QByteArray& bytes);
    QTemporaryDir dir_;
};

QString TestAssignmentGrader::write_docx(const QString& body, const QString& name)
{
    const QString path = dir_.filePath(name);
    if (!DocxBuilder().set_document(B::document(body)).set_styles(B::styles(styles())).write(path))
        return QString();
    return path;
}

QString TestAssignmentGrader::write_file(const QString& name, const QByteArray& bytes)
{
    const QString path = dir_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

void TestAssignmentGrader::construction_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("rubric");
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QStringList>("keywords");
    QTest::addRow("plain") << "/x/ABC123.docx"
                           << ""
                           << "ABC123.docx"
                           << ".docx" << QStringList();
    QTest::addRow("upper-case extension") << "/x/ABC123.DOCX"
                                          << "Economy  Trade"
                                          << "ABC123.DOCX"
                                          << ".docx" << QStringList{QStringLiteral("economy"), QStringLiteral("trade")};
    QTest::addRow("several dots") << "/x/ABC123.final.Pdf"
                                  << ""
                                  << "ABC123.final.Pdf"
                                  << ".pdf" << QStringList();
    QTest::addRow("leading dot only") << "/x/.docx"
                                      << ""
                                      << ".docx"
                                      << "" << QStringList();
    QTest::addRow("no extension") << "/x/README"
                                  << ""
                                  << "README"
                                  << "" << QStringList();
    QTest::addRow("blank rubric") << "a.docx"
                                  << " \t\u00a0\n "
                                  << "a.docx"
                                  << ".docx" << QStringList();
    QTest::addRow("rubric split on no-break and ideographic space")
        << "a.docx"
        << "one\u00a0two\u3000three"
        << "a.docx"
        << ".docx" << QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    QTest::addRow("rubric full lower-case mapping")
        << "a.docx"
        << "\u0130STANBUL \u03a3\u039f\u03a6\u0399\u0391"
        << "a.docx"
        << ".docx" << QStringList{QStringLiteral("i\u0307stanbul"), QStringLiteral("\u03c3\u03bf\u03c6\u03b9\u03b1")};
}

void TestAssignmentGrader::construction()
{
    QFETCH(QString, path);
    QFETCH(QString, rubric);
    QFETCH(QString, filename);
    QFETCH(QString, ext);
    QFETCH(QStringList, keywords);
    const AssignmentGrader grader(path, rubric);
    QCOMPARE(grader.filepath, path);
    QCOMPARE(grader.filename, filename);
    QCOMPARE(grader.ext, ext);
    QCOMPARE(grader.scheme.content.keywords, keywords);
}

void TestAssignmentGrader::dispatch_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("first_category");
    QTest::addRow("docx") << "S1.docx"
                          << "Font Name";
    QTest::addRow("upper-case DOCX") << "S2.DOCX"
                                     << "Font Name";
    QTest::addRow("pdf") << "S3.Pdf"
                         << "Format";
    QTest::addRow("txt") << "S4.txt"
                         << "Error";
    QTest::addRow("doc") << "S5.doc"
                         << "Error";
    QTest::addRow("name is only an extension") << ".docx"
                                               << "Error";
    QTest::addRow("docx in the middle") << "S6.docx.bak"
                                        << "Error";
}

void TestAssignmentGrader::dispatch()
{
    QFETCH(QString, name);
    QFETCH(QString, first_category);
    // Every file holds a valid document of the kind its name suggests, so only the name decides.
    const QString path = name.contains(QLatin1String("pdf"), Qt::CaseInsensitive)
                             ? write_file(name, build_pdf({QStringLiteral("hello")}))
                             : write_docx(good(QStringLiteral("hello")), name);
    QVERIFY(!path.isEmpty());
    const GradingResult result = AssignmentGrader(path).analyze();
    QVERIFY(!result.breakdown.isEmpty());
    QCOMPARE(result.breakdown.first().category, first_category);
    if (first_category == QLatin1String("Error")) {
        QCOMPARE(result.grade, 0);
        QCOMPARE(result.feedback, QStringLiteral("Unsupported file format."));
        QCOMPARE(entries(result), QStringList{QStringLiteral("Error|Not marked|File format not supported")});
    }
    QVERIFY(result.course_code.isEmpty());
}

void TestAssignmentGrader::docx_rules_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("rubric");
    QTest::addColumn<int>("grade");
    QTest::addColumn<QStringList>("breakdown");
    const QString w25 = B::words(25);
    const QString arial25 = B::paragraph(B::run(w25, QStringLiteral("Arial"), 24), QString(), 360);

    QTest::addRow("no paragraphs, empty rubric")
        << QString() << "" << 32
        << QStringList{font_lost(0), SIZE_LOST, SPACING_LOST,
                       QStringLiteral("Length|0/20|Lost 20 pts: Too short (0 words)."), content(32, 80)};
    QTest::addRow("perfect, exactly 500 words")
        << repeated(20, good(w25)) << "" << 92
        << QStringList{FONT_OK, SIZE_OK, SPACING_OK, length_ok(500), content(32, 80)};
    QTest::addRow("499 words") << repeated(19, good(w25)) + good(B::words(24)) << "" << 91
                               << QStringList{FONT_OK, SIZE_OK, SPACING_OK,
                                              QStringLiteral("Length|19/20|Lost 1 pts: Too short (499 words)."),
                                              content(32, 80)};
    QTest::addRow("24 words earn no length points")
        << good(B::words(24)) << "" << 72
        << QStringList{FONT_OK, SIZE_OK, SPACING_OK, QStringLiteral("Length|0/20|Lost 20 pts: Too short (24 words)."),
                       content(32, 80)};
    QTest::addRow("88%% typeface is capped at 80")
        << repeated(22, good(w25)) + repeated(3, arial25) << "" << 80
        << QStringList{FONT_OK, SIZE_OK, SPACING_OK, length_ok(625), content(32, 80), cap(12)};
    QTest::addRow("typeface at exactly 0.85 earns nothing")
        << repeated(17, good(w25)) + repeated(3, arial25) << "" << 77
        << QStringList{font_lost(85), SIZE_OK, SPACING_OK, length_ok(500), content(32, 80)};
    QTest::addRow("typefaces alternating run by run")
        << repeated(10, B::paragraph(B::run(w25 + QLatin1Char(' '), TNR, 24) + B::run(w25, QStringLiteral("Arial"), 24),
                                     QString(), 360))
        << "" << 77 << QStringList{font_lost(50), SIZE_OK, SPACING_OK, length_ok(500), content(32, 80)};
    QTest::addRow("30%% list items: penalty, no cap")
        << repeated(7, good(B::words(50))) + repeated(3, good(B::words(50), QStringLiteral("ListBullet"))) << "word"
        << 60 << QStringList{FONT_OK, SIZE_OK, SPACING_OK, length_ok(500), content(40, 100), PENALTY};
    QTest::addRow("list ratio exactly 0.2: no penalty")
        << repeated(16, good(w25)) + repeated(4, good(w25, QStringLiteral("ListBullet"))) << "word" << 100
        << QStringList{FONT_OK, SIZE_OK, SPACING_OK, length_ok(500), content(40, 100)};
    QTest::addRow("penalty does not go below zero")
        << B::paragraph(B::run(QStringLiteral("- a")), QStringLiteral("ListBullet")) << "" << 0
        << QStringList{font_lost(0),    SIZE_LOST,
                       SPACING_LOST,    QStringLiteral("Length|0/20|Lost 20 pts: Too short (2 words)."),
                       content(32, 80), PENALTY};
    QTest::addRow("typeface and size from a style are misses")
        << repeated(20, B::paragraph(B::run(w25), QStringLiteral("Formatted"), 360)) << "" << 62
        << QStringList{font_lost(0), SIZE_LOST, SPACING_OK, length_ok(500), content(32, 80)};
    QTest::addRow("longer typeface name containing it passes")
        << repeated(20, B::paragraph(B::run(w25, QStringLiteral("Times New Roman PS"), 24), QString(), 360)) << "" << 92
        << QStringList{FONT_OK, SIZE_OK, SPACING_OK, length_ok(500), content(32, 80)};
    QTest::addRow("typeface test is case-sensitive")
        << repeated(20, B::paragraph(B::run(w25, QStringLiteral("times new roman"), 24), QString(), 360)) << "" << 77
        << QStringList{font_lost(0), SIZE_OK, SPACING_OK, length_ok(500), content(32, 80)};
    QTest::addRow("11.5 pt is not 12 pt")
        << repeated(20, B::paragraph(B::run(w25, TNR, 23), QString(), 360)) << "" << 77
        << QStringList{FONT_OK, SIZE_LOST, SPACING_OK, length_ok(500), content(32, 80)};
    QTest::addRow("white-space runs are not counted")
        << repeated(20,
                    B::paragraph(B::run(w25, TNR, 24) + B::run(QStringLiteral(" \u00a0\t"), QStringLiteral("Arial")),
                                 QString(), 360))
        << "" << 92 << QStringList{FONT_OK, SIZE_OK, SPACING_OK, length_ok(500), content(32, 80)};
    QTest::addRow("white space beyond ASCII and Latin-1 is white space too")
        << repeated(20, B::paragraph(B::run(w25, TNR, 24) +
                                         B::run(QStringLiteral("\u3000\u2029\u202f\u2007"), QStringLiteral("Arial")),
                                     QString(), 360))
        << "" << 92 << QStringList{FONT_OK, SIZE_OK, SPACING_OK, length_ok(500), content(32, 80)};
    QTest::addRow("a zero-width space is not white space")
        << repeated(20, B::paragraph(B::run(w25, TNR, 24) + B::run(QStringLiteral("\u200b"), QStringLiteral("Arial")),
                                     QString(), 360))
        << "" << 62 << QStringList{font_lost(50), SIZE_LOST, SPACING_OK, length_ok(500), content(32, 80)};
    QTest::addRow("a character beyond the basic plane is visible")
        << repeated(20,
                    B::paragraph(B::run(w25, TNR, 24) + B::run(QStringLiteral(" \U0001F600"), QStringLiteral("Arial")),
                                 QString(), 360))
        << "" << 62 << QStringList{font_lost(50), SIZE_LOST, SPACING_OK, length_ok(520), content(32, 80)};
    QTest::addRow("runs inside hyperlinks are not counted, their words are")
        << repeated(20, B::paragraph(B::run(w25, TNR, 24) +
                                         QStringLiteral("<w:hyperlink>%1</w:hyperlink>")
                                             .arg(B::run(QStringLiteral(" link"), QStringLiteral("Arial"), 20)),
                                     QString(), 360))
        << "" << 92 << QStringList{FONT_OK, SIZE_OK, SPACING_OK, length_ok(520), content(32, 80)};
    // Moved text stays where it was as w:t: it counts once, where it went.
    const QString moved = B::run(w25, TNR, 24);
    QTest::addRow("a tracked move counts once")
        << B::paragraph(QStringLiteral("<w:moveFrom w:id=\"1\" w:author=\"a\">%1</w:moveFrom>").arg(moved), QString(),
                        360) +
               repeated(19, good(w25)) +
               B::paragraph(QStringLiteral("<w:moveTo w:id=\"2\" w:author=\"a\">%1</w:moveTo>").arg(moved), QString(),
                            360)
        << "" << 92 << QStringList{FONT_OK, SIZE_OK, SPACING_OK, length_ok(500), content(32, 80)};
    QTest::addRow("empty paragraphs count for spacing")
        << repeated(10, good(B::words(50))) + repeated(2, QStringLiteral("<w:p/>")) << "" << 80
        << QStringList{FONT_OK, SIZE_OK, SPACING_LOST, length_ok(500), content(32, 80), cap(2)};
    QTest::addRow("spacing of 2 lines fails")
        << repeated(20, B::paragraph(B::run(w25, TNR, 24), QString(), 480)) << "" << 80
        << QStringList{FONT_OK, SIZE_OK, SPACING_LOST, length_ok(500), content(32, 80), cap(2)};
    QTest::addRow("perfect formatting needs each ratio above 0.9")
        << repeated(9, good(B::words(50))) + B::paragraph(B::run(B::words(50), TNR, 24)) << "word" << 80
        << QStringList{FONT_OK, SIZE_OK, SPACING_OK, length_ok(500), content(40, 100), cap(20)};
}

void TestAssignmentGrader::docx_rules()
{
    QFETCH(QString, body);
    QFETCH(QString, rubric);
    QFETCH(int, grade);
    QFETCH(QStringList, breakdown);
    const QString path = write_docx(body);
    QVERIFY(!path.isEmpty());
    const GradingResult result = AssignmentGrader(path, rubric).analyze();
    QCOMPARE(entries(result), breakdown);
    QCOMPARE(result.grade, grade);
    QCOMPARE(result.feedback, FEEDBACK);
    // Marked without evidence, the same to the byte.
    AssignmentGrader plain(path, rubric);
    plain.evidence = false;
    const GradingResult without = plain.analyze();
    QCOMPARE(entries(without), breakdown);
    QCOMPARE(without.grade, grade);
    QCOMPARE(without.feedback, FEEDBACK);
}

void TestAssignmentGrader::list_items_data()
{
    QTest::addColumn<QString>("paragraph");
    QTest::addColumn<bool>("is_list");
    const QString text = QStringLiteral("Item text");
    auto p = [](const QString& t, const QString& style = QString()) { return B::paragraph(B::run(t), style); };
    QTest::addRow("bullet character") << p(QStringLiteral("\u2022 ") + text) << true;
    QTest::addRow("hyphen") << p(QStringLiteral("-") + text) << true;
    QTest::addRow("asterisk") << p(QStringLiteral("* ") + text) << true;
    QTest::addRow("1.") << p(QStringLiteral("1. ") + text) << true;
    QTest::addRow("2.") << p(QStringLiteral("2.") + text) << true;
    QTest::addRow("3.") << p(QStringLiteral("3. ") + text) << true;
    QTest::addRow("blanks then hyphen") << p(QStringLiteral("   - ") + text) << true;
    QTest::addRow("tab and no-break space then bullet") << p(QStringLiteral("\t\u00a0\u2022") + text) << true;
    QTest::addRow("prefix split over runs")
        << B::paragraph(B::run(QStringLiteral("1")) + B::run(QStringLiteral(". ") + text)) << true;
    QTest::addRow("4. is not a prefix") << p(QStringLiteral("4. ") + text) << false;
    QTest::addRow("two-digit number") << p(QStringLiteral("10. ") + text) << false;
    QTest::addRow("1) is not a prefix") << p(QStringLiteral("1) ") + text) << false;
    QTest::addRow("en dash is not a hyphen") << p(QStringLiteral("\u2013 ") + text) << false;
    QTest::addRow("zero-width space is not white space") << p(QStringLiteral("\u200b- ") + text) << false;
    QTest::addRow("hyphen inside the text") << p(QStringLiteral("well-known ") + text) << false;
    QTest::addRow("style named List Bullet") << p(text, QStringLiteral("ListBullet")) << true;
    QTest::addRow("style named Bullet Text") << p(text, QStringLiteral("BulletText")) << true;
    QTest::addRow("lower-case list in the style name") << p(text, QStringLiteral("LowerList")) << false;
    QTest::addRow("the style ID does not count") << p(text, QStringLiteral("ListBulletId")) << false;
}

void TestAssignmentGrader::list_items()
{
    QFETCH(QString, paragraph);
    QFETCH(bool, is_list);
    // One plain paragraph beside it: a list item makes the ratio 0.5, above the 0.2 threshold.
    const QString path = write_docx(paragraph + B::paragraph(B::run(QStringLiteral("Plain text"))));
    const GradingResult result = AssignmentGrader(path).analyze();
    QCOMPARE(result.breakdown.size(), 5 + int(is_list));
    QCOMPARE(result.breakdown.last().category == QLatin1String("Format Penalty"), is_list);
}

void TestAssignmentGrader::words_and_keywords_data()
{
    QTest::addColumn<QStringList>("paragraphs");
    QTest::addColumn<QString>("rubric");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("content");
    auto length = [](int n) {
        return QStringLiteral("Length|%1/20|Lost %2 pts: Too short (%3 words).").arg(n / 25).arg(20 - n / 25).arg(n);
    };
    QTest::addRow("paragraphs are joined by a space")
        << QStringList{QStringLiteral("one"), QStringLiteral("two")} << "onetwo" << length(2) << content(0, 0);
    QTest::addRow("no-break space separates words")
        << QStringList{QStringLiteral("one\u00a0two\u2007three\u202ffour")} << "" << length(4) << content(32, 80);
    QTest::addRow("zero-width space does not")
        << QStringList{QStringLiteral("one\u200btwo\ufeffthree")} << "" << length(1) << content(32, 80);
    QTest::addRow("empty paragraphs add no words")
        << QStringList{QString(), QStringLiteral("a b"), QString()} << "" << length(2) << content(32, 80);
    QTest::addRow("keyword listed twice counts twice")
        << QStringList{QStringLiteral("economy")} << "economy economy" << length(1) << content(40, 100);
    QTest::addRow("keyword inside a longer word")
        << QStringList{QStringLiteral("start")} << "art" << length(1) << content(40, 100);
    QTest::addRow("keywords are matched in lower case")
        << QStringList{QStringLiteral("The ECONOMY of Trade")} << "Economy TRADE" << length(4) << content(40, 100);
    QTest::addRow("full lower-case mapping")
        << QStringList{QStringLiteral("\u0130stanbul \u03a3\u03bf\u03c6\u03af\u03b1")}
        << "\u0130STANBUL \u03c3\u03bf\u03c6\u03af\u03b1" << length(2) << content(40, 100);
    QTest::addRow("only A to Z lower, not the signs beside them")
        << QStringList{QStringLiteral("NOTE ON GLOBAL@[`{ TRADE")} << "global@[`{ trade" << length(4)
        << content(40, 100);
    QTest::addRow("a letter beyond ASCII after the first words")
        << QStringList{QStringLiteral("ECONOMY AND TRADE \u00c9TUDE")} << "trade \u00e9tude" << length(4)
        << content(40, 100);
    QTest::addRow("a full-width letter amid the words")
        << QStringList{QStringLiteral("GLOBAL ECONOMY \uff34\uff32\uff21\uff24\uff25 AND POLICY")}
        << "economy \uff54\uff52\uff41\uff44\uff45" << length(5) << content(40, 100);
    QTest::addRow("half the keywords") << QStringList{QStringLiteral("alpha beta")} << "alpha gamma" << length(2)
                                       << content(20, 50);
    QTest::addRow("29 of 50 keywords give 57%% and 23 points")
        << QStringList{keywords(29).join(QLatin1Char(' '))} << keywords(50).join(QLatin1Char(' ')) << length(29)
        << content(23, 57);
    QTest::addRow("1 of 3 keywords") << QStringList{QStringLiteral("a")} << "a x y" << length(1) << content(13, 33);
    QTest::addRow("keyword across a paragraph join does not match")
        << QStringList{QStringLiteral("eco"), QStringLiteral("nomy")} << "economy" << length(2) << content(0, 0);
}

void TestAssignmentGrader::words_and_keywords()
{
    QFETCH(QStringList, paragraphs);
    QFETCH(QString, rubric);
    QFETCH(QString, length);
    QFETCH(QString, content);
    QString body;
    for (const QString& text : paragraphs)
        body += B::paragraph(text.isEmpty() ? QString() : B::run(text));
    const GradingResult result = AssignmentGrader(write_docx(body), rubric).analyze();
    QCOMPARE(result.breakdown.size(), 5);
    QCOMPARE(entries(result).at(3), length);
    QCOMPARE(entries(result).at(4), content);
}

void TestAssignmentGrader::docx_failures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::addRow("not a zip") << QByteArray("plain text, renamed")
                               << "Not a DOCX file: not a zip archive, or a truncated one";
    QTest::addRow("empty") << QByteArray() << "Not a DOCX file: the file is empty";
    QTest::addRow("no document part") << DocxBuilder().add(QStringLiteral("a.txt"), "a").bytes()
                                      << "Not a DOCX file: word/document.xml is missing";
    QTest::addRow("malformed XML")
        << DocxBuilder().set_document(B::document(QStringLiteral("<w:p>"))).bytes()
        << "Damaged DOCX file: malformed XML in word/document.xml at line 2 (mismatched tag)";
    QTest::addRow("password-protected") << build_compound_file(
                                               {QStringLiteral("EncryptionInfo"), QStringLiteral("EncryptedPackage")})
                                        << "The DOCX file is password-protected";
    QTest::addRow("Word 97-2003 document renamed")
        << build_compound_file({QStringLiteral("WordDocument")})
        << QStringLiteral("This is a Word 97\u20132003 .doc file, not a DOCX file");
}

void TestAssignmentGrader::docx_failures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const GradingResult result =
        AssignmentGrader(write_file(QStringLiteral("broken.docx"), bytes), QStringLiteral("a b")).analyze();
    QCOMPARE(result.grade, 0);
    QCOMPARE(result.feedback, QStringLiteral("Error: ") + message);
    QCOMPARE(entries(result), QStringList{QStringLiteral("Error|Not marked|") + message});
}

// A file past the reader's work budget gets an error result like any unreadable one.
void TestAssignmentGrader::docx_work_budget()
{
    const QByteArray bytes = DocxBuilder()
                                 .set_document(B::document(repeated(20, good(B::words(25)))))
                                 .set_styles(B::styles(styles()))
                                 .bytes();
    DocxReader within = DocxReader::from_bytes(bytes);
    QCOMPARE(mark_docx(within, {}).grade, 92);
    DocxReader reader = DocxReader::from_bytes(bytes);
    reader.limits.max_work = within.work_done() - 1;
    const GradingResult result = mark_docx(reader, {});
    const QString message = QStringLiteral("the document is too complex to mark");
    QCOMPARE(result.grade, 0);
    QCOMPARE(result.feedback, QStringLiteral("Error: ") + message);
    QCOMPARE(entries(result), QStringList{QStringLiteral("Error|Not marked|") + message});
}

void TestAssignmentGrader::pdf_rule_data()
{
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<int>("grade");
    // Ten words a line, so poppler sees ordinary text (it runs single letters together).
    auto text = [](int words) {
        QStringList lines;
        for (int done = 0; done < words; done += 10)
            lines.append(B::words(std::min(10, words - done), QStringLiteral("word")));
        return lines.join(QLatin1Char('\n'));
    };
    QTest::addRow("1000 words") << QStringList{text(500), text(500)} << 75;
    QTest::addRow("749 words") << QStringList{text(500), text(249)} << 74;
    QTest::addRow("750 words") << QStringList{text(500), text(250)} << 75;
    QTest::addRow("9 words") << QStringList{text(9)} << 0;
    QTest::addRow("no text") << QStringList{QString()} << 0;
    // A page that ends in a word and a page that begins with one are joined with nothing between.
    QTest::addRow("words over a page break are one")
        << QStringList(QVector<QString>(10, QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa"))
                           .toList())
        << 9;
    // After a page of several lines poppler adds a line feed; it stands for the line end's white space,
    // which poppler drops, unless the line ends in a hyphen. 110 words, or 109 when "spl-" and "it" join.
    const QString nine_lines = QStringList(QVector<QString>(9, B::words(10)).toList()).join(QLatin1Char('\n'));
    QTest::addRow("a word hyphenated over the break of a page of several lines is one")
        << QStringList{nine_lines + QStringLiteral("\n") + B::words(9) + QStringLiteral(" spl-"),
                       QStringLiteral("it ") + B::words(9)}
        << 10;
    QTest::addRow("words over the break of a page of several lines are two")
        << QStringList{nine_lines + QStringLiteral("\n") + B::words(9) + QStringLiteral(" ten"),
                       QStringLiteral("one ") + B::words(9)}
        << 11;
}

void TestAssignmentGrader::pdf_rule()
{
    QFETCH(QStringList, pages);
    QFETCH(int, grade);
    const GradingResult result = AssignmentGrader(write_file(QStringLiteral("S1.pdf"), build_pdf(pages))).analyze();
    QCOMPARE(result.grade, grade);
    QCOMPARE(result.feedback, QStringLiteral("PDF processed. Strict formatting checks skipped."));
    QCOMPARE(entries(result), (QStringList{QStringLiteral("Format|N/A|PDF used (Formatting skipped)"),
                                           QStringLiteral("Content|%1|Based on length").arg(grade)}));
}

void TestAssignmentGrader::pdf_failures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    const QByteArray pdf = build_pdf({QStringLiteral("some words on a page")});
    QTest::addRow("truncated") << write_file(QStringLiteral("t.pdf"), pdf.left(200))
                               << "Damaged PDF file: not a PDF, or a truncated one (Couldn't find trailer dictionary)";
    QTest::addRow("empty") << write_file(QStringLiteral("e.pdf"), QByteArray())
                           << "Damaged PDF file: the file is empty";
    QTest::addRow("not a PDF")
        << write_file(QStringLiteral("n.pdf"), "PK\x03\x04 a zip, renamed")
        << "Damaged PDF file: not a PDF, or a truncated one (May not be a PDF file (continuing anyway))";
    QTest::addRow("password-protected") << QStringLiteral(BRINMOOR_FIXTURES_DIR "/pdf/password_protected.pdf")
                                        << "The PDF file is password-protected";
    QTest::addRow("missing") << dir_.filePath(QStringLiteral("missing.pdf"))
                             << "Cannot open the file: No such file or directory";
    // Opening a FIFO blocks until something writes to it; the run must go on to the next file.
    const QString fifo = dir_.filePath(QStringLiteral("S7.pdf"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QTest::addRow("a FIFO") << fifo << "Cannot open the file: it is not a regular file but a named pipe";
}

void TestAssignmentGrader::pdf_failures()
{
    QFETCH(QString, path);
    QFETCH(QString, message);
    const GradingResult result = AssignmentGrader(path).analyze();
    QCOMPARE(result.grade, 0);
    QCOMPARE(result.outcome, GradingResult::Outcome::NotMarked);
    QCOMPARE(result.feedback, QStringLiteral("Error: ") + message);
    // The reason reaches the database record and the receipt, as for a failed DOCX.
    QCOMPARE(entries(result), QStringList{QStringLiteral("Error|Not marked|") + message});
}

// Without its PDF reader the program cannot read a sound PDF: the result says the program, not the
// file, is at fault. A DOCX is marked as ever.
void TestAssignmentGrader::pdf_reader_not_installed()
{
    const QString pdf = write_file(QStringLiteral("S8.pdf"), build_pdf({QStringLiteral("sound words")}));
    const QString docx = write_docx(good(QStringLiteral("sound words")), QStringLiteral("S9.docx"));
    PdfTextExtractor::set_helper_path(dir_.filePath(QStringLiteral("nowhere/brinmoor-pdf-text")));
    const GradingResult result = AssignmentGrader(pdf).analyze();
    const GradingResult docx_result = AssignmentGrader(docx).analyze();
    PdfTextExtractor::set_helper_path(QString());

    const QString reason = QStringLiteral("The program is not installed completely: the PDF reader brinmoor-pdf-text "
                                          "is missing (reinstall the brinmoor-grading package)");
    QCOMPARE(result.outcome, GradingResult::Outcome::NotInstalled);
    QVERIFY(!result.marked());
    QCOMPARE(result.grade, 0);
    QCOMPARE(result.feedback, QStringLiteral("Error: ") + reason);
    QCOMPARE(result.breakdown, Breakdown{BreakdownEntry::failure(reason)});
    QCOMPARE(result.evidence.kind, Evidence::Kind::Failure);
    QCOMPARE(result.evidence.reason, reason);
    QCOMPARE(docx_result.outcome, GradingResult::Outcome::Marked);
    QCOMPARE(AssignmentGrader(pdf).analyze().outcome, GradingResult::Outcome::Marked);
}

// A longer submission is marked on its first 2000 pages, and its result says so.
void TestAssignmentGrader::pdf_page_cap_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("breakdown");
    const QStringList marked{QStringLiteral("Format|N/A|PDF used (Formatting skipped)"),
                             QStringLiteral("Content|75|Based on length")};
    QTest::addRow("2000 pages") << 2000 << marked;
    QTest::addRow("2001 pages") << 2001
                                << marked +
                                       QStringList{QStringLiteral("Pages|N/A|Marked on the first 2000 of 2001 pages")};
}

void TestAssignmentGrader::pdf_page_cap()
{
    QFETCH(int, pages);
    QFETCH(QStringList, breakdown);
    const QString path =
        write_file(QStringLiteral("long.pdf"),
                   build_pdf(QStringList(QVector<QString>(pages, QStringLiteral("one two\nthree")).toList())));
    const GradingResult result = AssignmentGrader(path).analyze();
    QCOMPARE(entries(result), breakdown);
    QCOMPARE(result.grade, 75);
    QCOMPARE(result.feedback, QStringLiteral("PDF processed. Strict formatting checks skipped."));
}

void TestAssignmentGrader::word_processor_files_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("grade");
    QTest::addColumn<QStringList>("breakdown");
    QTest::addRow("essay") << "docx/essay_word_processor.docx" << 92
                           << QStringList{FONT_OK, SIZE_OK, SPACING_OK, length_ok(600), content(32, 80)};
    QTest::addRow("lists") << "docx/lists_word_processor.docx" << 51
                           << QStringList{
                                  FONT_OK,         SIZE_OK,
                                  SPACING_OK,      QStringLiteral("Length|19/20|Lost 1 pts: Too short (480 words)."),
                                  content(32, 80), PENALTY};
    QTest::addRow("other stories") << "docx/stories_word_processor.docx" << 32
                                   << QStringList{font_lost(75), SIZE_LOST, SPACING_LOST,
                                                  QStringLiteral("Length|0/20|Lost 20 pts: Too short (24 words)."),
                                                  content(32, 80)};
    QTest::addRow("essay as PDF") << "pdf/essay_word_processor.pdf" << 60
                                  << QStringList{QStringLiteral("Format|N/A|PDF used (Formatting skipped)"),
                                                 QStringLiteral("Content|60|Based on length")};
}

void TestAssignmentGrader::word_processor_files()
{
    QFETCH(QString, file);
    QFETCH(int, grade);
    QFETCH(QStringList, breakdown);
    const GradingResult result = AssignmentGrader(QStringLiteral(BRINMOOR_FIXTURES_DIR "/") + file).analyze();
    QCOMPARE(entries(result), breakdown);
    QCOMPARE(result.grade, grade);
}

QTEST_GUILESS_MAIN(TestAssignmentGrader)
#include "test_assignment_grader.moc"
