#include "cli/result_format.h"
#include "support/breakdown_entries.h"

#include <QTest>

namespace {

GradingResult result(int grade, const char* feedback, std::initializer_list<std::array<const char*, 3>> entries)
{
    GradingResult r;
    r.grade = grade;
    r.feedback = QString::fromUtf8(feedback);
    for (const auto& e : entries)
        r.breakdown.append(entry(QString::fromUtf8(e[0]), QString::fromUtf8(e[1]), QString::fromUtf8(e[2])));
    take_outcome_from_shape(r);
    return r;
}

const GradingResult CAPPED = result(80, "Grading Complete. See breakdown for details.",
                                    {{"Font Name", "15/15", "Correct (Times New Roman)"},
                                     {"Font Size", "0/15", "Lost 15 pts: Incorrect size detected."},
                                     {"Spacing", "10/10", "Correct (1.5 lines)"},
                                     {"Length", "20/20", "Met requirement (612 words)"},
                                     {"Content", "40/40", "Rubric match: 100%"},
                                     {"Cap Rule", "-5", "Score capped at 80 due to minor formatting imperfections."}});
const GradingResult PERFECT = result(100, "Grading Complete. See breakdown for details.",
                                     {{"Font Name", "15/15", "x"},
                                      {"Font Size", "15/15", "x"},
                                      {"Spacing", "10/10", "x"},
                                      {"Length", "20/20", "x"},
                                      {"Content", "40/40", "x"}});
const GradingResult PENALISED =
    result(20, "Grading Complete. See breakdown for details.",
           {{"Content", "32/40", "Rubric match: 80%"},
            {"Format Penalty", "-40", "Deduction: Used bullet points instead of paragraphs."}});
const GradingResult PDF =
    result(75, "PDF processed. Strict formatting checks skipped.",
           {{"Format", "N/A", "PDF used (Formatting skipped)"}, {"Content", "75", "Based on length"}});
const GradingResult UNSUPPORTED =
    result(0, "Unsupported file format.", {{"Error", "0/100", "File format not supported"}});
const GradingResult DOCX_ERROR = result(0, "Error: Not a DOCX file: word/document.xml is missing",
                                        {{"Error", "0", "Not a DOCX file: word/document.xml is missing"}});
const GradingResult PDF_ERROR = result(0, "Error: The PDF file is password-protected", {});

}  // namespace

class TestResultFormat : public QObject
{
    Q_OBJECT

private slots:
    void json_lines_data();
    void json_lines();
    void lost_marks_data();
    void lost_marks();
    void table();
    void table_placeholders_data();
    void table_placeholders();
};

void TestResultFormat::json_lines_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<GradingResult>("result");
    QTest::addColumn<QString>("json");
    QTest::addRow("marked DOCX") << "/class/S1.final.docx" << PENALISED
                                 << "{\"file\": \"/class/S1.final.docx\", \"student\": \"S1.final\", \"grade\": 20, "
                                    "\"feedback\": \"Grading Complete. See breakdown for details.\", \"breakdown\": "
                                    "[[\"Content\", \"32/40\", \"Rubric match: 80%\"], [\"Format Penalty\", \"-40\", "
                                    "\"Deduction: Used bullet points instead of paragraphs.\"]]}";
    QTest::addRow("PDF error has an empty breakdown") << "locked.pdf" << PDF_ERROR
                                                      << "{\"file\": \"locked.pdf\", \"student\": \"locked\", "
                                                         "\"grade\": null, \"feedback\": \"Error: The PDF file is "
                                                         "password-protected\", \"breakdown\": []}";
    QTest::addRow("quotes, backslashes and non-ASCII are escaped")
        << "dir \"q\"\\\u0141\u00f3d\u017a.docx" << UNSUPPORTED
        << "{\"file\": \"dir \\\"q\\\"\\\\\\u0141\\u00f3d\\u017a.docx\", \"student\": \"dir "
           "\\\"q\\\"\\\\\\u0141\\u00f3d"
           "\\u017a\", \"grade\": null, \"feedback\": \"Unsupported file format.\", \"breakdown\": [[\"Error\", "
           "\"Not marked\", "
           "\"File format not supported\"]]}";
}

