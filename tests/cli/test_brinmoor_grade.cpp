#include "docx_builder.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using B = DocxBuilder;

namespace {

struct Run {
    int exit_code = -1;
    QString out;
    QString err;
};

Run run_tool(const QStringList& arguments, const QString& stdout_file = QString())
{
    QProcess process;
    if (!stdout_file.isEmpty())
        process.setStandardOutputFile(stdout_file);
    process.start(QStringLiteral(BRINMOOR_GRADE_EXE), arguments);
    Run run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exit_code = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

}  // namespace

class TestBrinmoorGrade : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void usage_errors_data();
    void usage_errors();
    void help_and_version();
    void json_in_input_order();
    void jobs_do_not_change_output();
    void table();
    void pdfs_on_many_threads();
    void write_failure();

private:
    QString good_, short_, broken_, text_, missing_;
    QTemporaryDir dir_;
};

void TestBrinmoorGrade::initTestCase()
{
    good_ = dir_.filePath(QStringLiteral("S100.docx"));
    short_ = dir_.filePath(QStringLiteral("S200.final.docx"));
    broken_ = dir_.filePath(QStringLiteral("S300.docx"));
    text_ = dir_.filePath(QStringLiteral("S400.txt"));
    missing_ = dir_.filePath(QStringLiteral("S500.pdf"));
    const QString run = B::run(B::words(50, QStringLiteral("economy")), QStringLiteral("Times New Roman"), 24);
    QVERIFY(DocxBuilder().set_document(B::document(B::paragraph(run, QString(), 360).repeated(10))).write(good_));
    QVERIFY(DocxBuilder().set_document(B::document(B::paragraph(B::run(QStringLiteral("Too short."))))).write(short_));
    for (const QString& path : {broken_, text_}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a document");
    }
}

void TestBrinmoorGrade::usage_errors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::addRow("no files") << QStringList() << "brinmoor-grade: no files given (see --help)\n";
    QTest::addRow("unknown option") << QStringList{QStringLiteral("--save"), QStringLiteral("a.docx")}
                                    << "brinmoor-grade: unknown option '--save' (see --help)\n";
    QTest::addRow("bad jobs") << QStringList{QStringLiteral("--jobs"), QStringLiteral("0"), QStringLiteral("a.docx")}
                              << "brinmoor-grade: --jobs needs a whole number of at least 1, not '0' (see --help)\n";
}

void TestBrinmoorGrade::usage_errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Run run = run_tool(arguments);
    QCOMPARE(run.exit_code, 2);
    QCOMPARE(run.err, message);
    QCOMPARE(run.out, QString());
}

void TestBrinmoorGrade::help_and_version()
{
    const Run help = run_tool({QStringLiteral("--help")});
    QCOMPARE(help.exit_code, 0);
    QVERIFY(help.out.startsWith(QLatin1String("Usage: brinmoor-grade [--rubric TEXT] [--jobs N] [--json] FILE...\n")));
    const Run version = run_tool({QStringLiteral("--version")});
    QCOMPARE(version.exit_code, 0);
    QVERIFY2(QRegularExpression(QStringLiteral("^brinmoor-grade \\d+\\.\\d+\\.\\d+\n$")).match(version.out).hasMatch(),
             qPrintable(version.out));
}

