// What the student is told: a plain sentence for each entry that cost marks, made from the
// evidence of documents marked by the real grader, and from the marks alone when there is none.
#include "docx_builder.h"

#include "grading/assignment_grader.h"
#include "grading/docx_reader.h"
#include "grading/student_feedback.h"
#include "support/breakdown_entries.h"

#include <QTest>

namespace {

using B = DocxBuilder;

const QString TNR = QStringLiteral("Times New Roman");

// `n` paragraphs of `words` words each, in `font` at `half_points`, 1.5 lines apart unless `line`.
QString paragraphs(int n, int words, const QString& font = TNR, int half_points = 24, int line = 360)
{
    return B::paragraph(B::run(B::words(words), font, half_points), QString(), line).repeated(n);
}

QByteArray docx(const QString& body, const QString& styles = QString())
{
    return DocxBuilder()
        .set_document(B::document(body))
        .set_styles(B::styles(B::paragraph_style(QStringLiteral("Normal"), QStringLiteral("Normal"), true) + styles))
        .bytes();
}

GradingResult mark(const QByteArray& bytes, const QString& rubric, bool evidence)
{
    DocxReader reader = DocxReader::from_bytes(bytes);
    MarkingScheme scheme;
    scheme.content.keywords = rubric.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return mark_docx(reader, scheme, evidence);
}

QStringList texts(std::initializer_list<const char*> sentences)
{
    QStringList list;
    for (const char* sentence : sentences)
        list.append(QString::fromUtf8(sentence));
    return list;
}

GradingResult pdf(int grade, bool cut)
{
    GradingResult r;
    r.grade = grade;
    r.feedback = QStringLiteral("PDF processed. Strict formatting checks skipped.");
    r.breakdown = {
        entry(QStringLiteral("Format"), QStringLiteral("N/A"), QStringLiteral("PDF used (Formatting skipped)")),
        entry(QStringLiteral("Content"), QString::number(grade), QStringLiteral("Based on length"))};
    if (cut)
        r.breakdown.append(
            entry(QStringLiteral("Pages"), QStringLiteral("N/A"), QStringLiteral("Marked on the first 2 of 9 pages")));
    r.evidence = EvidenceCollector::pdf({grade * 5, grade * 5});
    return r;
}

GradingResult not_marked(GradingResult::Outcome outcome, const QString& reason, bool with_evidence)
{
    GradingResult r;
    r.outcome = outcome;
    r.feedback = QStringLiteral("Error: ") + reason;
    r.breakdown = {BreakdownEntry::failure(reason, outcome == GradingResult::Outcome::Unsupported ? 100 : 0)};
    if (with_evidence)
        r.evidence = outcome == GradingResult::Outcome::Unsupported ? EvidenceCollector::unsupported()
                                                                    : EvidenceCollector::failure(reason);
    return r;
}

}  // namespace

class TestStudentFeedback : public QObject
{
    Q_OBJECT

private slots:
    void marked_documents_data();
    void marked_documents();
    void other_results_data();
    void other_results();
    void one_comment();
};

