// brinmoor-grade's evidence, explanation and class summary, run as the real program.
#include "docx_builder.h"
#include "grading/assignment_grader.h"
#include "reports/class_audit.h"
#include "tool_run.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using B = DocxBuilder;

namespace {

using Run = ToolRun;

Run run_tool(const QStringList& arguments)
{
    return run_brinmoor_grade(arguments);
}

QStringList lines_of(const QString& out)
{
    QStringList lines = out.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

const QString RUBRIC = QStringLiteral("economy trade elasticity");

}  // namespace

class TestBrinmoorGradeEvidence : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void json_carries_evidence_last();
    void explain_under_each_row();
    void summary_after_the_table();
    void summary_as_json();
    void explain_is_not_for_json();
    void help_says_it();

private:
    MarkedBatch expected_entries() const;
    QStringList files_;
    QTemporaryDir dir_;
};

void TestBrinmoorGradeEvidence::initTestCase()
{
    QVERIFY(dir_.isValid());
    const QString styled = dir_.filePath(QStringLiteral("S1.docx"));
    const QString good = dir_.filePath(QStringLiteral("S2.docx"));
    const QString broken = dir_.filePath(QStringLiteral("S3.docx"));
    const QString zoe_docx = dir_.filePath(QStringLiteral("Zo\u00eb.docx"));
    const QString zoe_pdf = dir_.filePath(QStringLiteral("Zo\u00eb.pdf"));
    // Times New Roman only through the style "Normal": the marks count it as a miss.
    const QString normal = QStringLiteral("<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
                                          "<w:name w:val=\"Normal\"/><w:rPr><w:rFonts w:ascii=\"Times New Roman\"/>"
                                          "</w:rPr></w:style>");
    const QString styled_run = B::run(B::words(60, QStringLiteral("economy")), QString(), 24);
    QVERIFY(DocxBuilder()
                .set_document(B::document(B::paragraph(styled_run, QString(), 360).repeated(10)))
                .set_styles(B::styles(normal))
                .write(styled));
    const QString good_run = B::run(B::words(50, QStringLiteral("trade")), QStringLiteral("Times New Roman"), 24);
    QVERIFY(DocxBuilder().set_document(B::document(B::paragraph(good_run, QString(), 360).repeated(10))).write(good));
    QVERIFY(DocxBuilder().set_document(B::document(B::paragraph(B::run(QStringLiteral("Short."))))).write(zoe_docx));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a document");
    file.close();
    QFile pdf(zoe_pdf);
    QVERIFY(pdf.open(QIODevice::WriteOnly));
    pdf.write(build_pdf({QStringLiteral("one two three"), QStringLiteral("four five")}));
    pdf.close();
    files_ = QStringList{styled, good, broken, zoe_docx, zoe_pdf};
}

// What the program must have worked out, marked here with the same engine.
MarkedBatch TestBrinmoorGradeEvidence::expected_entries() const
{
    MarkedBatch entries;
    for (const QString& path : files_)
        entries.append({SubmissionInput::of_file(path), AssignmentGrader(path, RUBRIC).analyze()});
    return entries;
}

void TestBrinmoorGradeEvidence::json_carries_evidence_last()
{
    const Run run = run_tool(QStringList{QStringLiteral("--json"), QStringLiteral("--rubric"), RUBRIC} + files_);
    QCOMPARE(run.exit_code, 3);  // S3 could not be marked
    const QStringList lines = lines_of(run.out);
    QCOMPARE(lines.size(), files_.size());
    const char* const kinds[] = {"docx", "docx", "failure", "docx", "pdf"};
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        QVERIFY2(line.toLatin1() == line.toUtf8(), "ASCII only");
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        // Last, after every member the line had before.
        QVERIFY(line.indexOf(QLatin1String("\"evidence\": {")) > line.indexOf(QLatin1String("\"breakdown\": [")));
        QCOMPARE(object.keys().size(), 6);
        QCOMPARE(object.value(QLatin1String("evidence")).toObject().value(QLatin1String("kind")).toString(),
                 QString::fromLatin1(kinds[i]));
    }
    // The style, not the text, shows Times New Roman in the first file.
    const QJsonObject first = QJsonDocument::fromJson(lines.at(0).toUtf8()).object();
    const QJsonObject evidence = first.value(QLatin1String("evidence")).toObject();
    const QJsonObject group = evidence.value(QLatin1String("font_name")).toArray().at(0).toObject();
    QCOMPARE(group.value(QLatin1String("shown")).toString(), QStringLiteral("Times New Roman"));
    QCOMPARE(group.value(QLatin1String("source")).toString(), QStringLiteral("paragraph style"));
    QCOMPARE(group.value(QLatin1String("style")).toString(), QStringLiteral("Normal"));
    QCOMPARE(group.value(QLatin1String("count")).toInt(), 10);
    QCOMPARE(evidence.value(QLatin1String("keywords_missing")).toArray().at(0).toString(), QStringLiteral("trade"));
    const QJsonObject pdf =
        QJsonDocument::fromJson(lines.at(4).toUtf8()).object().value(QLatin1String("evidence")).toObject();
    QCOMPARE(pdf.value(QLatin1String("pages")).toInt(), 2);
    QCOMPARE(pdf.value(QLatin1String("words_per_page")).toArray(), (QJsonArray{3, 2}));
}

