#include "docx_builder.h"
#include "planted_class.h"
#include "similarity/similarity_check.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

using B = DocxBuilder;

namespace {

struct Run {
    int exit_code = -1;
    QString out;
    QString err;
};

Run run_tool(const QStringList& arguments, const QString& data_home)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data_home);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(BRINMOOR_GRADE_EXE), arguments);
    Run run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exit_code = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// A DOCX of `text`'s paragraphs (blank-line separated), each run in `font`.
bool write_docx(const QString& path, const QString& text, const QString& font)
{
    QString body;
    for (const QString& paragraph : text.split(QStringLiteral("\n\n")))
        body += B::paragraph(B::run(paragraph.toHtmlEscaped(), font, 24), QString(), 360);
    return DocxBuilder().set_document(B::document(body)).write(path);
}

// A PDF of the same words, eight to a line and forty lines to a page.
bool write_pdf(const QString& path, const QString& text)
{
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QStringList pages;
    QStringList lines;
    for (int i = 0; i < words.size(); i += 8) {
        lines.append(words.mid(i, 8).join(QLatin1Char(' ')));
        if (lines.size() == 40) {
            pages.append(lines.join(QLatin1Char('\n')));
            lines.clear();
        }
    }
    if (!lines.isEmpty())
        pages.append(lines.join(QLatin1Char('\n')));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(build_pdf(pages)) >= 0 && file.flush();
}

// The pairs of the last line of --json's output, as "A/B", and that line's object.
QStringList json_pairs(const QString& out, QJsonArray* pairs = nullptr)
{
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QJsonObject last = QJsonDocument::fromJson(lines.value(lines.size() - 1).toUtf8()).object();
    const QJsonArray array = last.value(QStringLiteral("similarity")).toArray();
    if (pairs)
        *pairs = array;
    QStringList out_pairs;
    for (const QJsonValue& pair : array)
        out_pairs.append(pair[QStringLiteral("a")].toString() + QLatin1Char('/') +
                         pair[QStringLiteral("b")].toString());
    return out_pairs;
}

}  // namespace

class TestBrinmoorGradeSimilarity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lists_the_pairs_data();
    void lists_the_pairs();
    void never_changes_a_mark();
    void prints_the_pairs_after_the_table();
    void refuses_what_it_cannot_use_data();
    void refuses_what_it_cannot_use();
    void help_states_the_default_threshold();

private:
    QTemporaryDir dir_;
    QString data_home_;
    QStringList files_;
    QString question_;
};

void TestBrinmoorGradeSimilarity::initTestCase()
{
    QVERIFY(dir_.isValid());
    data_home_ = dir_.filePath(QStringLiteral("data"));
    const QString question = make_similarity_essay(150, 500);
    question_ = dir_.filePath(QStringLiteral("question.txt"));
    QFile q(question_);
    QVERIFY(q.open(QIODevice::WriteOnly));
    QVERIFY(q.write(question.toUtf8()) > 0);
    q.close();
    const QString copied = make_similarity_essay(700, 501);
    // S1 and S2 hand in the same essay, one as a DOCX in Times New Roman, the other as a PDF;
    // S3 and S4 write their own after the question; S5 and S6 write their own.
    const QString s1 = dir_.filePath(QStringLiteral("S1.docx"));
    QVERIFY(write_docx(s1, copied, QStringLiteral("Times New Roman")));
    const QString s2 = dir_.filePath(QStringLiteral("S2.pdf"));
    QVERIFY(write_pdf(s2, copied));
    files_ << s1 << s2;
    for (int i = 3; i <= 6; ++i) {
        const QString own = make_similarity_essay(600, 510 + static_cast<unsigned>(i));
        const QString path = dir_.filePath(QStringLiteral("S") + QString::number(i) + QStringLiteral(".docx"));
        QVERIFY(write_docx(path, i <= 4 ? question + QStringLiteral("\n\n") + own : own, QStringLiteral("Arial")));
        files_ << path;
    }
}

void TestBrinmoorGradeSimilarity::lists_the_pairs_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("pairs");
    QTest::addRow("the question not given")
        << QStringList{} << QStringList{QStringLiteral("S1/S2"), QStringLiteral("S3/S4")};
    QTest::addRow("the question given") << QStringList{QStringLiteral("--given-text"), QStringLiteral("QUESTION")}
                                        << QStringList{QStringLiteral("S1/S2")};
    QTest::addRow("a threshold above the question's share")
        << QStringList{QStringLiteral("--similarity-threshold=0.5")} << QStringList{QStringLiteral("S1/S2")};
    QTest::addRow("a low threshold") << QStringList{QStringLiteral("--similarity-threshold"), QStringLiteral("0.02")}
                                     << QStringList{QStringLiteral("S1/S2"), QStringLiteral("S3/S4")};
}

