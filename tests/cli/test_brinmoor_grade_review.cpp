#include "docx_builder.h"
#include "io/user_name.h"
#include "lms/importer_checker.h"
#include "lms/zip_fixture.h"
#include "reports/pdf_probe.h"

#include <QDir>
#include <QFile>
#include <QHash>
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

Run run_tool(const QStringList& arguments, const QString& data_home, const QByteArray& input = QByteArray())
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data_home);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(BRINMOOR_GRADE_EXE), arguments);
    process.write(input);
    process.closeWriteChannel();
    Run run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exit_code = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QStringList lines(const QString& text)
{
    QStringList out = text.split(QLatin1Char('\n'));
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An essay of `words` words in Times New Roman 12, 1.5 lines as the rules want: more words, a
// higher mark, up to 500. Built once per length: a zip written in another second holds other
// bytes, which is another file.
QByteArray essay(int words)
{
    static QHash<int, QByteArray> built;
    if (!built.contains(words))
        built.insert(words, DocxBuilder()
                                .set_document(B::document(B::paragraph(
                                    B::run(B::words(words), QStringLiteral("Times New Roman"), 24), QString(), 360)))
                                .bytes());
    return built.value(words);
}

const QString ANNA = QStringLiteral("1234567");
const QString JEAN = QStringLiteral("1234568");
const QString KIM = QStringLiteral("1234569");
const QString ZOE = QStringLiteral("1234570");

}  // namespace

// A lecturer moderating a class from the command line: mark and store, adjust, comment, release,
// export what is released, mark again with a changed file, and read back every step.
class TestBrinmoorGradeReview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusals_data();
    void refusals();
    void scripted_moderation();

private:
    // The Moodle download of the class; Anna's essay has `anna_words` words.
    QString download(const QString& name, int anna_words);
    QStringList on_essay(QStringList arguments) const
    {
        return arguments << QStringLiteral("--course") << QStringLiteral("CS101") << QStringLiteral("--assessment")
                         << QStringLiteral("Essay 1");
    }

    QTemporaryDir dir_;
};

void TestBrinmoorGradeReview::initTestCase()
{
    QVERIFY(dir_.isValid());
}

QString TestBrinmoorGradeReview::download(const QString& name, int anna_words)
{
    const QString path = dir_.filePath(name);
    ZipFixture zip;
    zip.add(QStringLiteral("Anna M\u00fcller_1234567_assignsubmission_file/essay.docx"), essay(anna_words));
    zip.add(QStringLiteral("Jean Luc ONeil_1234568_assignsubmission_file/essay.docx"), essay(450));
    zip.add(QStringLiteral("Kim Lee_1234569_assignsubmission_file/essay.docx"), essay(300));
    zip.add(QStringLiteral("Zo\u00eb \u00dcnal_1234570_assignsubmission_file/essay.docx"), essay(520));
    return zip.write(path) ? path : QString();
}

void TestBrinmoorGradeReview::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addRow("unknown student") << QStringList{QStringLiteral("--adjust"), QStringLiteral("S9"),
                                                    QStringLiteral("60"), QStringLiteral("--reason"),
                                                    QStringLiteral("x")}
                                     << 2 << "brinmoor-grade: S9 has no result in CS101 \u201CEssay 1\u201D\n";
    QTest::addRow("invalid mark") << QStringList{QStringLiteral("--adjust"), ANNA, QStringLiteral("120"),
                                                 QStringLiteral("--reason"), QStringLiteral("x")}
                                  << 2
                                  << "brinmoor-grade: --adjust needs a mark from 0 to 100, not '120' (see --help)\n";
    QTest::addRow("unknown student's history")
        << QStringList{QStringLiteral("--history"), QStringLiteral("--student"), QStringLiteral("S9")} << 2
        << "brinmoor-grade: S9 has no result in CS101 \u201CEssay 1\u201D\n";
    QTest::addRow("unknown student released") << QStringList{QStringLiteral("--release"), ANNA, QStringLiteral("S9")}
                                              << 2 << "brinmoor-grade: S9 has no result in CS101 \u201CEssay 1\u201D\n";
    QTest::addRow("withdrawing what is not released")
        << QStringList{QStringLiteral("--withdraw-release"), ANNA, QStringLiteral("--reason"), QStringLiteral("x")} << 2
        << "brinmoor-grade: 1234567: its result is not released\n";
}

