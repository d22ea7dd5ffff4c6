#include "docx_builder.h"
#include "io/file_descriptor.h"
#include "io/file_name_codec.h"
#include "pdf_builder.h"
#include "storage/database_manager.h"
#include "support/raw_database.h"
#include "tool_run.h"

#include <poppler-qt5.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using B = DocxBuilder;

namespace {

using Run = ToolRun;

Run run_tool(const QStringList& arguments, const QString& stdout_file = QString(), const QString& data_home = QString())
{
    return run_brinmoor_grade(arguments, {data_home, QString(), stdout_file, QByteArray()});
}

QString first_page_text(const QString& path)
{
    const std::unique_ptr<Poppler::Document> document(Poppler::Document::load(path));
    if (!document || document->isLocked() || document->numPages() != 1)
        return QString();
    const std::unique_ptr<Poppler::Page> page(document->page(0));
    return page ? page->text(QRectF()) : QString();
}

// A result object without its last member, "evidence": every other byte is checked as before.
QString without_evidence(const QString& line)
{
    const int at = line.indexOf(QLatin1String(", \"evidence\": {"));
    if (at < 0 || !line.endsWith(QLatin1String("}}")))
        return line + QStringLiteral(" [no evidence member last]");
    return line.left(at) + QLatin1Char('}');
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
    void help_and_version_without_the_engine();
    void json_in_input_order();
    void jobs_do_not_change_output();
    void table();
    void folder_is_expanded();
    void save_keeps_the_file_handed_in_last();
    void students_kept_apart();
    void incomplete_installation_has_its_own_status();
    void pdfs_on_many_threads();
    void write_failure();
    void save_stores_like_the_window();
    void grade_sheet();
    void receipts();
    void output_failures_data();
    void output_failures();
    void save_refuses_an_unusable_data_folder();
    void read_only_database_refused_before_marking();
    void receipts_never_replace_an_input();
    void identifiers_with_placeholders();

private:
    QString good_, short_, broken_, text_, missing_;
    QTemporaryDir dir_;
};

void TestBrinmoorGrade::initTestCase()
{
    use_lossless_file_names();  // the tests' own folders hold names that are not UTF-8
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
    QTest::addRow("unknown option") << QStringList{QStringLiteral("--store"), QStringLiteral("a.docx")}
                                    << "brinmoor-grade: unknown option '--store' (see --help)\n";
    QTest::addRow("save without a course") << QStringList{QStringLiteral("--save"), QStringLiteral("a.docx")}
                                           << "brinmoor-grade: --save needs --course CODE (see --help)\n";
    QTest::addRow("blank course") << QStringList{QStringLiteral("--save"), QStringLiteral("--course"),
                                                 QStringLiteral("  "), QStringLiteral("a.docx")}
                                  << "brinmoor-grade: --course needs a course code (see --help)\n";
    QTest::addRow("bad jobs") << QStringList{QStringLiteral("--jobs"), QStringLiteral("0"), QStringLiteral("a.docx")}
                              << "brinmoor-grade: --jobs needs a whole number of at least 1, not '0' (see --help)\n";
    QTest::addRow("no such file or folder")
        << QStringList{QStringLiteral("/no/such/S500.pdf")}
        << "brinmoor-grade: there is no file or folder /no/such/S500.pdf (see --help)\n";
    QTest::addRow("placeholders in the missing name")
        << QStringList{QStringLiteral("/no/such/%1 %2.docx")}
        << "brinmoor-grade: there is no file or folder /no/such/%1 %2.docx (see --help)\n";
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
    // Each exit status a script may meet is named.
    for (const char* status : {"0 when every file was marked", "1 when a zip or folder holds nothing to mark",
                               "2 for a usage error", "4 when a file could not be read because the program is not"})
        QVERIFY2(help.out.simplified().contains(QLatin1String(status)), status);
    const Run version = run_tool({QStringLiteral("--version")});
    QCOMPARE(version.exit_code, 0);
    QVERIFY2(QRegularExpression(QStringLiteral("^brinmoor-grade \\d+\\.\\d+\\.\\d+\n$")).match(version.out).hasMatch(),
             qPrintable(version.out));
}

namespace {

// The engine brinmoor-grade loads for its commands, beside the program in the build.
QString engine_of(const QString& program)
{
    return QFileInfo(program).dir().filePath(QStringLiteral("brinmoor-grade-engine.so"));
}

}  // namespace

// --help and --version are answered by the program alone, as the engine answers them; every other
// command needs the engine, and without it says so with the status of an incomplete installation.
void TestBrinmoorGrade::help_and_version_without_the_engine()
{
    const QTemporaryDir bin;
    const QString alone = QDir(bin.path()).filePath(QStringLiteral("brinmoor-grade"));
    QVERIFY(QFile::copy(QStringLiteral(BRINMOOR_GRADE_EXE), alone));
    QVERIFY(!QFileInfo::exists(engine_of(alone)));
    const auto run_alone = [&alone](const QStringList& arguments) {
        QProcess process;
        process.start(alone, arguments);
        Run run;
        if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit) {
            run.exit_code = process.exitCode();
            run.out = QString::fromUtf8(process.readAllStandardOutput());
            run.err = QString::fromUtf8(process.readAllStandardError());
        }
        return run;
    };
    // With an option the program leaves to the engine, the engine prints the same help.
    const Run engine_help = run_tool({QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("--help")});
    QCOMPARE(engine_help.exit_code, 0);
    const Run engine_version = run_tool({QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("--version")});
    QCOMPARE(engine_version.exit_code, 0);
    const struct {
        QStringList arguments;
        QString out;
    } answered[] = {
        {{QStringLiteral("--help")}, engine_help.out},
        {{QStringLiteral("--version")}, engine_version.out},
        {{QStringLiteral("--version"), QStringLiteral("--help")}, engine_help.out},
    };
    for (const auto& expected : answered) {
        const Run run = run_alone(expected.arguments);
        QCOMPARE(run.exit_code, 0);
        QCOMPARE(run.out, expected.out);
        QCOMPARE(run.err, QString());
    }