void TestBrinmoorGradeSimilarity::lists_the_pairs()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, pairs);
    options.replaceInStrings(QStringLiteral("QUESTION"), question_);
    const Run run =
        run_tool(QStringList{QStringLiteral("--json"), QStringLiteral("--similarity")} + options + files_, data_home_);
    QCOMPARE(run.exit_code, 0);
    QJsonArray array;
    QCOMPARE(json_pairs(run.out, &array), pairs);
    // The whole copy is whole on both sides, in one passage, whatever the file type and typeface.
    const QJsonObject first = array.first().toObject();
    QCOMPARE(first.value(QStringLiteral("share_a")).toDouble(), 1.0);
    QCOMPARE(first.value(QStringLiteral("share_b")).toDouble(), 1.0);
    QCOMPARE(first.value(QStringLiteral("passages")).toInt(), 1);
    QCOMPARE(first.keys(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("passages"),
                                        QStringLiteral("share_a"), QStringLiteral("share_b")}));
}

void TestBrinmoorGradeSimilarity::never_changes_a_mark()
{
    const Run plain = run_tool(QStringList{QStringLiteral("--json")} + files_, data_home_);
    const Run checked =
        run_tool(QStringList{QStringLiteral("--json"), QStringLiteral("--similarity")} + files_, data_home_);
    QCOMPARE(plain.exit_code, 0);
    QCOMPARE(checked.exit_code, 0);
    QStringList lines = checked.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.takeLast().startsWith(QStringLiteral("{\"similarity\": [")));
    QCOMPARE(lines, plain.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    QCOMPARE(lines.size(), files_.size());
}

void TestBrinmoorGradeSimilarity::prints_the_pairs_after_the_table()
{
    const Run run = run_tool(
        QStringList{QStringLiteral("--similarity"), QStringLiteral("--given-text"), question_} + files_, data_home_);
    QCOMPARE(run.exit_code, 0);
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    const int heading = lines.indexOf(QRegularExpression(QStringLiteral("^Similarity .*")));
    QVERIFY2(heading > files_.size(), qPrintable(run.out));
    QCOMPARE(lines.at(heading - 1), QString());
    QCOMPARE(lines.at(heading + 1), QStringLiteral("  S1 and S2 share 100 % / 100 % of their text, in 1 passage"));
    // Under the pair, the start of its passage: the whole essay.
    QVERIFY2(lines.at(heading + 2).startsWith(QStringLiteral("    \u201C")), qPrintable(lines.at(heading + 2)));
    QVERIFY2(lines.at(heading + 2).endsWith(QStringLiteral(" \u2026\u201D (701 words)")),
             qPrintable(lines.at(heading + 2)));
    QCOMPARE(lines.at(heading + 3), QString());
    QCOMPARE(heading + 4, lines.size());
}

void TestBrinmoorGradeSimilarity::refuses_what_it_cannot_use_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("error");
    QTest::addRow("a threshold above 1") << QStringList{QStringLiteral("--similarity"),
                                                        QStringLiteral("--similarity-threshold"), QStringLiteral("1.5")}
                                         << QStringLiteral("--similarity-threshold needs a share from 0 to 1");
    QTest::addRow("a threshold that is no number")
        << QStringList{QStringLiteral("--similarity"), QStringLiteral("--similarity-threshold=half")}
        << QStringLiteral("not 'half'");
    QTest::addRow("a threshold without the check") << QStringList{QStringLiteral("--similarity-threshold=0.3")}
                                                   << QStringLiteral("--similarity-threshold is for --similarity");
    QTest::addRow("given text without the check")
        << QStringList{QStringLiteral("--given-text"), QStringLiteral("QUESTION")}
        << QStringLiteral("--given-text is for --similarity");
    QTest::addRow("given text that is missing")
        << QStringList{QStringLiteral("--similarity"), QStringLiteral("--given-text"), QStringLiteral("MISSING")}
        << QStringLiteral("--given-text: ");
}

void TestBrinmoorGradeSimilarity::refuses_what_it_cannot_use()
{
    QFETCH(QStringList, options);
    QFETCH(QString, error);
    options.replaceInStrings(QStringLiteral("QUESTION"), question_);
    options.replaceInStrings(QStringLiteral("MISSING"), dir_.filePath(QStringLiteral("missing.txt")));
    const Run run = run_tool(options + files_, data_home_);
    QCOMPARE(run.exit_code, 2);
    QVERIFY2(run.err.contains(error), qPrintable(run.err));
    QCOMPARE(run.out, QString());
}

void TestBrinmoorGradeSimilarity::help_states_the_default_threshold()
{
    const Run run = run_tool({QStringLiteral("--help")}, data_home_);
    QCOMPARE(run.exit_code, 0);
    QVERIFY(run.out.contains(QStringLiteral("--similarity-threshold SHARE\n")));
    QVERIFY2(run.out.contains(QStringLiteral("(default: ") + QString::number(SimilarityOptions().threshold) +
                              QStringLiteral(")\n")),
             qPrintable(run.out));
}

QTEST_GUILESS_MAIN(TestBrinmoorGradeSimilarity)
#include "test_brinmoor_grade_similarity.moc"
