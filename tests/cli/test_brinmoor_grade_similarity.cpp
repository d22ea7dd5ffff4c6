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
    void earlier_assessments_of_the_course();
    void writes_a_report_per_pair();
    void given_text_kept_then_removed();
    void planted_class_of_200();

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

// A class marked and stored for last year's assessment; this year's class is compared with it, then
// the stored assessment on demand, then again once last year's file is gone.
void TestBrinmoorGradeSimilarity::earlier_assessments_of_the_course()
{
    const QString earlier = dir_.filePath(QStringLiteral("earlier"));
    const QString now = dir_.filePath(QStringLiteral("now"));
    QVERIFY(QDir().mkpath(earlier) && QDir().mkpath(now));
    const QString copied = make_similarity_essay(600, 515);
    QVERIFY(write_docx(earlier + QStringLiteral("/E5.docx"), copied, QStringLiteral("Arial")));
    QVERIFY(write_docx(earlier + QStringLiteral("/E6.docx"), make_similarity_essay(600, 516), QStringLiteral("Arial")));
    QVERIFY(write_docx(now + QStringLiteral("/N1.docx"), copied, QStringLiteral("Times New Roman")));
    QVERIFY(write_docx(now + QStringLiteral("/N2.docx"), make_similarity_essay(600, 517), QStringLiteral("Arial")));
    const QStringList course{QStringLiteral("--course"), QStringLiteral("HIS1")};
    Run run = run_tool(QStringList{QStringLiteral("--save"), QStringLiteral("--assessment"), QStringLiteral("2025")} +
                           course + QStringList{earlier},
                       data_home_);
    QCOMPARE(run.exit_code, 0);

    // Marking this year's class: last year's copy pairs, and says where it comes from.
    run = run_tool(QStringList{QStringLiteral("--json"), QStringLiteral("--similarity"), QStringLiteral("--save"),
                               QStringLiteral("--assessment"), QStringLiteral("2026")} +
                       course + QStringList{now},
                   data_home_);
    QCOMPARE(run.exit_code, 0);
    QJsonArray pairs;
    QCOMPARE(json_pairs(run.out, &pairs), QStringList{QStringLiteral("N1/E5")});
    const QJsonObject pair = pairs.first().toObject();
    QCOMPARE(pair.value(QStringLiteral("earlier")).toObject().value(QStringLiteral("course")).toString(),
             QStringLiteral("HIS1"));
    QCOMPARE(pair.value(QStringLiteral("earlier")).toObject().value(QStringLiteral("assessment")).toString(),
             QStringLiteral("2025"));
    QCOMPARE(pair.value(QStringLiteral("passages")).toInt(), 1);

    // On demand, with no files: the stored assessment, its passage read again from last year's file.
    const QStringList stored =
        QStringList{QStringLiteral("--similarity"), QStringLiteral("--assessment"), QStringLiteral("2026")} + course;
    run = run_tool(stored, data_home_);
    QCOMPARE(run.exit_code, 0);
    QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(lines.contains(QStringLiteral("  N1 and E5 (HIS1, 2025) share 100 % / 100 % of their text, in 1 passage")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("Compared with 2 stored essays of the course's other assessments.")),
             qPrintable(run.out));

    // Last year's file gone: the pair stays, by its stored fingerprints, with no passages, and says so.
    QVERIFY(QFile::remove(earlier + QStringLiteral("/E5.docx")));
    run = run_tool(stored, data_home_);
    QCOMPARE(run.exit_code, 0);
    lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(
        lines.contains(QStringLiteral("  N1 and E5 (HIS1, 2025) share 100 % / 100 % of their text, in 0 passages")),
        qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("(no passages: the earlier file is no longer at ") + earlier +
                              QStringLiteral("/E5.docx as it was marked)")),
             qPrintable(run.out));
    // Another course's work only when asked for.
    run = run_tool(QStringList{QStringLiteral("--json"), QStringLiteral("--similarity"), QStringLiteral("--course"),
                               QStringLiteral("HIS2"), now + QStringLiteral("/N1.docx")},
                   data_home_);
    QCOMPARE(json_pairs(run.out), QStringList());
    run = run_tool(QStringList{QStringLiteral("--json"), QStringLiteral("--similarity"),
                               QStringLiteral("--similarity-all-courses"), QStringLiteral("--course"),
                               QStringLiteral("HIS2"), now + QStringLiteral("/N1.docx")},
                   data_home_);
    QCOMPARE(json_pairs(run.out), (QStringList{QStringLiteral("N1/E5"), QStringLiteral("N1/N1")}));
}

// One PDF per pair listed; run again, it replaces its own and says so; a file it did not write stays.
void TestBrinmoorGradeSimilarity::writes_a_report_per_pair()
{
    const QString folder = dir_.filePath(QStringLiteral("reports"));
    const QStringList arguments =
        QStringList{QStringLiteral("--similarity"), QStringLiteral("--similarity-report"), folder} + files_;
    Run run = run_tool(arguments, data_home_);
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(QDir(folder).entryList(QDir::Files),
             (QStringList{QStringLiteral("S1 and S2.pdf"), QStringLiteral("S3 and S4.pdf")}));
    QVERIFY2(run.err.contains(QStringLiteral("wrote ") + folder + QStringLiteral("/S1 and S2.pdf\n")),
             qPrintable(run.err));

    QFile foreign(folder + QStringLiteral("/S3 and S4.pdf"));
    QVERIFY(foreign.open(QIODevice::WriteOnly | QIODevice::Truncate));
    foreign.write("notes");
    foreign.close();
    run = run_tool(arguments, data_home_);
    QCOMPARE(run.exit_code, 1);
    QVERIFY2(run.err.contains(QStringLiteral("wrote ") + folder +
                              QStringLiteral("/S1 and S2.pdf (in place of an earlier similarity report)")),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("the similarity report ") + folder +
                              QStringLiteral("/S3 and S4.pdf was not written: a file that this program did not write "
                                             "is there")),
             qPrintable(run.err));
    QVERIFY(foreign.open(QIODevice::ReadOnly));
    QCOMPARE(foreign.readAll(), QByteArray("notes"));
}