// Each refusal changes nothing, and says why.
void TestBrinmoorGradeReview::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    const QTemporaryDir home;
    const QString zip = download(QStringLiteral("refusals.zip"), 400);
    QCOMPARE(run_tool(on_essay({QStringLiteral("--save"), zip}), home.path()).exit_code, 0);
    const Run history = run_tool(on_essay({QStringLiteral("--history")}), home.path());

    const Run refused = run_tool(on_essay(arguments), home.path());
    QCOMPARE(refused.exit_code, status);
    QCOMPARE(refused.err, message);
    QCOMPARE(refused.out, QString());
    QCOMPARE(run_tool(on_essay({QStringLiteral("--history")}), home.path()).out, history.out);
    // An assessment with no results is refused the same way.
    const Run elsewhere =
        run_tool({QStringLiteral("--history"), QStringLiteral("--course"), QStringLiteral("XX9")}, home.path());
    QCOMPARE(elsewhere.exit_code, 2);
    QCOMPARE(elsewhere.err, QStringLiteral("brinmoor-grade: XX9 has no stored results\n"));
}

void TestBrinmoorGradeReview::scripted_moderation()
{
    const QTemporaryDir home;
    const QString zip = download(QStringLiteral("class.zip"), 400);

    // 1. Mark and store.
    const Run marked = run_tool(on_essay({QStringLiteral("--save"), QStringLiteral("--json"), zip}), home.path());
    QCOMPARE(marked.exit_code, 0);
    QMap<QString, int> machine;
    for (const QString& line : lines(marked.out)) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        machine.insert(object.value(QStringLiteral("student")).toString(),
                       object.value(QStringLiteral("grade")).toInt());
        QVERIFY2(!object.contains(QStringLiteral("review")), qPrintable(line));  // nothing of the lecturer's yet
    }
    QCOMPARE(machine.size(), 4);
    QVERIFY2(machine.value(ANNA) != 93 && machine.value(JEAN) != 40, qPrintable(marked.out));

    // 2. Adjust two.
    const Run anna = run_tool(on_essay({QStringLiteral("--adjust"), ANNA, QStringLiteral("93"),
                                        QStringLiteral("--reason"), QStringLiteral("Oral defence")}),
                              home.path());
    QCOMPARE(anna.exit_code, 0);
    QCOMPARE(anna.out, QStringLiteral("1234567 \u00B7 Anna M\u00fcller  93 (marked ") +
                           QString::number(machine.value(ANNA)) + QStringLiteral(")  Reviewed\n"));
    QCOMPARE(run_tool(on_essay({QStringLiteral("--adjust"), JEAN, QStringLiteral("40"), QStringLiteral("--reason"),
                                QStringLiteral("Sources not cited")}),
                      home.path())
                 .exit_code,
             0);

    // 3. Comment three, one from standard input.
    const QByteArray long_comment = "A clear argument.\n\nThe second section needs evidence.\n";
    const Run from_input =
        run_tool(on_essay({QStringLiteral("--comment"), ANNA, QStringLiteral("-")}), home.path(), long_comment);
    QCOMPARE(from_input.exit_code, 0);
    QCOMPARE(
        run_tool(on_essay({QStringLiteral("--comment"), KIM, QStringLiteral("Too short: see the guide.")}), home.path())
            .exit_code,
        0);
    QCOMPARE(
        run_tool(on_essay({QStringLiteral("--comment"), ZOE, QStringLiteral("Well done.")}), home.path()).exit_code, 0);

    // 4. Release all but Zoë; a released result is then refused a change.
    const Run released = run_tool(on_essay({QStringLiteral("--release"), ANNA, JEAN, KIM}), home.path());
    QCOMPARE(released.exit_code, 0);
    QCOMPARE(lines(released.out), (QStringList{QStringLiteral("released 1234567"), QStringLiteral("released 1234568"),
                                               QStringLiteral("released 1234569")}));
    const Run late_change =
        run_tool(on_essay({QStringLiteral("--comment"), JEAN, QStringLiteral("Another thought.")}), home.path());
    QCOMPARE(late_change.exit_code, 2);
    QCOMPARE(late_change.err,
             QStringLiteral("brinmoor-grade: 1234568: its result is released: withdraw the release first\n"));

    // 5. Exports from the released results only.
    const QString receipts = dir_.filePath(QStringLiteral("receipts"));
    const QString pack = dir_.filePath(QStringLiteral("pack"));
    const QString sheet = dir_.filePath(QStringLiteral("grades.csv"));
    const Run exported = run_tool(
        on_essay({QStringLiteral("--save"), zip, QStringLiteral("--receipts"), receipts, QStringLiteral("--lecturer"),
                  QStringLiteral("Dr. A"), QStringLiteral("--lms-out"), pack, QStringLiteral("--moodle-feedback"),
                  QStringLiteral("--csv"), sheet, QStringLiteral("--summary")}),
        home.path());
    QCOMPARE(exported.exit_code, 0);
    QVERIFY2(exported.err.contains(QStringLiteral(
                 "4 files unchanged since they were stored: their final marks, comments and states are kept")),
             qPrintable(exported.err));
    QVERIFY2(exported.err.contains(QStringLiteral("1 result is not released and was left out of the exports: 1234570 "
                                                  "(--include-unreleased takes them too)")),
             qPrintable(exported.err));
    QVERIFY2(exported.out.contains(QStringLiteral("  93 (marked ") + QString::number(machine.value(ANNA)) +
                                   QStringLiteral(")  ")),
             qPrintable(exported.out));
    QVERIFY2(
        exported.out.contains(QStringLiteral("Marking workflow: 0 marked, 1 reviewed, 3 released. 2 marks adjusted "
                                             "by the lecturer.")),
        qPrintable(exported.out));
    QCOMPARE(read(sheet), QByteArray("Student,Marks\r\n1234567,93\r\n1234568,40\r\n1234569,") +
                              QByteArray::number(machine.value(KIM)) + "\r\n");
    QCOMPARE(
        QDir(receipts).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name),
        (QStringList{QStringLiteral("1234567.pdf"), QStringLiteral("1234568.pdf"), QStringLiteral("1234569.pdf")}));
    const PdfProbe anna_receipt(QDir(receipts).filePath(QStringLiteral("1234567.pdf")));
    QVERIFY(anna_receipt.find(QStringLiteral("Overall Grade: 93 / 100")));
    QVERIFY(anna_receipt.find(QStringLiteral("Lecturer adjustment")));
    QVERIFY(anna_receipt.find(QStringLiteral("A clear argument.")));
    QVERIFY(anna_receipt.find(QStringLiteral("Official Assessment & Grading Receipt")));
    const MoodleImport moodle = moodle_import(read(QDir(pack).filePath(QStringLiteral("moodle-grades.csv"))));
    QCOMPARE(moodle.error, QString());
    QCOMPARE(moodle.rows.size(), 3);
    QCOMPARE(moodle.cell(ANNA, moodle.grade), QStringLiteral("93.00"));
    QCOMPARE(moodle.cell(JEAN, moodle.grade), QStringLiteral("40.00"));
    QVERIFY(moodle.cell(ANNA, moodle.feedback)
                .startsWith(QStringLiteral("A clear argument.<br><br>The second section needs evidence.<br><br>")));
    QVERIFY(moodle.cell(KIM, moodle.feedback).startsWith(QStringLiteral("Too short: see the guide.<br><br>")));
    QVERIFY(!moodle.rows.contains(ZOE));

    // With the others too: Zoë's receipt is provisional.
    const QString all_receipts = dir_.filePath(QStringLiteral("all-receipts"));
    QCOMPARE(run_tool(on_essay({QStringLiteral("--save"), zip, QStringLiteral("--receipts"), all_receipts,
                                QStringLiteral("--lecturer"), QStringLiteral("Dr. A"),
                                QStringLiteral("--include-unreleased")}),
                      home.path())
                 .exit_code,
             0);
    QVERIFY(PdfProbe(QDir(all_receipts).filePath(QStringLiteral("1234570.pdf")))
                .find(QStringLiteral("Provisional Assessment & Grading Receipt")));
    QVERIFY(PdfProbe(QDir(all_receipts).filePath(QStringLiteral("1234567.pdf")))
                .find(QStringLiteral("Official Assessment & Grading Receipt")));

    // 6. Anna hands in a changed file: her adjusted, released mark goes back for a new look.
    const QString changed = download(QStringLiteral("class-again.zip"), 700);
    const Run again = run_tool(on_essay({QStringLiteral("--save"), changed}), home.path());
    QCOMPARE(again.exit_code, 0);
    QVERIFY2(again.err.contains(QStringLiteral("1 student handed in a changed file; their adjusted or released mark "
                                               "needs a new look: 1234567")),
             qPrintable(again.err));
    QVERIFY2(again.err.contains(QStringLiteral("3 files unchanged")), qPrintable(again.err));
    const Run anna_again = run_tool(on_essay({QStringLiteral("--review"), ANNA}), home.path());
    QCOMPARE(anna_again.exit_code, 0);
    QVERIFY2(anna_again.out.endsWith(QStringLiteral("  Reviewed\n")), qPrintable(anna_again.out));
    QVERIFY2(!anna_again.out.contains(QLatin1String("marked")), qPrintable(anna_again.out));  // no adjustment now

    // Withdrawing a release lets a result change again.
    QCOMPARE(run_tool(on_essay({QStringLiteral("--withdraw-release"), JEAN, QStringLiteral("--reason"),
                                QStringLiteral("appeal upheld")}),
                      home.path())
                 .exit_code,
             0);
    QCOMPARE(run_tool(on_essay({QStringLiteral("--adjust"), JEAN, QStringLiteral("45"), QStringLiteral("--reason"),
                                QStringLiteral("appeal")}),
                      home.path())
                 .exit_code,
             0);

    // 7. Every step is in the history, in order, with who made it.
    const Run history = run_tool(on_essay({QStringLiteral("--history")}), home.path());
    QCOMPARE(history.exit_code, 0);
    const QStringList steps = lines(history.out);
    const QString user = system_user_name();
    QStringList summary;
    for (const QString& step : steps) {
        const QStringList parts = step.split(QStringLiteral("  "));
        QVERIFY2(parts.size() >= 5, qPrintable(step));
        QVERIFY2(parts.at(1) == user, qPrintable(step));
        summary.append(parts.at(2) + QLatin1Char(' ') + parts.at(3));
    }
    QCOMPARE(summary,
             (QStringList{
                 QStringLiteral("1234567 mark"),    QStringLiteral("1234568 mark"),  QStringLiteral("1234569 mark"),
                 QStringLiteral("1234570 mark"),    QStringLiteral("1234567 mark"),  QStringLiteral("1234567 state"),
                 QStringLiteral("1234568 mark"),    QStringLiteral("1234568 state"), QStringLiteral("1234567 comment"),
                 QStringLiteral("1234569 comment"), QStringLiteral("1234569 state"), QStringLiteral("1234570 comment"),
                 QStringLiteral("1234570 state"),   QStringLiteral("1234567 state"), QStringLiteral("1234568 state"),
                 QStringLiteral("1234569 state"),   QStringLiteral("1234567 mark"),  QStringLiteral("1234567 state"),
                 QStringLiteral("1234567 state"),   QStringLiteral("1234568 state"), QStringLiteral("1234568 mark"),
             }));
    QVERIFY2(steps.at(8).endsWith(
                 QStringLiteral("comment  (none) -> \"A clear argument.\\n\\nThe second section needs evidence.\"")),
             qPrintable(steps.at(8)));
    QVERIFY2(steps.at(16).contains(QStringLiteral("93 (marked ")) &&
                 steps.at(16).contains(QStringLiteral("(marked again: the file changed; the adjustment to 93 (Oral "
                                                      "defence) was for the earlier file)")),
             qPrintable(steps.at(16)));
    QVERIFY2(steps.at(17).contains(QStringLiteral("state  Released -> Marked  (marked again: the file changed)")),
             qPrintable(steps.at(17)));

    // One student's, and as JSON.
    const Run jean =
        run_tool(on_essay({QStringLiteral("--history"), QStringLiteral("--student"), JEAN, QStringLiteral("--json")}),
                 home.path());
    QCOMPARE(jean.exit_code, 0);
    const QStringList objects = lines(jean.out);
    QCOMPARE(objects.size(), 6);
    const QJsonObject last = QJsonDocument::fromJson(objects.last().toUtf8()).object();
    QCOMPARE(last.value(QStringLiteral("student")).toString(), JEAN);
    QCOMPARE(last.value(QStringLiteral("what")).toString(), QStringLiteral("mark"));
    QCOMPARE(last.value(QStringLiteral("previous")).toString(),
             QStringLiteral("40 (marked ") + QString::number(machine.value(JEAN)) + QLatin1Char(')'));
    QCOMPARE(last.value(QStringLiteral("new")).toString(),
             QStringLiteral("45 (marked ") + QString::number(machine.value(JEAN)) + QLatin1Char(')'));
    QCOMPARE(last.value(QStringLiteral("reason")).toString(), QStringLiteral("appeal"));
    QCOMPARE(last.value(QStringLiteral("user")).toString(), user);
    QVERIFY(QDateTime::fromString(last.value(QStringLiteral("when")).toString(), Qt::ISODate).isValid());
    QVERIFY(QJsonDocument::fromJson(objects.first().toUtf8()).object().value(QStringLiteral("previous")).isNull());
}

QTEST_GUILESS_MAIN(TestBrinmoorGradeReview)
#include "test_brinmoor_grade_review.moc"