void TestBrinmoorGradeEvidence::explain_under_each_row()
{
    const Run run = run_tool(QStringList{QStringLiteral("--explain"), QStringLiteral("--rubric"), RUBRIC} + files_);
    QCOMPARE(run.exit_code, 3);  // S3 could not be marked
    const Run table = run_tool(QStringList{QStringLiteral("--rubric"), RUBRIC} + files_);
    const QStringList rows = lines_of(table.out);
    // The table as without --explain, each row followed by its explanation and a blank line.
    QString expected = rows.at(0) + QLatin1Char('\n');
    const MarkedBatch entries = expected_entries();
    for (int i = 0; i < entries.size(); ++i) {
        expected += rows.at(i + 1) + QLatin1Char('\n');
        for (const QString& line : evidence_text(entries.at(i).result).split(QLatin1Char('\n')))
            expected += (line.isEmpty() ? QString() : QStringLiteral("    ") + line) + QLatin1Char('\n');
    }
    QCOMPARE(run.out, expected);
    QVERIFY(run.out.contains(QStringLiteral("\n      - Your text shows Times New Roman from the style 'Normal', but "
                                            "the assignment counts only text set in Times New Roman directly (10 of "
                                            "10 paragraphs).\n")));
    QVERIFY(run.out.contains(QStringLiteral("\n    2 pages, 5 words; words per page: 3, 2.\n")));
    QVERIFY(run.out.contains(QStringLiteral("\n    The file could not be marked: Not a DOCX file: not a zip archive, "
                                            "or a truncated one\n")));
}

void TestBrinmoorGradeEvidence::summary_after_the_table()
{
    const Run run = run_tool(QStringList{QStringLiteral("--summary"), QStringLiteral("--rubric"), RUBRIC} + files_);
    QCOMPARE(run.exit_code, 3);  // S3 could not be marked
    const Run table = run_tool(QStringList{QStringLiteral("--rubric"), RUBRIC} + files_);
    QCOMPARE(run.out, table.out + QLatin1Char('\n') +
                          class_audit_text(class_audit(expected_entries(), AuditFileNames::AsGiven)));
    QVERIFY(run.out.contains(QStringLiteral("Could not be marked (1):\n")));
}