    const Run command = run_alone({good_});
    QCOMPARE(command.exit_code, 4);
    QCOMPARE(command.out, QString());
    QVERIFY2(command.err.contains(QStringLiteral("not installed completely")) &&
                 command.err.contains(QStringLiteral("brinmoor-grade-engine.so")),
             qPrintable(command.err));
}

void TestBrinmoorGrade::json_in_input_order()
{
    const Run run = run_tool({QStringLiteral("--json"), QStringLiteral("--rubric"), QStringLiteral("Economy trade"),
                              text_, good_, broken_, short_});
    QCOMPARE(run.exit_code, 3);    // error results are results, but a file was not marked
    QCOMPARE(run.err, QString());  // no progress when standard error is not a terminal
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.last(), QString());
    // A file not marked has a null grade, never 0.
    auto prefix = [](const QString& path, const QString& student, const char* grade) {
        return QStringLiteral("{\"file\": \"%1\", \"student\": \"%2\", \"grade\": %3, ")
            .arg(path, student, QLatin1String(grade));
    };
    QCOMPARE(without_evidence(lines.at(0)),
             prefix(text_, QStringLiteral("S400"), "null") +
                 QStringLiteral("\"feedback\": \"Unsupported file format.\", \"breakdown\": "
                                "[[\"Error\", \"Not marked\", \"File format not supported\"]]}"));
    QCOMPARE(without_evidence(lines.at(1)),
             prefix(good_, QStringLiteral("S100"), "80") +
                 QStringLiteral("\"feedback\": \"Grading Complete. See breakdown for details.\", "
                                "\"breakdown\": [[\"Font Name\", \"15/15\", \"Correct (Times New Roman)\"], "
                                "[\"Font Size\", \"15/15\", \"Correct (12pt)\"], [\"Spacing\", \"10/10\", "
                                "\"Correct (1.5 lines)\"], [\"Length\", \"20/20\", \"Met requirement (500 "
                                "words)\"], [\"Content\", \"20/40\", \"Rubric match: 50%\"]]}"));
    QCOMPARE(without_evidence(lines.at(2)),
             prefix(broken_, QStringLiteral("S300"), "null") +
                 QStringLiteral("\"feedback\": \"Error: Not a DOCX file: not a zip archive, or a truncated "
                                "one\", \"breakdown\": [[\"Error\", \"Not marked\", \"Not a DOCX file: not a zip "
                                "archive, or a truncated one\"]]}"));
    QVERIFY(without_evidence(lines.at(3)).startsWith(prefix(short_, QStringLiteral("S200.final"), "0")));
}