void TestStudentFeedback::marked_documents_data()
{
    QTest::addColumn<QByteArray>("docx");
    QTest::addColumn<QString>("rubric");
    QTest::addColumn<bool>("evidence");
    QTest::addColumn<QStringList>("sentences");

    const QByteArray arial = docx(paragraphs(38, 13, QStringLiteral("Arial")) + paragraphs(2, 13));
    QTest::addRow("typeface, and the cap it brings")
        << arial << "word" << true
        << texts({"Your text is in Arial; the assignment asks for Times New Roman (38 of 40 paragraphs).",
                  "Your grade is capped at 80 because a higher grade needs more than 90% of the formatting right, and "
                  "your document has Times New Roman set directly on 5% of the parts of your text."});
    QTest::addRow("typeface, without evidence")
        << arial << "word" << false
        << texts({"Not enough of your text is set in Times New Roman; the assignment asks for Times New Roman "
                  "throughout.",
                  "Your grade is capped at 80 because a higher grade needs more than 90% of the formatting right "
                  "throughout."});
    QTest::addRow("size") << docx(paragraphs(20, 25, TNR, 22)) << "word" << true
                          << texts({"Your text is in 11 pt; the assignment asks for 12 pt (20 of 20 paragraphs).",
                                    "Your grade is capped at 80 because a higher grade needs more than 90% of the "
                                    "formatting right, and your document has 12 pt set directly on 0% of the parts of "
                                    "your text."});
    const QString normal_spacing = QStringLiteral(
        "<w:style w:type=\"paragraph\" w:styleId=\"Body\"><w:name w:val=\"Body Text\"/><w:pPr><w:spacing "
        "w:line=\"360\" w:lineRule=\"auto\"/></w:pPr></w:style>");
    const QString body_style = B::paragraph(B::run(B::words(25), TNR, 24), QStringLiteral("Body")).repeated(20);
    QTest::addRow("spacing only through a style")
        << docx(body_style, normal_spacing) << "word" << true
        << texts({"Your paragraphs show 1.5 lines from the style 'Body Text', but the assignment counts only "
                  "paragraphs set to 1.5 lines directly (20 of 20 paragraphs).",
                  "Your grade is capped at 80 because a higher grade needs more than 90% of the formatting right, and "
                  "your document has 1.5 line spacing set directly on 0% of your paragraphs."});
    QTest::addRow("spacing, without evidence")
        << docx(body_style, normal_spacing) << "word" << false
        << texts({"Not enough of your paragraphs are set to 1.5 line spacing; the assignment asks for 1.5 lines "
                  "throughout.",
                  "Your grade is capped at 80 because a higher grade needs more than 90% of the formatting right "
                  "throughout."});
    const QByteArray short_essay = docx(paragraphs(4, 103));
    QTest::addRow("length") << short_essay << "word" << true
                            << texts({"Your essay has 412 words; the assignment asks for at least 500."});
    QTest::addRow("length, without evidence")
        << short_essay << "word" << false
        << texts({"Your essay is shorter than the 500 words the assignment asks for."});
    const QByteArray lists =
        docx(paragraphs(14, 30) +
             B::paragraph(B::run(QStringLiteral("- ") + B::words(30), TNR, 24), QString(), 360).repeated(6));
    QTest::addRow("lists") << lists << "word" << true
                           << texts(
                                  {"Your text uses lists for 6 of 20 paragraphs; the assignment asks for paragraphs."});
    QTest::addRow("lists, without evidence")
        << lists << "word" << false
        << texts({"Your text uses lists for more than a fifth of its paragraphs; the assignment asks for paragraphs."});
    const QByteArray perfect = docx(paragraphs(20, 25));
    QTest::addRow("keywords missing")
        << perfect << "word essay method" << true
        << texts({"Your essay does not contain 2 of the 3 keywords: 'essay' and 'method'."});
    QTest::addRow("the one keyword missing")
        << perfect << "method" << true << texts({"Your essay does not contain the keyword 'method'."});
    QTest::addRow("keywords, without evidence")
        << perfect << "word essay method" << false << texts({"Your essay earned 13 of the 40 content marks."});
    QTest::addRow("no keywords set")
        << perfect << "" << true
        << texts({"No keywords were set for this assignment, so the content mark is 80% for every essay."});
    QTest::addRow("nothing lost") << perfect << "word" << true
                                  << texts({"Your essay meets every requirement the marking checks."});
    QTest::addRow("nothing lost, without evidence")
        << perfect << "word" << false << texts({"Your essay meets every requirement the marking checks."});
    // No text: said once, not for the typeface and the size each.
    QTest::addRow("empty document") << docx(QString()) << "word" << true
                                    << texts({"Your document has no visible text.", "Your document has no paragraphs.",
                                              "Your essay has 0 words; the assignment asks for at least 500.",
                                              "Your essay does not contain the keyword 'word'."});
    QTest::addRow("not a zip archive") << QByteArray("plain text") << "word" << true
                                       << texts({"Your file could not be marked: Not a DOCX file: not a zip archive, "
                                                 "or a truncated one."});
    QTest::addRow("password-protected")
        << build_compound_file({QStringLiteral("EncryptionInfo"), QStringLiteral("EncryptedPackage")}) << "word"
        << false << texts({"Your file could not be marked: The DOCX file is password-protected."});
}

void TestStudentFeedback::marked_documents()
{
    QFETCH(QByteArray, docx);
    QFETCH(QString, rubric);
    QFETCH(bool, evidence);
    QFETCH(QStringList, sentences);
    const GradingResult result = mark(docx, rubric, evidence);
    QCOMPARE(student_feedback_sentences(result), sentences);
}

void TestStudentFeedback::other_results_data()
{
    QTest::addColumn<GradingResult>("result");
    QTest::addColumn<QStringList>("sentences");
    const QString pdf_marked = QStringLiteral("Your essay was handed in as a PDF, so only its length was marked (one "
                                              "mark for every 10 words, at most 75); its formatting was not checked.");
    QTest::addRow("pdf") << pdf(40, false) << QStringList{pdf_marked};
    QTest::addRow("pdf at its most") << pdf(75, false) << QStringList{pdf_marked};
    QTest::addRow("pdf marked on its first pages")
        << pdf(40, true) << QStringList{pdf_marked, QStringLiteral("Only its first 2 pages were read.")};
    GradingResult stored = pdf(40, true);
    stored.evidence = Evidence();
    QTest::addRow("pdf without evidence")
        << stored << QStringList{pdf_marked, QStringLiteral("Only its first pages were read.")};
    QTest::addRow("unsupported") << not_marked(GradingResult::Outcome::Unsupported,
                                               QStringLiteral("File format not supported"), true)
                                 << texts({"Your file could not be marked: only .docx and .pdf files are marked."});
    QTest::addRow("program not installed")
        << not_marked(GradingResult::Outcome::NotInstalled, QStringLiteral("The PDF reader is missing"), true)
        << texts({"Your file could not be marked because of a problem with the marking program, not with your "
                  "file."});
    QTest::addRow("not marked, reason ends a sentence")
        << not_marked(GradingResult::Outcome::NotMarked, QStringLiteral("The PDF file is password-protected."), false)
        << texts({"Your file could not be marked: The PDF file is password-protected."});
}

void TestStudentFeedback::other_results()
{
    QFETCH(GradingResult, result);
    QFETCH(QStringList, sentences);
    QCOMPARE(student_feedback_sentences(result), sentences);
}

// The comment a return pack carries: the sentences one after another; the marks stay as they were.
void TestStudentFeedback::one_comment()
{
    const GradingResult result =
        mark(docx(paragraphs(38, 13, QStringLiteral("Arial")) + paragraphs(2, 13)), QStringLiteral("word"), true);
    QCOMPARE(student_feedback(result), student_feedback_sentences(result).join(QLatin1Char(' ')));
    QCOMPARE(result.feedback, QStringLiteral("Grading Complete. See breakdown for details."));
    QCOMPARE(result.grade, 80);
}

QTEST_GUILESS_MAIN(TestStudentFeedback)
#include "test_student_feedback.moc"