void TestResultFormat::json_lines()
{
    QFETCH(QString, file);
    QFETCH(GradingResult, result);
    QFETCH(QString, json);
    QCOMPARE(json_line(SubmissionInput::of_file(file), result), json);
}

void TestResultFormat::lost_marks_data()
{
    QTest::addColumn<GradingResult>("result");
    QTest::addColumn<QString>("lost");
    // The window's summary on one line: "Lost" comments and deductions, or "Perfect formatting.".
    QTest::addRow("lost entry and a cap")
        << CAPPED
        << "\u2022 Font Size: Lost 15 pts: Incorrect size detected.; "
           "\u2022 Cap Rule: Score capped at 80 due to minor formatting imperfections.";
    QTest::addRow("nothing lost") << PERFECT << "Perfect formatting.";
    QTest::addRow("penalty, not a short content mark")
        << PENALISED << "\u2022 Format Penalty: Deduction: Used bullet points instead of paragraphs.";
    // The same summary as the window's: unmarked files and PDFs say what they are.
    QTest::addRow("PDF") << PDF << "Formatting not checked (PDF)";
    QTest::addRow("unsupported") << UNSUPPORTED << "Could not be marked: File format not supported";
    QTest::addRow("DOCX error") << DOCX_ERROR << "Could not be marked: Not a DOCX file: word/document.xml is missing";
    QTest::addRow("PDF error") << PDF_ERROR << "Could not be marked: The PDF file is password-protected";
    QTest::addRow("PDF error with its Error entry") << result(0, "Error: The PDF file is password-protected",
                                                              {{"Error", "0", "The PDF file is password-protected"}})
                                                    << "Could not be marked: The PDF file is password-protected";
    QTest::addRow("error saying Lost") << result(0, "Error: Lost connection", {{"Error", "0", "Lost connection"}})
                                       << "Could not be marked: Lost connection";
}

void TestResultFormat::lost_marks()
{
    QFETCH(GradingResult, result);
    QFETCH(QString, lost);
    QCOMPARE(::lost_marks(result), lost);
}

void TestResultFormat::table()
{
    QCOMPARE(table_header(9), QStringLiteral("STUDENT    GRADE  LOST MARKS"));
    QCOMPARE(table_row(SubmissionInput::of_file(QStringLiteral("/c/ABC123.docx")), CAPPED, 9),
             QStringLiteral("ABC123        80  \u2022 Font Size: Lost 15 pts: Incorrect size detected.; "
                            "\u2022 Cap Rule: Score capped at 80 due to minor formatting imperfections."));
    QCOMPARE(table_row(SubmissionInput::of_file(QStringLiteral("LONGNAME1.docx")), PERFECT, 9),
             QStringLiteral("LONGNAME1    100  Perfect formatting."));
    // A file not marked prints no grade, not even a 0.
    QCOMPARE(table_row(SubmissionInput::of_file(QStringLiteral("S9.docx")), DOCX_ERROR, 9),
             QStringLiteral("S9             -  Could not be marked: Not a DOCX file: word/document.xml is missing"));
}

void TestResultFormat::table_placeholders_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("row");
    // Identifiers are user text: QString::arg would fill their %N with the other columns.
    QTest::newRow("S%3") << "/c/S%3.docx"
                         << "S%3           80  \u2022 Font Size: Lost 15 pts: Incorrect size detected.; "
                            "\u2022 Cap Rule: Score capped at 80 due to minor formatting imperfections.";
    QTest::newRow("%1%2") << "%1%2.docx"
                          << "%1%2          80  \u2022 Font Size: Lost 15 pts: Incorrect size detected.; "
                             "\u2022 Cap Rule: Score capped at 80 due to minor formatting imperfections.";
    QTest::newRow("100%") << "100%.docx"
                          << "100%          80  \u2022 Font Size: Lost 15 pts: Incorrect size detected.; "
                             "\u2022 Cap Rule: Score capped at 80 due to minor formatting imperfections.";
}

void TestResultFormat::table_placeholders()
{
    QFETCH(QString, file);
    QFETCH(QString, row);
    QCOMPARE(table_row(SubmissionInput::of_file(file), CAPPED, 9), row);
}

QTEST_GUILESS_MAIN(TestResultFormat)
#include "test_result_format.moc"