void TestBrinmoorGrade::jobs_do_not_change_output()
{
    QStringList files;
    for (int i = 0; i < 6; ++i)
        files << short_ << broken_ << good_ << text_;
    const Run one =
        run_tool(QStringList{QStringLiteral("--json"), QStringLiteral("--jobs"), QStringLiteral("1")} + files);
    const Run many = run_tool(QStringList{QStringLiteral("--json"), QStringLiteral("--jobs=7")} + files);
    QCOMPARE(one.exit_code, 3);  // a file could not be marked
    QCOMPARE(many.exit_code, 3);
    QCOMPARE(one.out.count(QLatin1Char('\n')), files.size());
    QCOMPARE(many.out, one.out);
}

// A folder gives its documents as the window's queue takes them: each folder's files in the file
// manager's order before its sub-folders, hidden files and folders and Word's "~$" files left out;
// the folder itself is no student.
void TestBrinmoorGrade::folder_is_expanded()
{
    const QTemporaryDir home;
    const QTemporaryDir folder;
    const QDir root(folder.path());
    QVERIFY(root.mkpath(QStringLiteral("late")) && root.mkpath(QStringLiteral(".hidden")));
    const QString run = B::run(B::words(30), QStringLiteral("Times New Roman"), 24);
    for (const QString& name :
         {QStringLiteral("S10.docx"), QStringLiteral("S2.docx"), QStringLiteral("late/S1.docx"),
          QStringLiteral(".hidden/S3.docx"), QStringLiteral(".S4.docx"), QStringLiteral("~$S2.docx")})
        QVERIFY(DocxBuilder().set_document(B::document(B::paragraph(run))).write(root.filePath(name)));
    QFile notes(root.filePath(QStringLiteral("notes.txt")));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.close();

    const Run marked =
        run_tool({QStringLiteral("--save"), QStringLiteral("--course=CS101"), folder.path()}, QString(), home.path());
    QCOMPARE(marked.exit_code, 0);
    QStringList students;
    for (const QString& line : marked.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1))
        students.append(line.section(QLatin1Char(' '), 0, 0));
    QCOMPARE(students, (QStringList{QStringLiteral("S2"), QStringLiteral("S10"), QStringLiteral("S1")}));

    const QString previous = DatabaseManager::DB_PATH;
    DatabaseManager::DB_PATH = home.filePath(QStringLiteral("BrinmoorUniversity/brinmoor_grading.db"));
    const QVector<StudentRecord> records = DatabaseManager::get_students_by_course(QStringLiteral("CS101"));
    DatabaseManager::DB_PATH = previous;
    QStringList stored;
    for (const StudentRecord& record : records)
        stored.append(record.student_identifier);
    stored.sort();
    QCOMPARE(stored, (QStringList{QStringLiteral("S1"), QStringLiteral("S10"), QStringLiteral("S2")}));

    // A folder without a document is said to be one, and nothing is marked.
    const QTemporaryDir empty;
    const Run none = run_tool({empty.path()});
    QCOMPARE(none.exit_code, 1);
    QCOMPARE(none.err, QStringLiteral("brinmoor-grade: ") + empty.path() +
                           QStringLiteral(" holds no DOCX or PDF file to mark\n"));
    QCOMPARE(none.out, QString());
}