void TestBrinmoorGrade::json_in_input_order()
{
    const Run run = run_tool({QStringLiteral("--json"), QStringLiteral("--rubric"), QStringLiteral("Economy trade"),
                              text_, good_, broken_, missing_, short_});
    QCOMPARE(run.exit_code, 0);    // error results are results
    QCOMPARE(run.err, QString());  // no progress when standard error is not a terminal
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.last(), QString());
    auto prefix = [](const QString& path, const QString& student, int grade) {
        return QStringLiteral("{\"file\": \"%1\", \"student\": \"%2\", \"grade\": %3, ").arg(path, student).arg(grade);
    };
    QCOMPARE(lines.at(0), prefix(text_, QStringLiteral("S400"), 0) +
                              QStringLiteral("\"feedback\": \"Unsupported file format.\", \"breakdown\": "
                                             "[[\"Error\", \"0/100\", \"File format not supported\"]]}"));
    QCOMPARE(lines.at(1),
             prefix(good_, QStringLiteral("S100"), 80) +
                 QStringLiteral("\"feedback\": \"Grading Complete. See breakdown for details.\", "
                                "\"breakdown\": [[\"Font Name\", \"15/15\", \"Correct (Times New Roman)\"], "
                                "[\"Font Size\", \"15/15\", \"Correct (12pt)\"], [\"Spacing\", \"10/10\", "
                                "\"Correct (1.5 lines)\"], [\"Length\", \"20/20\", \"Met requirement (500 "
                                "words)\"], [\"Content\", \"20/40\", \"Rubric match: 50%\"]]}"));
    QCOMPARE(lines.at(2),
             prefix(broken_, QStringLiteral("S300"), 0) +
                 QStringLiteral("\"feedback\": \"Error: Not a DOCX file: not a zip archive, or a truncated "
                                "one\", \"breakdown\": [[\"Error\", \"0\", \"Not a DOCX file: not a zip "
                                "archive, or a truncated one\"]]}"));
    QCOMPARE(lines.at(3),
             prefix(missing_, QStringLiteral("S500"), 0) +
                 QStringLiteral("\"feedback\": \"Error: Cannot open the file: No such file or directory\", "
                                "\"breakdown\": []}"));
    QVERIFY(lines.at(4).startsWith(prefix(short_, QStringLiteral("S200.final"), 0)));
}

void TestBrinmoorGrade::jobs_do_not_change_output()
{
    QStringList files;
    for (int i = 0; i < 6; ++i)
        files << short_ << broken_ << good_ << text_;
    const Run one =
        run_tool(QStringList{QStringLiteral("--json"), QStringLiteral("--jobs"), QStringLiteral("1")} + files);
    const Run many = run_tool(QStringList{QStringLiteral("--json"), QStringLiteral("--jobs=7")} + files);
    QCOMPARE(one.exit_code, 0);
    QCOMPARE(many.exit_code, 0);
    QCOMPARE(one.out.count(QLatin1Char('\n')), files.size());
    QCOMPARE(many.out, one.out);
}

void TestBrinmoorGrade::table()
{
    const Run run = run_tool({good_, short_, text_});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.out, QStringLiteral("STUDENT     GRADE  LOST MARKS\n"
                                     "S100           92  Content 32/40\n"
                                     "S200.final     32  Font Name 0/15, Font Size 0/15, Spacing 0/10, Length 0/20, "
                                     "Content 32/40\n"
                                     "S400            0  Unsupported file format.\n"));
}

// Poppler sets up process-wide state on the first pages it draws; threads that do so at once
// corrupted the heap in about one run in twenty. Each run is a fresh process, so repeat it.
void TestBrinmoorGrade::pdfs_on_many_threads()
{
    QStringList files;
    for (int i = 0; i < 32; ++i)
        files.append(QStringLiteral(BRINMOOR_FIXTURES_DIR "/pdf/essay_word_processor.pdf"));
    const QStringList arguments =
        QStringList{QStringLiteral("--json"), QStringLiteral("--jobs"), QStringLiteral("16")} + files;
    const Run first = run_tool(arguments);
    QCOMPARE(first.exit_code, 0);
    QCOMPARE(first.out.count(QLatin1String("\"grade\": 60,")), 32);
    for (int round = 0; round < 30; ++round) {
        const Run run = run_tool(arguments);
        QCOMPARE(run.exit_code, 0);
        QCOMPARE(run.out, first.out);
    }
}

// Output that cannot be written is a failure, not a success.
void TestBrinmoorGrade::write_failure()
{
    const Run run = run_tool({QStringLiteral("--json"), good_}, QStringLiteral("/dev/full"));
    QCOMPARE(run.exit_code, 1);
    QCOMPARE(run.err, QStringLiteral("brinmoor-grade: cannot write the results: No space left on device\n"));
}

QTEST_GUILESS_MAIN(TestBrinmoorGrade)
#include "test_brinmoor_grade.moc"