void TestBrinmoorGradeEvidence::summary_as_json()
{
    const Run run = run_tool(
        QStringList{QStringLiteral("--json"), QStringLiteral("--summary"), QStringLiteral("--rubric"), RUBRIC} +
        files_);
    QCOMPARE(run.exit_code, 3);  // S3 could not be marked
    const QStringList lines = lines_of(run.out);
    QCOMPARE(lines.size(), files_.size() + 1);
    const QString last = lines.last();
    QVERIFY2(last.startsWith(QLatin1String("{\"summary\": {\"marked\": ")), qPrintable(last));
    // Escaped as json_string is: ASCII only.
    QVERIFY(last.contains(QLatin1String("\"student\": \"Zo\\u00eb\"")));
    QJsonParseError error;
    const QJsonObject summary =
        QJsonDocument::fromJson(last.toUtf8(), &error).object().value(QLatin1String("summary")).toObject();
    QCOMPARE(error.error, QJsonParseError::NoError);

    const ClassAudit audit = class_audit(expected_entries(), AuditFileNames::AsGiven);
    QCOMPARE(summary.value(QLatin1String("marked")).toInt(), audit.marked);
    QCOMPARE(summary.value(QLatin1String("marked")).toInt(), 4);
    QJsonArray bands;
    for (int n : audit.bands)
        bands.append(n);
    QCOMPARE(summary.value(QLatin1String("bands")).toArray(), bands);
    QCOMPARE(summary.value(QLatin1String("mean")).toDouble(), std::round(audit.mean * 100) / 100);
    QCOMPARE(summary.value(QLatin1String("median")).toDouble(), std::round(audit.median * 100) / 100);
    QCOMPARE(summary.value(QLatin1String("highest")).toInt(), audit.highest);
    QCOMPARE(summary.value(QLatin1String("lowest")).toInt(), audit.lowest);

    const QJsonArray criteria = summary.value(QLatin1String("criteria")).toArray();
    QCOMPARE(criteria.size(), audit.criteria.size());
    for (int i = 0; i < criteria.size(); ++i) {
        const QJsonObject c = criteria.at(i).toObject();
        const ClassAudit::Criterion& expected = audit.criteria.at(i);
        QCOMPARE(c.value(QLatin1String("category")).toString(), expected.category);
        QCOMPARE(c.value(QLatin1String("assessed")).toInt(), expected.assessed);
        QCOMPARE(c.value(QLatin1String("lost")).toInt(), expected.lost);
        QCOMPARE(c.value(QLatin1String("least_points")).toInt(), expected.least_points);
        QCOMPARE(c.value(QLatin1String("most_points")).toInt(), expected.most_points);
        const QJsonArray causes = c.value(QLatin1String("causes")).toArray();
        QCOMPARE(causes.size(), expected.causes.size());
        for (int k = 0; k < causes.size(); ++k) {
            QCOMPARE(causes.at(k).toObject().value(QLatin1String("cause")).toString(), expected.causes.at(k).first);
            QCOMPARE(causes.at(k).toObject().value(QLatin1String("count")).toInt(), expected.causes.at(k).second);
        }
    }
    QCOMPARE(criteria.at(0).toObject().value(QLatin1String("lost")).toInt(), 2);  // S1 by its style, Zoë's own

    const QJsonArray unmarked = summary.value(QLatin1String("unmarked")).toArray();
    QCOMPARE(unmarked.size(), 1);
    QCOMPARE(unmarked.at(0).toObject().value(QLatin1String("student")).toString(), QStringLiteral("S3"));
    QCOMPARE(unmarked.at(0).toObject().value(QLatin1String("file")).toString(), files_.at(2));
    QCOMPARE(unmarked.at(0).toObject().value(QLatin1String("reason")).toString(),
             QStringLiteral("Not a DOCX file: not a zip archive, or a truncated one"));

    const QJsonArray repeated = summary.value(QLatin1String("repeated")).toArray();
    QCOMPARE(repeated.size(), 1);
    QCOMPARE(repeated.at(0).toObject().value(QLatin1String("student")).toString(), QStringLiteral("Zo\u00eb"));
    QCOMPARE(repeated.at(0).toObject().value(QLatin1String("files")).toArray(),
             (QJsonArray{files_.at(3), files_.at(4)}));
}

void TestBrinmoorGradeEvidence::explain_is_not_for_json()
{
    const Run run = run_tool({QStringLiteral("--json"), QStringLiteral("--explain"), files_.at(0)});
    QCOMPARE(run.exit_code, 2);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err, QStringLiteral("brinmoor-grade: --explain is for the table; with --json each object carries its "
                                     "\"evidence\" (see --help)\n"));
}

void TestBrinmoorGradeEvidence::help_says_it()
{
    const Run run = run_tool({QStringLiteral("--help")});
    QCOMPARE(run.exit_code, 0);
    for (const char* text : {"  --explain ", "  --summary ", "\"evidence\"", "{\"summary\": {...}}", "\"unmarked\"",
                             "\"repeated\"", "\"causes\": [{\"cause\", \"count\"}]"})
        QVERIFY2(run.out.contains(QLatin1String(text)), text);
}

QTEST_GUILESS_MAIN(TestBrinmoorGradeEvidence)
#include "test_brinmoor_grade_evidence.moc"