// Every student under a key of their own: bytes of a name that are not UTF-8 kept, one name in its
// two Unicode forms one student, and two students one key cannot tell apart refused, the rest
// marked and stored; a receipt among the files is skipped.
void TestBrinmoorGrade::students_kept_apart()
{
    const QTemporaryDir home;
    const QTemporaryDir folder;
    const QByteArray base = QFile::encodeName(folder.path());
    QByteArray essay;
    {
        QFile good(good_);
        QVERIFY(good.open(QIODevice::ReadOnly));
        essay = good.readAll();
    }
    const QVector<QPair<QByteArray, QByteArray>> files{
        {"M\x81ller.docx", essay},      {"M\x94ller.docx", essay},          {"M%81ller.docx", essay},
        {"Mu\xCC\x88ller.docx", essay}, {"M\xC3\xBCller.pdf", "not a PDF"}, {"S1.docx", essay},
        {"S1001.pdf", receipt_pdf()}};
    for (const auto& file : files) {
        const FileDescriptor fd(::open((base + '/' + file.first).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644));
        QVERIFY(fd);
        QCOMPARE(::write(fd.get(), file.second.constData(), size_t(file.second.size())), ssize_t(file.second.size()));
    }
    const Run run =
        run_tool({QStringLiteral("--save"), QStringLiteral("--course=CS101"), folder.path()}, QString(), home.path());
    QCOMPARE(run.exit_code, 1);
    QCOMPARE(run.out.count(QLatin1Char('\n')), 5);  // the header, M%94ller, Müller twice, S1
    const QStringList errors = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(errors.size(), 2);
    QCOMPARE(errors.at(0),
             QStringLiteral("brinmoor-grade: S1001.pdf is a receipt this program wrote, not a submission: skipped"));
    QCOMPARE(errors.at(1), QStringLiteral("brinmoor-grade: Refused \u201CM%81ller\u201D: \u201C") + folder.path() +
                               QStringLiteral("/M%81ller.docx\u201D and \u201C") + folder.path() +
                               QStringLiteral("/M\uFFFDller.docx\u201D are two students' files under this one key; "
                                              "neither is marked until it is sorted out whose each one is"));

    const QString previous = DatabaseManager::DB_PATH;
    DatabaseManager::DB_PATH = home.filePath(QStringLiteral("BrinmoorUniversity/brinmoor_grading.db"));
    const QVector<StudentRecord> records = DatabaseManager::get_students_by_course(QStringLiteral("CS101"));
    DatabaseManager::DB_PATH = previous;
    QStringList stored;
    for (const StudentRecord& record : records)
        stored.append(record.student_identifier + QLatin1Char('=') + QString::number(record.grade));
    stored.sort();
    // Müller's later file, the damaged PDF, is the one kept.
    QCOMPARE(stored,
             (QStringList{QStringLiteral("M%94ller=92"), QStringLiteral("M\u00fcller=0"), QStringLiteral("S1=92")}));
}

// Without a working PDF reader beside it, the tool still marks the DOCX files, stores nothing for
// the PDFs (a broken install says nothing of the students' work) and exits with its own status.
void TestBrinmoorGrade::incomplete_installation_has_its_own_status()
{
    const QTemporaryDir home;
    const QTemporaryDir bin;
    const QString tool = QDir(bin.path()).filePath(QStringLiteral("brinmoor-grade"));
    QVERIFY(QFile::copy(QStringLiteral(BRINMOOR_GRADE_EXE), tool));
    QVERIFY(QFile::copy(engine_of(QStringLiteral(BRINMOOR_GRADE_EXE)), engine_of(tool)));
    // A reader that stops at once: found first, beside the program, whatever else is installed.
    const QString helper = QDir(bin.path()).filePath(QStringLiteral("brinmoor-pdf-text"));
    {
        QFile script(helper);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexit 3\n");
    }
    QVERIFY(QFile::setPermissions(helper, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString pdf = dir_.filePath(QStringLiteral("S600.pdf"));
    {
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(build_pdf({B::words(300)}));
    }

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    process.setProcessEnvironment(environment);
    process.start(tool, {QStringLiteral("--save"), QStringLiteral("--course=CS101"), good_, pdf});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 4);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(out.contains(QStringLiteral("S600")) &&
                 out.contains(QStringLiteral("Could not be marked: The program is not installed completely")),
             qPrintable(out));
    QVERIFY2(err.contains(QStringLiteral("not installed completely")), qPrintable(err));

    const QString previous = DatabaseManager::DB_PATH;
    DatabaseManager::DB_PATH = home.filePath(QStringLiteral("BrinmoorUniversity/brinmoor_grading.db"));
    const QVector<StudentRecord> records = DatabaseManager::get_students_by_course(QStringLiteral("CS101"));
    DatabaseManager::DB_PATH = previous;
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().student_identifier, QStringLiteral("S100"));
}