// A given text kept with --save leaves the question out of the stored assessment's check until it is
// removed by its name.
void TestBrinmoorGradeSimilarity::given_text_kept_then_removed()
{
    const QString folder = dir_.filePath(QStringLiteral("given"));
    QVERIFY(QDir().mkpath(folder));
    const QString question = make_similarity_essay(300, 530);
    QVERIFY(write_docx(folder + QStringLiteral("/G1.docx"),
                       question + QStringLiteral("\n") + make_similarity_essay(600, 531), QStringLiteral("Arial")));
    QVERIFY(write_docx(folder + QStringLiteral("/G2.docx"),
                       question + QStringLiteral("\n") + make_similarity_essay(600, 532), QStringLiteral("Arial")));
    const QString question_file = dir_.filePath(QStringLiteral("given-question.txt"));
    QFile q(question_file);
    QVERIFY(q.open(QIODevice::WriteOnly));
    q.write(question.toUtf8());
    q.close();
    const QStringList course{QStringLiteral("--course"), QStringLiteral("GIV1")};
    Run run = run_tool(QStringList{QStringLiteral("--save"), QStringLiteral("--similarity"),
                                   QStringLiteral("--given-text"), question_file, folder} +
                           course,
                       data_home_);
    QCOMPARE(run.exit_code, 0);
    const QStringList stored = QStringList{QStringLiteral("--json"), QStringLiteral("--similarity")} + course;
    run = run_tool(stored, data_home_);
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(json_pairs(run.out), QStringList());

    const QStringList remove =
        QStringList{QStringLiteral("--remove-given-text"), QStringLiteral("given-question.txt")} + course;
    run = run_tool(remove, data_home_);
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.out, QStringLiteral("removed the given text given-question.txt of GIV1\n"));
    run = run_tool(stored, data_home_);
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(json_pairs(run.out), QStringList{QStringLiteral("G1/G2")});

    // Once gone, the name is no longer known.
    run = run_tool(remove, data_home_);
    QCOMPARE(run.exit_code, 2);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.contains(QStringLiteral("given-question.txt is no given text of GIV1")), qPrintable(run.err));
}

// Two hundred essays of 1,000 to 3,000 words, DOCX in three typefaces and PDF, with twelve copying
// pairs of six kinds and two pairs that share only the question: the check lists exactly the twelve.
void TestBrinmoorGradeSimilarity::planted_class_of_200()
{
    PlantedClassOptions options;
    options.essays = 200;
    options.sets = 2;
    options.seed = 23;
    const PlantedClass c = make_planted_class(options);
    const QString folder = dir_.filePath(QStringLiteral("class200"));
    QVERIFY(QDir().mkpath(folder));
    const QStringList fonts{QStringLiteral("Times New Roman"), QStringLiteral("Arial"), QStringLiteral("Calibri")};
    for (int i = 0; i < c.texts.size(); ++i) {
        const QString base = folder + QLatin1Char('/') + c.students.at(i);
        if (std::find(c.as_pdf.begin(), c.as_pdf.end(), i) != c.as_pdf.end())
            QVERIFY(write_pdf(base + QStringLiteral(".pdf"), c.texts.at(i)));
        else
            QVERIFY(write_docx(base + QStringLiteral(".docx"), c.texts.at(i), fonts.at(i % fonts.size())));
    }
    const QString question = folder + QStringLiteral("-question.txt");
    QFile q(question);
    QVERIFY(q.open(QIODevice::WriteOnly));
    q.write(c.question.toUtf8());
    q.close();

    const Run run = run_tool(
        {QStringLiteral("--json"), QStringLiteral("--similarity"), QStringLiteral("--given-text"), question, folder},
        data_home_);
    QCOMPARE(run.exit_code, 0);
    const QStringList found = json_pairs(run.out);
    QStringList planted;
    for (const auto& [a, b] : c.planted)
        planted.append(c.students.at(a) + QLatin1Char('/') + c.students.at(b));
    QCOMPARE(planted.size(), 12);
    int hits = 0;
    for (const QString& pair : found)
        hits += planted.contains(pair) ? 1 : 0;
    qInfo("200 essays, 12 planted pairs of 6 kinds: %d listed, %d of them planted; recall %.2f, precision %.2f",
          int(found.size()), hits, double(hits) / planted.size(), found.isEmpty() ? 0.0 : double(hits) / found.size());
    QStringList sorted_found = found;
    sorted_found.sort();
    planted.sort();
    QCOMPARE(sorted_found, planted);
}

QTEST_GUILESS_MAIN(TestBrinmoorGradeSimilarity)
#include "test_brinmoor_grade_similarity.moc"