// Two files of one student, the first given handed in last: that one is stored, not the last given.
void TestBrinmoorGrade::save_keeps_the_file_handed_in_last()
{
    const QTemporaryDir home;
    const QTemporaryDir folder;
    const QString newer = folder.filePath(QStringLiteral("S9.docx"));
    const QString older = folder.filePath(QStringLiteral("S9.pdf"));
    QVERIFY(QFile::copy(good_, newer));
    {
        QFile pdf(older);
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        pdf.write(build_pdf({B::words(200)}));
    }
    QFile file(newer);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
    file.close();
    const Run run =
        run_tool({QStringLiteral("--save"), QStringLiteral("--course=CS101"), newer, older}, QString(), home.path());
    QCOMPARE(run.exit_code, 0);
    const QString previous = DatabaseManager::DB_PATH;
    DatabaseManager::DB_PATH = home.filePath(QStringLiteral("BrinmoorUniversity/brinmoor_grading.db"));
    const QVector<StudentRecord> records = DatabaseManager::get_students_by_course(QStringLiteral("CS101"));
    DatabaseManager::DB_PATH = previous;
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().grade, 92);  // the DOCX's, not the PDF's 20
}

void TestBrinmoorGrade::table()
{
    const Run run = run_tool({good_, short_, text_});
    QCOMPARE(run.exit_code, 3);  // a file could not be marked
    // The window's summary of each result, on one line.
    QCOMPARE(run.out, QStringLiteral("STUDENT     GRADE  LOST MARKS\n"
                                     "S100           92  Perfect formatting.\n"
                                     "S200.final     32  \u2022 Font Name: Lost 15 pts: Inconsistent font usage (0% "
                                     "match).; \u2022 Font Size: Lost 15 pts: Incorrect size detected.; \u2022 "
                                     "Spacing: Lost 10 pts: Spacing is not 1.5 consistently.; \u2022 Length: Lost 20 "
                                     "pts: Too short (2 words).\n"
                                     "S400            -  Could not be marked: File format not supported\n"));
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

// The same records as a run in the window: one per course and student, the later result kept,
// under the trimmed course code; standard output carries only the results.
void TestBrinmoorGrade::save_stores_like_the_window()
{
    const QTemporaryDir home;
    const QString again = dir_.filePath(QStringLiteral("S100.pdf"));  // damaged: an error result for S100
    {
        QFile damaged(again);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("not a PDF");
    }
    const Run run = run_tool({QStringLiteral("--json"), QStringLiteral("--save"), QStringLiteral("--course"),
                              QStringLiteral(" CS101 "), good_, text_, again},
                             QString(), home.path());
    QCOMPARE(run.exit_code, 3);  // a file could not be marked
    QCOMPARE(run.err, QString());
    QCOMPARE(run.out.count(QLatin1Char('\n')), 3);
    QVERIFY(!run.out.contains(QLatin1String("Database initialized")));
    QVERIFY(QFile::exists(home.filePath(QStringLiteral("BrinmoorUniversity/brinmoor_grading.db"))));

    const QString previous = DatabaseManager::DB_PATH;
    DatabaseManager::DB_PATH = home.filePath(QStringLiteral("BrinmoorUniversity/brinmoor_grading.db"));
    const QStringList courses = DatabaseManager::get_all_courses();
    const QVector<StudentRecord> records = DatabaseManager::get_students_by_course(QStringLiteral("CS101"));
    DatabaseManager::DB_PATH = previous;
    QCOMPARE(courses, QStringList{QStringLiteral("CS101")});
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0).student_identifier, QStringLiteral("S100"));
    QCOMPARE(records.at(0).grade, 0);  // the later of the two S100 files
    QCOMPARE(records.at(1).student_identifier, QStringLiteral("S400"));

    // Marking again replaces, adding no records.
    const Run second =
        run_tool({QStringLiteral("--save"), QStringLiteral("--course=CS101"), good_}, QString(), home.path());
    QCOMPARE(second.exit_code, 0);
    DatabaseManager::DB_PATH = home.filePath(QStringLiteral("BrinmoorUniversity/brinmoor_grading.db"));
    const QVector<StudentRecord> after = DatabaseManager::get_students_by_course(QStringLiteral("CS101"));
    DatabaseManager::DB_PATH = previous;
    QCOMPARE(after.size(), 2);
    QCOMPARE(after.at(0).grade, 92);
}

void TestBrinmoorGrade::grade_sheet()
{
    const QTemporaryDir out;
    const QString odd = dir_.filePath(QStringLiteral("Zo\u00eb, \"Jr\".txt"));
    QFile file(odd);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString sheet = out.filePath(QStringLiteral("grades.csv"));
    const Run run = run_tool({QStringLiteral("--csv"), sheet, text_, good_, odd});
    QCOMPARE(run.exit_code, 3);  // a file could not be marked
    QFile written(sheet);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The two files that could not be marked keep their rows, with no mark.
    QCOMPARE(written.readAll(), QByteArray("Student,Marks\r\nS400,\r\nS100,92\r\n\"Zo\xc3\xab, \"\"Jr\"\"\",\r\n"));
}

// One receipt per file, class position and level over the files of this batch that were marked.
void TestBrinmoorGrade::receipts()
{
    const QTemporaryDir out;
    const QString folder = out.filePath(QStringLiteral("new/receipts"));
    const Run run = run_tool({QStringLiteral("--receipts"), folder, QStringLiteral("--course"), QStringLiteral("EC2"),
                              QStringLiteral("--lecturer"), QStringLiteral("Dr. M. Teskaro"), good_, short_, text_});
    QCOMPARE(run.exit_code, 3);  // a file could not be marked
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("S100.pdf"), QStringLiteral("S200.final.pdf"), QStringLiteral("S400.pdf")}));
    const QString best = first_page_text(QDir(folder).filePath(QStringLiteral("S100.pdf")));
    // The class is the two files that were marked; the text file has no place in it.
    for (const char* expected : {"Student Number: S100", "Class Position: 1 of 2", "Overall Grade: 92 / 100",
                                 "Achievement: Level 1 (Distinction)", "Course Code: EC2", "Lecturer: Dr. M. Teskaro"})
        QVERIFY2(best.contains(QLatin1String(expected)), expected);
    const QString second = first_page_text(QDir(folder).filePath(QStringLiteral("S200.final.pdf")));
    QVERIFY2(second.contains(QLatin1String("Class Position: 2 of 2")), qPrintable(second));
    QVERIFY(second.contains(QLatin1String("Achievement: Level 3 (Below Standard)")));
    const QString unmarked = first_page_text(QDir(folder).filePath(QStringLiteral("S400.pdf")));
    QVERIFY2(unmarked.contains(QLatin1String("Not marked: File format not supported")), qPrintable(unmarked));
    for (const char* absent : {"Class Position", "Overall Grade", "Achievement"})
        QVERIFY2(!unmarked.contains(QLatin1String(absent)), absent);
}

void TestBrinmoorGrade::output_failures_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("message");
    QTest::addRow("grade sheet in a missing folder") << "--csv"
                                                     << "brinmoor-grade: the grade sheet was not written: ";
    QTest::addRow("receipts where a file is") << "--receipts"
                                              << "brinmoor-grade: cannot create the folder ";
    QTest::addRow("database that cannot be opened") << "--save"
                                                    << "brinmoor-grade: cannot store results: ";
}

// An output that cannot be written is reported and fails the run; the results still print
// (except for the database, which is checked before anything is marked).
void TestBrinmoorGrade::output_failures()
{
    QFETCH(QString, option);
    QFETCH(QString, message);
    const QTemporaryDir home;
    const QString blocker = home.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QStringList arguments{QStringLiteral("--course"), QStringLiteral("CS1"), QStringLiteral("--lecturer"),
                          QStringLiteral("Dr A")};
    if (option == QLatin1String("--csv"))
        arguments << option << home.filePath(QStringLiteral("missing/grades.csv"));
    else if (option == QLatin1String("--receipts"))
        arguments << option << blocker;
    else
        arguments << option;
    // A folder where the database file should be: it cannot be opened.
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("BrinmoorUniversity/brinmoor_grading.db")));
    const Run run = run_tool(arguments << good_, QString(), home.path());
    QCOMPARE(run.exit_code, 1);
    QVERIFY2(run.err.startsWith(message), qPrintable(run.err));
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
    QCOMPARE(run.out.contains(QLatin1String("S100")), option != QLatin1String("--save"));
}

// The window falls back to the working directory; the command-line tool refuses instead.
void TestBrinmoorGrade::save_refuses_an_unusable_data_folder()
{
    const QTemporaryDir home;
    const QTemporaryDir work;
    const QString blocker = home.filePath(QStringLiteral("not-a-folder"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), blocker);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(work.path());
    process.start(QStringLiteral(BRINMOOR_GRADE_EXE),
                  {QStringLiteral("--save"), QStringLiteral("--course=CS1"), good_});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             QStringLiteral("brinmoor-grade: cannot store results: cannot create the data folder '") + blocker +
                 QStringLiteral("/BrinmoorUniversity': Not a directory\n"));
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// Checked once, before marking, as a locked or unreadable database is: not once per file.
void TestBrinmoorGrade::read_only_database_refused_before_marking()
{
    const QTemporaryDir home;
    const Run first =
        run_tool({QStringLiteral("--save"), QStringLiteral("--course=CS1"), good_}, QString(), home.path());
    QCOMPARE(first.exit_code, 0);
    const QString db = home.filePath(QStringLiteral("BrinmoorUniversity/brinmoor_grading.db"));
    make_read_only(db);
    const Run run = run_tool({QStringLiteral("--save"), QStringLiteral("--course=CS1"), good_, short_, text_},
                             QString(), home.path());
    QCOMPARE(run.exit_code, 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("brinmoor-grade: cannot store results: attempt to write a readonly "
                                               "database")),
             qPrintable(run.err));
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
    QCOMPARE(run.out, QString());
}

// Receipts pointed at the submissions' own folder: a PDF submission is never replaced by its receipt.
void TestBrinmoorGrade::receipts_never_replace_an_input()
{
    const QTemporaryDir folder;
    const QString submission = folder.filePath(QStringLiteral("S1004.pdf"));
    QFile file(submission);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("the student's own PDF");
    file.close();
    const QString docx = folder.filePath(QStringLiteral("S1005.docx"));
    QVERIFY(QFile::copy(good_, docx));
    const Run run = run_tool({QStringLiteral("--receipts"), folder.path() + QStringLiteral("/."),
                              QStringLiteral("--course=CS1"), QStringLiteral("--lecturer=Dr A"), submission, docx});
    QCOMPARE(run.exit_code, 1);
    QCOMPARE(run.err, QStringLiteral("brinmoor-grade: the receipt of S1004 was not written: it would replace the "
                                     "submission '") +
                          folder.path() + QStringLiteral("/S1004.pdf'\n"));
    QFile kept(submission);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the student's own PDF"));
    QVERIFY(QFileInfo(folder.filePath(QStringLiteral("S1005.pdf"))).size() > 0);
}

void TestBrinmoorGrade::identifiers_with_placeholders()
{
    const QTemporaryDir folder;
    QStringList files;
    for (const char* name : {"S%3.txt", "%1%2.txt", "100%.txt"}) {
        files.append(folder.filePath(QString::fromUtf8(name)));
        QFile file(files.last());
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const Run run = run_tool(files);
    QCOMPARE(run.exit_code, 3);  // a file could not be marked
    QCOMPARE(run.out, QStringLiteral("STUDENT  GRADE  LOST MARKS\n"
                                     "S%3          -  Could not be marked: File format not supported\n"
                                     "%1%2         -  Could not be marked: File format not supported\n"
                                     "100%         -  Could not be marked: File format not supported\n"));
}

QTEST_GUILESS_MAIN(TestBrinmoorGrade)
#include "test_brinmoor_grade.moc"
