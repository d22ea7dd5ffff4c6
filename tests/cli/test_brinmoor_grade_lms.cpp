/*
 * Drives the brinmoor-grade command line tool against small class downloads built on the spot and
 * checks its exit code, standard output, standard error and the files it leaves. initTestCase
 * builds the downloads once, in a temporary folder the tests share, and each test then gives the
 * tool those paths, or zips and sheets of its own, together with a fresh output folder. What the
 * tool writes is not compared with stored files: it is mostly read back through importer functions
 * for Moodle, Canvas, Blackboard and Brightspace, and looked up by student key. The shared
 * downloads must stay as built, since later tests read the same ones. The marks 92 and 32 that
 * recur throughout come from the two essays made in initTestCase.
 */
#include "batch/extraction_folders.h"
#include "docx_builder.h"
#include "lms/importer_checker.h"
#include "lms/zip_fixture.h"
#include "storage/database_manager.h"
#include "tool_run.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using B = DocxBuilder;

namespace {

using Run = ToolRun;

// `temp`: the temporary folder the tool is given ($TMPDIR), where it extracts the zips.
Run run_tool(const QStringList& arguments, const QString& data_home = QString(), const QString& temp = QString())
{
    // The fields are filled by position, so their order must follow the options type of
    // run_brinmoor_grade. The tests that save marks pass data_home, and then find the database
    // below that folder.
    return run_brinmoor_grade(arguments, {data_home, temp, QString(), QByteArray()});
}

// A file that cannot be opened reads as empty bytes, the same as an empty file. A missing pack
// file therefore shows up as a failed comparison in the caller, not as an error here.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly cuts an existing file to nothing first, so the file ends up holding these
// bytes alone. A short write counts as failure, because the number of bytes written must equal the
// size asked for.
bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Splits output into lines so that tests can count them. "a\nb\n" splits into "a", "b" and an
// empty piece after the last line break; the empty piece is dropped, which leaves 2.
QStringList lines(const QString& text)
{
    QStringList out = text.split(QLatin1Char('\n'));
    // Just one empty piece is dropped, so a blank line printed at the end would still be counted.
    // Empty text splits into a single empty piece and so gives no lines at all.
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// Prefixes of zip entry names, to which a test adds the file name. The Moodle ones end in a slash
// and so name a folder per participant; the Canvas ones are the front part of a flat file name. In
// SMITH, 4321 is the user id and 98765 the attachment id, as canvas_pack checks; LATE has an extra
// piece before its two numbers.
const QString ANNA = QStringLiteral("Anna M\u00fcller_1234567_assignsubmission_file/");
const QString JEAN = QStringLiteral("Jean Luc ONeil_1234568_assignsubmission_file/");
const QString SMITH = QStringLiteral("smithjohn_4321_98765_");
const QString LATE = QStringLiteral("m\u00fcllerl\u00fcdenscheidtanna_LATE_4322_98766_");

// A worksheet as Moodle writes it, with identity columns, a BOM and a student who submitted nothing.
QByteArray worksheet(bool with_jean)
{
    // Anna's Grade cell is empty and her comment is blank, so a filled sheet must add both. The
    // byte order mark and the quoted commas inside the dates are there to be kept by whatever
    // rewrites the sheet.
    QByteArray sheet = "\xEF\xBB\xBF"
                       "Identifier,\"Full name\",\"Email address\",Status,Grade,\"Maximum Grade\",\"Grade can be "
                       "changed\",\"Last modified (submission)\",\"Last modified (grade)\",\"Feedback comments\"\n"
                       "\"Participant 1234567\",\"Anna M\xC3\xBCller\",anna@example.org,\"Submitted for grading - Not "
                       "graded\",,100.00,Yes,\"Friday, 24 November 2023, 9:05 AM\",-,\n";
    // Jean's row already has a grade of 50.00 and an old comment, so a test can tell replaced
    // values from kept ones. Without the row, the sheet lacks a student who is in the Moodle zip.
    if (with_jean)
        sheet += "\"Participant 1234568\",\"Jean Luc ONeil\",jean@example.org,\"Submitted for grading - Graded\","
                 "50.00,100.00,Yes,\"Friday, 24 November 2023, 9:06 AM\",\"Saturday, 25 November 2023, 10:30 AM\","
                 "\"<p>Old</p>\"\n";
    // This student has no entry in the zip. Her comment holds a comma and doubled quotes, the CSV
    // way of writing a quote inside a quoted cell, so a careless rewrite of the row would change
    // it.
    sheet +=
        "\"Participant 1234570\",\"Zo\xC3\xAB \xC3\x9Cnal\",zoe@example.org,\"No submission - Graded\",40.00,100.00,"
        "Yes,-,\"Saturday, 25 November 2023, 10:31 AM\",\"<p>Stored, \"\"kept\"\"</p>\"\n";
    return sheet;
}

// The essay column is blank for 4321, holds 12 for 4322 and 55 for 4330, who submitted nothing:
// one cell to fill, one to replace and one to leave. In the name, \x64\x65 spells "de": a hex
// escape takes in all hex digits that follow it, so a plain "de" straight after \xBC would be read
// as part of that escape.
const QByteArray GRADEBOOK = "Student,ID,SIS User ID,SIS Login ID,Section,Essay 1 (5678),Quiz (777),Current Score\r\n"
                             "    Points Possible,,,,,100,10,(read only)\r\n"
                             "\"Smith, John\",4321,s1,jsmith,A,,7,70\r\n"
                             "\"M\xC3\xBCller-L\xC3\xBC\x64\x65nscheidt, Anna\",4322,s2,amuller,A,12,8,80\r\n"
                             "\"Other, Olga\",4330,s3,oother,B,55,9,90\r\n";

// A result object without its last member, "evidence": every other byte is checked as before.
QString without_evidence(const QString& line)
{
    // Cuts at the comma before the member and puts back the one brace that closes the outer
    // object: {"a": 1, "evidence": {"b": 2}} becomes {"a": 1}.
    const int at = line.indexOf(QLatin1String(", \"evidence\": {"));
    // The line must end in two braces, one for the member and one for the whole object. If not,
    // the line comes back with a note added, so that the caller's endsWith check fails and the
    // note appears in its message.
    if (at < 0 || !line.endsWith(QLatin1String("}}")))
        return line + QStringLiteral(" [no evidence member last]");
    return line.left(at) + QLatin1Char('}');
}

}  // namespace

// brinmoor-grade on a class downloaded from Moodle or Canvas: marked from the zip as it came, and
// the return pack checked by the importers' own rules.
class TestBrinmoorGradeLms : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot before the others, and none of them run if it fails. The rest run in
    // the order declared here, and a slot whose name ends in _data supplies the rows for the test
    // of the same name without that ending.
    void initTestCase();
    void moodle_table_and_json();
    void moodle_minimal_pack();
    void moodle_filled_worksheet();
    void moodle_student_missing_from_worksheet();
    void moodle_worksheet_out_of_50_data();
    void moodle_worksheet_out_of_50();
    void nothing_marked_no_pack();
    void canvas_pack_data();
    void canvas_pack();
    void canvas_row_short_of_the_column();
    void grade_sheet_uses_the_key();
    void student_with_several_files();
    void database_uses_the_key();
    void unreadable_zips_data();
    void unreadable_zips();
    void inputs_that_do_not_fit_data();
    void inputs_that_do_not_fit();
    void students_one_key_cannot_tell_apart_data();
    void students_one_key_cannot_tell_apart();
    void same_download_twice_data();
    void same_download_twice();
    void extracted_files_do_not_outlive_the_run();
    void blackboard_pack();
    void brightspace_pack();

private:
    // Returns a new list on each call, so a test can append its own options and files to it with
    // no effect on other tests.
    QStringList pack_options(const QString& out) const;
    // Holds the shared downloads and is deleted with the test object. Tests that write files of
    // their own use a local temporary folder, which keeps this one as initTestCase left it.
    QTemporaryDir dir_;
    // Full paths, empty until initTestCase has run. All are zips but loose_, which is a single
    // DOCX.
    QString moodle_, canvas_, plain_, loose_, blackboard_, brightspace_;
};

void TestBrinmoorGradeLms::initTestCase()
{
    // Two essays are enough for the whole class: the longer one is marked 92 and the short one 32.
    // A change to either text, font, size or spacing can move the mark, and with it the numbers
    // expected in many tests below.
    const QString run = B::run(B::words(50, QStringLiteral("economy")), QStringLiteral("Times New Roman"), 24);
    const QByteArray good =
        DocxBuilder().set_document(B::document(B::paragraph(run, QString(), 360).repeated(10))).bytes();
    // Because its mark is far from that of the good essay, a result given to the wrong student, or
    // taken from the wrong file, shows up at once as 92 where 32 was expected or the other way
    // round.
    const QByteArray poor =
        DocxBuilder().set_document(B::document(B::paragraph(B::run(QStringLiteral("Too short."))))).bytes();
    // Two files to mark, one of them in a subfolder of its participant's folder, plus an online
    // text page that must be skipped. The folder entries themselves must cause no message, which
    // moodle_table_and_json checks by comparing the whole of standard error.
    moodle_ = dir_.filePath(QStringLiteral("CS1-Essay-42.zip"));
    QVERIFY(ZipFixture()
                .add_folder(ANNA)
                .add(ANNA + QStringLiteral("Essay final_.docx"), good)
                .add_folder(JEAN)
                .add(JEAN + QStringLiteral("drafts/report.docx"), poor)
                .add(QStringLiteral("Jean Luc ONeil_1234568_assignsubmission_onlinetext/onlinetext.html"), "<p>hi</p>")
                .write(moodle_));
    // Two essays and two entries to skip. The PNG has a line break in its name, so that
    // canvas_pack can check that one skipped entry still takes one line of the messages.
    canvas_ = dir_.filePath(QStringLiteral("submissions.zip"));
    QVERIFY(ZipFixture()
                .add(SMITH + QStringLiteral("Essay 1.docx"), good)
                .add(LATE + QStringLiteral("Bericht_ v2_.docx"), poor)
                .add(QStringLiteral("smithjohn_4321_text.html"), "<p>hi</p>")
                .add(QStringLiteral("smithjohn_4321_98790_a\nb.png"), "png")
                .write(canvas_));
    // A zip whose entry follows none of the LMS naming patterns. Its student is known by the file
    // name alone, S100.
    plain_ = dir_.filePath(QStringLiteral("plain.zip"));
    QVERIFY(ZipFixture().add(QStringLiteral("S100.docx"), good).write(plain_));
    loose_ = dir_.filePath(QStringLiteral("S200.docx"));
    QVERIFY(write(loose_, good));

    // Blackboard: a .txt per attempt; j_smith tried twice, and only the latest counts.
    const auto attempt = [](const QString& name_line, const QString& entry, const QString& original) {
        // Builds the text file that goes with an attempt. It gives both the name the student used
        // and the name of the zip entry, so the entry argument must be exactly the name under
        // which the essay is added below.
        return (QStringLiteral("Name: ") + name_line +
                QStringLiteral("\nAssignment: Essay 1\nDate Submitted: Monday, March 4, 2024 11:59:00 PM EST\n\n"
                               "Files:\n\tOriginal filename: ") +
                original + QStringLiteral("\n\tFilename: ") + entry + QStringLiteral("\n\n"))
            .toUtf8();
    };
    // The username j_smith contains the same underscore that separates the parts of the entry
    // name. The two attempts differ in their time alone, 4 March against 1 March.
    const QString late = QStringLiteral("Essay 1_j_smith_attempt_2024-03-04-23-59-00");
    const QString early = QStringLiteral("Essay 1_j_smith_attempt_2024-03-01-10-00-00");
    const QString zoe = QStringLiteral("Essay 1_zo.unal@uni.nl_attempt_2024-03-04-20-00-00");
    blackboard_ = dir_.filePath(QStringLiteral("gradebook_BIO101_Essay1_2024-03-05-08-00-00.zip"));
    // The early draft is the poor essay and the latest attempt the good one, so a mark of 92 for
    // j_smith proves that the latest was taken. The early attempt is also added second, so taking
    // the last entry in the zip would give the wrong answer.
    QVERIFY(ZipFixture()
                .add(late + QStringLiteral(".txt"),
                     attempt(QStringLiteral("John Smith (j_smith)"), late + QStringLiteral("_essay.docx"),
                             QStringLiteral("essay.docx")))
                .add(late + QStringLiteral("_essay.docx"), good)
                .add(early + QStringLiteral(".txt"),
                     attempt(QStringLiteral("John Smith (j_smith)"), early + QStringLiteral("_draft.docx"),
                             QStringLiteral("draft.docx")))
                .add(early + QStringLiteral("_draft.docx"), poor)
                .add_unflagged(zoe + QStringLiteral(".txt"),
                               attempt(QStringLiteral("Zo\u00EB \u00DCnal (zo.unal@uni.nl)"),
                                       zoe + QStringLiteral("_\u00DCbung.docx"), QStringLiteral("\u00DCbung.docx")))
                .add_unflagged(zoe + QStringLiteral("_\u00DCbung.docx"), poor)
                .write(blackboard_));

    // Brightspace: a folder per submission and the index; names only.
    brightspace_ = dir_.filePath(QStringLiteral("Essay 1 Download Mar 5, 2024 800 AM.zip"));
    // The three students match the three cases of the export in brightspace_pack: Johnny Cache is
    // there once, Mary-Kate Olsen twice and Pat Stranger not at all. Pat has a good essay, so
    // being left out has nothing to do with the mark.
    QVERIFY(ZipFixture()
                .add(QStringLiteral("index.html"), "<html></html>")
                .add(QStringLiteral("840137-90210 - Johnny Cache - Mar 4, 2024 11:59 PM/essay.docx"), good)
                .add(QStringLiteral("840138-90210 - Mary-Kate Olsen - Mar 4, 2024 10:00 PM/essay.docx"), poor)
                .add(QStringLiteral("840139-90210 - Pat Stranger - Mar 4, 2024 9:00 PM/essay.docx"), good)
                .write(brightspace_));
}

// The options shared by the tests that ask for a return pack. The folder named by out is passed on
// and not created here, which lets tests check that a refused run leaves no folder behind.
QStringList TestBrinmoorGradeLms::pack_options(const QString& out) const
{
    return {QStringLiteral("--lms-out"),  out,
            QStringLiteral("--course"),   QStringLiteral("CS1"),
            QStringLiteral("--lecturer"), QStringLiteral("Dr A")};
}

void TestBrinmoorGradeLms::moodle_table_and_json()
{
    // With no options the results come as a table: a heading line and then one row per marked
    // file, so two essays give three lines.
    const Run table = run_tool({moodle_});
    QCOMPARE(table.exit_code, 0);
    const QStringList rows = lines(table.out);
    QCOMPARE(rows.size(), 3);
    // The row shows the LMS key, the name and then the mark. The spaces are part of the check:
    // they pad the first column so that the marks line up.
    QVERIFY2(rows.at(1).startsWith(QStringLiteral("1234567 \u00B7 Anna M\u00fcller        92  ")),
             qPrintable(rows.at(1)));
    QVERIFY2(rows.at(2).startsWith(QStringLiteral("1234568 \u00B7 Jean Luc ONeil     32  ")), qPrintable(rows.at(2)));
    // Other entries are named on standard error, one line each; the folders are not.
    QCOMPARE(table.err, QStringLiteral("brinmoor-grade: skipped Jean Luc ONeil_1234568_assignsubmission_onlinetext/"
                                       "onlinetext.html: not a DOCX or PDF file\n"));

    // JSON output has no heading line, so the same two essays give two lines, one object each.
    const Run json = run_tool({QStringLiteral("--json"), moodle_});
    QCOMPARE(json.exit_code, 0);
    const QStringList objects = lines(json.out);
    QCOMPARE(objects.size(), 2);
    QVERIFY2(
        objects.at(0).startsWith(QStringLiteral("{\"file\": \"") + moodle_ +
                                 QStringLiteral("/Anna M\\u00fcller_1234567_assignsubmission_file/Essay final_.docx\", "
                                                "\"student\": \"1234567\", \"grade\": 92, \"feedback\": ")),
        qPrintable(objects.at(0)));
    // The evidence member is cut off first, which lets the rest be compared right up to the
    // closing braces. The original name keeps the subfolder, drafts/report.docx, but not the
    // participant's folder.
    QVERIFY2(without_evidence(objects.at(1))
                 .endsWith(
                     QStringLiteral("]], \"name\": \"Jean Luc ONeil\", \"origin\": {\"lms\": \"moodle\", \"zip\": \"") +
                     moodle_ +
                     QStringLiteral("\", \"entry\": \"Jean Luc ONeil_1234568_assignsubmission_file/drafts/"
                                    "report.docx\", \"original_name\": \"drafts/report.docx\", "
                                    "\"participant_id\": \"1234568\"}}")),
             qPrintable(objects.at(1)));
}

void TestBrinmoorGradeLms::moodle_minimal_pack()
{
    const QTemporaryDir out;
    const QString folder = out.filePath(QStringLiteral("pack"));
    // Without a worksheet to fill, the tool writes a grades file of its own. The pack folder does
    // not exist yet, so this run also shows that the tool creates it.
    const Run run = run_tool(pack_options(folder) << QStringLiteral("--moodle-feedback") << moodle_);
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(lines(run.out).size(), 3);  // the results alone
    // This reminder about a setting of the upload belongs to the minimal file.
    // moodle_filled_worksheet checks that it is absent when a downloaded worksheet was filled.
    QVERIFY2(run.err.contains(QLatin1String("is ticked when uploading it")), qPrintable(run.err));
    QVERIFY(
        run.err.contains(QStringLiteral("brinmoor-grade: wrote ") + folder + QStringLiteral("/moodle-grades.csv\n")));
    QVERIFY(
        run.err.contains(QStringLiteral("brinmoor-grade: wrote ") + folder + QStringLiteral("/feedback-files.zip\n")));
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("feedback-files.zip"), QStringLiteral("moodle-grades.csv")}));

    // The file is read back by the importer's rules, not compared as text. An empty error means it
    // was accepted, and exactly two rows means that nobody but the two marked students is in it.
    const MoodleImport sheet = moodle_import(read(QDir(folder).filePath(QStringLiteral("moodle-grades.csv"))));
    QCOMPARE(sheet.error, QString());
    QCOMPARE(sheet.rows.size(), 2);
    QCOMPARE(sheet.cell(QStringLiteral("1234567"), sheet.grade), QStringLiteral("92.00"));
    QCOMPARE(sheet.cell(QStringLiteral("1234568"), sheet.grade), QStringLiteral("32.00"));
    // The column index is negative when the sheet has no such column, so this must be checked
    // before the cell is read.
    QVERIFY(sheet.feedback >= 0);
    QVERIFY(!sheet.cell(QStringLiteral("1234568"), sheet.feedback).isEmpty());

    // Every receipt reaches its participant, in 4.1.0 and in later releases alike.
    const ZipContent feedback = read_zip(QDir(folder).filePath(QStringLiteral("feedback-files.zip")));
    QCOMPARE(feedback.names.size(), 2);
    const QSet<QString> participants{QStringLiteral("1234567"), QStringLiteral("1234568")};
    QSet<QString> reached;
    for (int i = 0; i < feedback.names.size(); ++i) {
        // Each receipt name is matched twice, once for each number of pieces the name is split
        // into, and both must lead to the same participant and the same stored file name.
        for (const int pieces : {5, 4}) {
            const auto match = moodle_feedback_match(feedback.names.at(i), participants, pieces);
            QVERIFY2(match.has_value(), qPrintable(feedback.names.at(i)));
            QCOMPARE(match->stored_name, match->participant + QStringLiteral(" receipt.pdf"));
            reached.insert(match->participant);
        }
        // The first bytes of every PDF file, enough to show that the entry is a real document and
        // not an empty or wrong one.
        QVERIFY(feedback.contents.at(i).startsWith("%PDF-"));
    }
    // The set ignores order and repeats: two names matched in two ways make four inserts but two
    // members. Equality shows that each participant was reached, which the count of names alone
    // would not.
    QCOMPARE(reached, participants);
}

void TestBrinmoorGradeLms::moodle_filled_worksheet()
{
    const QTemporaryDir out;
    const QString downloaded = out.filePath(QStringLiteral("Grades-CS1-Essay-42.csv"));
    const QByteArray original = worksheet(true);
    QVERIFY(write(downloaded, original));
    const QString folder = out.filePath(QStringLiteral("pack"));
    // The downloaded worksheet sits beside the pack folder and not in it, so the filled copy has a
    // path of its own.
    const Run run = run_tool(pack_options(folder) << QStringLiteral("--moodle-worksheet") << downloaded
                                                  << QStringLiteral("--moodle-feedback") << moodle_);
    QCOMPARE(run.exit_code, 0);
    QVERIFY2(!run.err.contains(QLatin1String("ticked")), qPrintable(run.err));
    QCOMPARE(read(downloaded), original);  // never the original

    const QByteArray filled = read(QDir(folder).filePath(QStringLiteral("moodle-grades.csv")));
    QVERIFY(filled.startsWith("\xEF\xBB\xBF"));
    const MoodleImport sheet = moodle_import(filled);
    QCOMPARE(sheet.error, QString());
    // The import back into Moodle depends on the columns, so the filled copy must have the same
    // header as the download.
    QCOMPARE(sheet.header, moodle_import(original).header);
    QCOMPARE(sheet.cell(QStringLiteral("1234567"), sheet.grade), QStringLiteral("92.00"));
    QCOMPARE(sheet.cell(QStringLiteral("1234568"), sheet.grade), QStringLiteral("32.00"));
    // Jean's old comment and his old grade of 50.00 must both give way to the new result.
    QVERIFY(sheet.cell(QStringLiteral("1234568"), sheet.feedback) != QLatin1String("<p>Old</p>"));
    // The unmarked student's row is as downloaded, stored comment included.
    QCOMPARE(sheet.rows.value(QStringLiteral("1234570")),
             moodle_import(original).rows.value(QStringLiteral("1234570")));
    QVERIFY(filled.contains("\"<p>Stored, \"\"kept\"\"</p>\""));
    // "Last modified (grade)" as downloaded, so a grade made in Moodle at that minute is not stale.
    const QString date = sheet.cell(QStringLiteral("1234568"), sheet.modified);
    QCOMPARE(date, QStringLiteral("Saturday, 25 November 2023, 10:30 AM"));
    // The sheet gives the time to the minute, 10:30, while the grade is taken to have been made 40
    // seconds later. Compared to the second, the stored grade would look newer than the sheet, so
    // the check must allow for the missing seconds.
    const qint64 graded = QDateTime(QDate(2023, 11, 25), QTime(10, 30, 40)).toSecsSinceEpoch();
    QVERIFY(!moodle_stale(date, graded));
}

// Nothing half-written: no pack at all, and a message naming who did not match.
void TestBrinmoorGradeLms::moodle_student_missing_from_worksheet()
{
    const QTemporaryDir out;
    const QString downloaded = out.filePath(QStringLiteral("Grades.csv"));
    // The worksheet is written without Jean, though his essay is in the zip.
    QVERIFY(write(downloaded, worksheet(false)));
    const QString folder = out.filePath(QStringLiteral("pack"));
    const Run run = run_tool(pack_options(folder) << QStringLiteral("--moodle-worksheet") << downloaded << moodle_);
    QCOMPARE(run.exit_code, 1);
    // Marking comes before the pack, so a pack that cannot be written changes the exit code but
    // does not lose the results: a heading and two rows.
    QCOMPARE(lines(run.out).size(), 3);  // the results still print
    QVERIFY2(
        run.err.endsWith(QStringLiteral("brinmoor-grade: the return pack was not written: Participant 1234568 "
                                        "(Jean Luc ONeil) is not in the worksheet: was it downloaded from the same "
                                        "assignment as the submissions?\n")),
        qPrintable(run.err));
    // The folder must not even be created when the pack is refused.
    QVERIFY(!QFileInfo::exists(folder));

    // A folder that was there already is left, with nothing in it.
    QVERIFY(QDir().mkpath(folder));
    // The second run meets a folder that exists. It must fail in the same way, and the check that
    // follows also lists hidden entries, so a temporary file left behind would be found.
    QCOMPARE(run_tool(pack_options(folder) << QStringLiteral("--moodle-worksheet") << downloaded << moodle_).exit_code,
             1);
    QVERIFY(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

void TestBrinmoorGradeLms::moodle_worksheet_out_of_50_data()
{
    QTest::addColumn<bool>("scale");
    QTest::addRow("refused") << false;
    QTest::addRow("scaled") << true;
}

// The assignment is out of 50 in Moodle: refused with the maximum found, or scaled when asked.
void TestBrinmoorGradeLms::moodle_worksheet_out_of_50()
{
    QFETCH(bool, scale);
    const QTemporaryDir out;
    const QString downloaded = out.filePath(QStringLiteral("Grades.csv"));
    // 100.00 occurs only in the Maximum Grade column, so the replacement changes that cell in each
    // of the three rows and no grade.
    QVERIFY(write(downloaded, worksheet(true).replace("100.00", "50.00")));
    const QString folder = out.filePath(QStringLiteral("pack"));
    QStringList arguments = pack_options(folder) << QStringLiteral("--moodle-worksheet") << downloaded;
    if (scale)
        arguments << QStringLiteral("--scale-to-column-maximum");
    // The zip goes last, after the optional scaling switch.
    const Run run = run_tool(arguments << moodle_);
    // Without the switch the run must stop short of writing: grades out of 100 would not fit a
    // column that ends at 50. The return ends this data row, since the checks below need a pack.
    if (!scale) {
        QCOMPARE(run.exit_code, 1);
        QVERIFY2(run.err.endsWith(QStringLiteral(
                     "brinmoor-grade: the return pack was not written: The assignment's maximum grade in Moodle is "
                     "50.00, not 100: the marks are out of 100. Set the maximum grade to 100 in Moodle and download "
                     "the worksheet again, or scale the marks to the column's maximum.\n")),
                 qPrintable(run.err));
        QVERIFY(!QFileInfo::exists(folder));
        return;
    }
    QCOMPARE(run.exit_code, 0);
    // The message must state the rule with a worked value, so that the lecturer can see what was
    // done to the marks.
    QVERIFY2(
        run.err.contains(QStringLiteral("brinmoor-grade: The marks are scaled to the assignment's maximum grade "
                                        "50.00: each is written as mark \u00D7 50.00 / 100 (92 becomes 46.00).\n")),
        qPrintable(run.err));
    const MoodleImport sheet = moodle_import(read(QDir(folder).filePath(QStringLiteral("moodle-grades.csv"))));
    QCOMPARE(sheet.error, QString());
    // 92 × 50 / 100 = 46.00, and for Jean below 32 × 50 / 100 = 16.00.
    QCOMPARE(sheet.cell(QStringLiteral("1234567"), sheet.grade), QStringLiteral("46.00"));
    QCOMPARE(sheet.cell(QStringLiteral("1234568"), sheet.grade), QStringLiteral("16.00"));
}

// Every file of the download damaged: no pack, and the reason; the results still print.
void TestBrinmoorGradeLms::nothing_marked_no_pack()
{
    const QTemporaryDir out;
    const QString zip = out.filePath(QStringLiteral("damaged.zip"));
    // Both entries have names that look right and contents that are not documents, so they are
    // taken up for marking and fail there, unlike entries that are skipped for their type.
    QVERIFY(ZipFixture()
                .add(ANNA + QStringLiteral("essay.docx"), "not a document")
                .add(JEAN + QStringLiteral("report.pdf"), "not a pdf")
                .write(zip));
    const QString folder = out.filePath(QStringLiteral("pack"));
    const Run run = run_tool(pack_options(folder) << zip);
    // The code is 1 because the pack asked for could not be made. When at least one student can be
    // marked, as in student_with_several_files, the pack is written and the code is 3.
    QCOMPARE(run.exit_code, 1);
    QCOMPARE(lines(run.out).size(), 3);
    QVERIFY2(run.err.endsWith(QStringLiteral("brinmoor-grade: the return pack was not written: No grade to send back "
                                             "to Moodle: none of the students' files could be marked (of a student "
                                             "with several files, the one that counts). Each result says why its file "
                                             "could not be marked.\n")),
             qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(folder));
}

void TestBrinmoorGradeLms::canvas_pack_data()
{
    // The two switches change together: the first row covers neither option and the second covers
    // both. A failure in the second row may therefore come from either one.
    QTest::addColumn<bool>("gradebook");
    QTest::addColumn<bool>("receipts");
    QTest::addRow("minimal gradebook, private receipts") << false << false;
    QTest::addRow("exported gradebook, receipts of --receipts") << true << true;
}

void TestBrinmoorGradeLms::canvas_pack()
{
    QFETCH(bool, gradebook);
    QFETCH(bool, receipts);
    const QTemporaryDir out;
    const QString folder = out.filePath(QStringLiteral("pack"));
    // The column is named by its title and its id in brackets, as in the heading of the exported
    // gradebook. The import check below finds it by the id, 5678.
    QStringList arguments = pack_options(folder)
                            << QStringLiteral("--canvas-assignment") << QStringLiteral("Essay 1 (5678)");
    const QString export_path = out.filePath(QStringLiteral("export.csv"));
    if (gradebook) {
        QVERIFY(write(export_path, GRADEBOOK));
        arguments << QStringLiteral("--canvas-gradebook") << export_path;
    }
    const QString receipt_folder = out.filePath(QStringLiteral("receipts"));
    if (receipts)
        arguments << QStringLiteral("--receipts") << receipt_folder;
    const Run run = run_tool(arguments << canvas_);
    QCOMPARE(run.exit_code, 0);
    QVERIFY2(run.err.contains(QLatin1String("under the name of the file the student submitted")), qPrintable(run.err));
    QVERIFY(run.err.contains(QStringLiteral("skipped smithjohn_4321_text.html: not a DOCX or PDF file\n")));
    // One line each, even for a name with a line break in it.
    QVERIFY(run.err.contains(QStringLiteral("skipped smithjohn_4321_98790_a\uFFFDb.png: not a DOCX or PDF file\n")));
    const QStringList rows = lines(run.out);
    QCOMPARE(rows.size(), 3);
    QVERIFY2(rows.at(2).startsWith(QStringLiteral("4322 \u00B7 m\u00fcllerl\u00fcdenscheidtanna     32")),
             qPrintable(rows.at(2)));

    // Both kinds of gradebook go through the same check. In the exported one, Anna's old 12 must
    // have become 32 and John's blank cell 92.
    const CanvasImport grades =
        canvas_import(read(QDir(folder).filePath(QStringLiteral("canvas-grades.csv"))), QStringLiteral("5678"));
    QCOMPARE(grades.error, QString());
    QCOMPARE(grades.grades.value(QStringLiteral("4321")), 92.0);
    QCOMPARE(grades.grades.value(QStringLiteral("4322")), 32.0);
    QCOMPARE(grades.points_possible, QStringLiteral("100"));
    if (gradebook) {
        QCOMPARE(grades.cells.value(QStringLiteral("4330")), QStringLiteral("55"));  // not marked: as exported
        // The export is an input and must be unchanged byte for byte; the filled copy is in the
        // pack folder.
        QCOMPARE(read(export_path), GRADEBOOK);
    }

    // Each receipt carries the student's user id and the attachment id of the file they submitted.
    const ZipContent reupload = read_zip(QDir(folder).filePath(QStringLiteral("reupload.zip")));
    // Names are compared in order, which the loop below relies on: it looks up the expected ids by
    // the same index. The prefix of the submitted file is kept whole, the LATE piece included.
    QCOMPARE(reupload.names,
             (QStringList{SMITH + QStringLiteral("receipt.pdf"), LATE + QStringLiteral("receipt.pdf")}));
    // User id and attachment id, joined with a slash so that one comparison covers both.
    const QStringList expected{QStringLiteral("4321/98765"), QStringLiteral("4322/98766")};
    for (int i = 0; i < reupload.names.size(); ++i) {
        const auto match = canvas_reupload_match(reupload.names.at(i), {});
        QVERIFY2(match.has_value(), qPrintable(reupload.names.at(i)));
        QCOMPARE(match->user + QLatin1Char('/') + match->attachment, expected.at(i));
        QVERIFY(reupload.contents.at(i).startsWith("%PDF-"));
    }
    // With a receipt folder, the receipts there are named by user id alone. The copy in the zip
    // must have the same bytes, so the student receives the very file the lecturer keeps.
    if (receipts) {
        QCOMPARE(QDir(receipt_folder).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("4321.pdf"), QStringLiteral("4322.pdf")}));
        QCOMPARE(reupload.contents.at(0), read(QDir(receipt_folder).filePath(QStringLiteral("4321.pdf"))));
    }
}

// A gradebook row that stops before the assignment's column (Canvas reads the cells it lacks as
// blank): filled, lengthened to the column, never a crash.
void TestBrinmoorGradeLms::canvas_row_short_of_the_column()
{
    const QTemporaryDir out;
    const QString export_path = out.filePath(QStringLiteral("export.csv"));
    QByteArray gradebook = GRADEBOOK;
    // Leaves John's row with four cells, while the essay is the sixth column. The line ending is
    // part of the replaced text, so the rest of the gradebook is untouched.
    gradebook.replace("\"Smith, John\",4321,s1,jsmith,A,,7,70\r\n", "\"Smith, John\",4321,s1,jsmith\r\n");
    QVERIFY(write(export_path, gradebook));
    const QString folder = out.filePath(QStringLiteral("pack"));
    const Run run =
        run_tool(pack_options(folder) << QStringLiteral("--canvas-assignment") << QStringLiteral("Essay 1 (5678)")
                                      << QStringLiteral("--canvas-gradebook") << export_path << canvas_);
    QCOMPARE(run.exit_code, 0);
    const QByteArray filled = read(QDir(folder).filePath(QStringLiteral("canvas-grades.csv")));
    // The row gains a blank for Section and then the mark, and it stops there: Quiz and Current
    // Score are not added. The line break at each end of the pattern proves that nothing else is
    // in the row.
    QVERIFY2(filled.contains("\r\n\"Smith, John\",4321,s1,jsmith,,92\r\n"), filled.constData());
    const CanvasImport grades = canvas_import(filled, QStringLiteral("5678"));
    QCOMPARE(grades.error, QString());
    QCOMPARE(grades.grades.value(QStringLiteral("4321")), 92.0);
    QCOMPARE(grades.grades.value(QStringLiteral("4322")), 32.0);
}

// The grade sheet and receipt names use the LMS key, not the name shown beside it.
void TestBrinmoorGradeLms::grade_sheet_uses_the_key()
{
    const QTemporaryDir out;
    const QString sheet = out.filePath(QStringLiteral("grades.csv"));
    // One run takes a Moodle zip and a zip of no LMS. That is allowed for a grade sheet, while
    // --lms-out refuses such a mix, as inputs_that_do_not_fit shows.
    const Run run = run_tool({QStringLiteral("--csv"), sheet, moodle_, plain_});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(read(sheet), QByteArray("Student,Marks\r\n1234567,92\r\n1234568,32\r\nS100,92\r\n"));
    // S100 has no name from an LMS, so the row shows the key alone, with no dot and no name after
    // it.
    QVERIFY2(run.out.contains(QStringLiteral("\nS100                         92  ")), qPrintable(run.out));
}

// Named once, however many files; the pack holds the later file's result and one receipt. Here the
// later file could not be marked: no grade goes back for the student, and the pack says so.
void TestBrinmoorGradeLms::student_with_several_files()
{
    const QTemporaryDir out;
    const QString zip = out.filePath(QStringLiteral("twice.zip"));
    const QByteArray poor =
        DocxBuilder().set_document(B::document(B::paragraph(B::run(QStringLiteral("Too short."))))).bytes();
    // Anna hands in three files and Jean one. Her last file, c.pdf, is the one that cannot be
    // marked, so a tool that fell back on b.docx would send a grade and fail the test.
    QVERIFY(ZipFixture()
                .add(ANNA + QStringLiteral("a.docx"), poor)
                .add(ANNA + QStringLiteral("b.docx"), poor)
                .add(ANNA + QStringLiteral("c.pdf"), "not a pdf")
                .add(JEAN + QStringLiteral("report.docx"), poor)
                .write(zip));
    const QString folder = out.filePath(QStringLiteral("pack"));
    const Run run = run_tool(pack_options(folder) << zip);
    // One file failed but the run did its work: the results and the pack are there, and the code 3
    // tells this apart from a run that refused the pack.
    QCOMPARE(run.exit_code, 3);  // c.pdf could not be marked
    // A heading and one row for each of the four files; the choice of the file that counts affects
    // the pack and not the table.
    QCOMPARE(lines(run.out).size(), 5);
    // Three files make one note and not one for each extra file.
    QCOMPARE(run.err.count(QLatin1String("has more than one file")), 1);
    QVERIFY2(run.err.startsWith(
                 QStringLiteral("brinmoor-grade: 1234567 \u00B7 Anna M\u00fcller has more than one file in ") + zip +
                 QStringLiteral("; each is marked, and the one handed in last counts: c.pdf\n")),
             qPrintable(run.err));
    const MoodleImport sheet = moodle_import(read(QDir(folder).filePath(QStringLiteral("moodle-grades.csv"))));
    QCOMPARE(sheet.error, QString());
    QCOMPARE(sheet.rows.keys(), QStringList{QStringLiteral("1234568")});  // c.pdf, the last, is not marked
    QVERIFY2(run.err.contains(QStringLiteral("brinmoor-grade: not marked, no grade sent: Participant 1234567 (Anna "
                                             "M\u00fcller), \u201C") +
                              QStringLiteral("c.pdf\u201D: ")),
             qPrintable(run.err));
    QVERIFY(run.err.contains(QStringLiteral("brinmoor-grade: wrote ") + folder + QStringLiteral("/not-marked.txt\n")));
    const QString list = QString::fromUtf8(read(QDir(folder).filePath(QStringLiteral("not-marked.txt"))));
    QVERIFY2(list.contains(QStringLiteral("Participant 1234567 (Anna M\u00fcller)\nYour file \u201Cc.pdf\u201D could "
                                          "not be marked: ")),
             qPrintable(list));
    // Anna has a receipt too, although she has no grade in the sheet: one receipt per student
    // makes two.
    QCOMPARE(read_zip(QDir(folder).filePath(QStringLiteral("feedback-files.zip"))).names.size(), 2);
}

void TestBrinmoorGradeLms::database_uses_the_key()
{
    // A data folder of its own keeps the saved marks away from the user's real database and from
    // other tests.
    const QTemporaryDir home;
    const Run run =
        run_tool({QStringLiteral("--save"), QStringLiteral("--course"), QStringLiteral("CS1"), canvas_}, home.path());
    QCOMPARE(run.exit_code, 0);
    // The path is a static shared by the whole test process, so it is pointed at the tool's
    // database for one query and then put back. This happens before the comparisons, because a
    // failing QCOMPARE returns from the test at once and would leave the changed path for the
    // tests after it.
    const QString previous = DatabaseManager::DB_PATH;
    DatabaseManager::DB_PATH = home.filePath(QStringLiteral("BrinmoorUniversity/brinmoor_grading.db"));
    const QVector<StudentRecord> records = DatabaseManager::get_students_by_course(QStringLiteral("CS1"));
    DatabaseManager::DB_PATH = previous;
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0).student_identifier, QStringLiteral("4321"));
    QCOMPARE(records.at(0).grade, 92);
    QCOMPARE(records.at(1).student_identifier, QStringLiteral("4322"));
}

void TestBrinmoorGradeLms::unreadable_zips_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    // The message is just the end of the line expected, as the path of the zip comes before it and
    // differs from run to run.
    QTest::addRow("not a zip") << QByteArray("not a zip at all") << "is not a zip file, or it is cut short";
    // Empty content does not mean an empty file: it tells the test to build a proper zip that
    // holds nothing but a text file.
    QTest::addRow("nothing to mark") << QByteArray() << "holds no DOCX or PDF file to mark";
}

// One line and exit 1 before anything is marked: the download failed, not the command line.
void TestBrinmoorGradeLms::unreadable_zips()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QTemporaryDir out;
    const QString zip = out.filePath(QStringLiteral("class.zip"));
    if (content.isEmpty())
        QVERIFY(ZipFixture().add(QStringLiteral("notes.txt"), "x").write(zip));
    else
        QVERIFY(write(zip, content));
    // A good essay is given first. That standard output stays empty shows that the zip is opened
    // and checked before the essay is marked.
    const Run run = run_tool({loose_, zip});
    QCOMPARE(run.exit_code, 1);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.endsWith(message + QLatin1Char('\n')), qPrintable(run.err));
    // Only the last line of standard error is looked at. It must come from the tool itself and
    // name the zip at fault.
    QVERIFY2(lines(run.err).last().startsWith(QLatin1String("brinmoor-grade: ")), qPrintable(run.err));
    QVERIFY(lines(run.err).last().contains(QLatin1String("class.zip")));
}

// The rows use the paths set by initTestCase, which has run by the time Qt Test asks for the data.
void TestBrinmoorGradeLms::inputs_that_do_not_fit_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    const QStringList canvas_column{QStringLiteral("--canvas-assignment"), QStringLiteral("Essay 1 (5678)")};
    QTest::addRow("loose files only")
        << QStringList{loose_} << QStringList()
        << "--lms-out needs a Moodle, Canvas, Blackboard or Brightspace submissions download (.zip) among the files";
    QTest::addRow("zip of no LMS")
        << QStringList{plain_} << QStringList()
        << "--lms-out needs a Moodle, Canvas, Blackboard or Brightspace submissions download (.zip) among the files";
    QTest::addRow("Moodle zip and a loose file")
        << QStringList{moodle_, loose_} << QStringList()
        << QStringLiteral("--lms-out cannot send %1 back: it is not part of the Moodle download").arg(loose_);
    // The odd file comes first here and last in the row above, so the message must name the right
    // file whatever the order.
    QTest::addRow("Moodle zip and a zip of no LMS")
        << QStringList{plain_, moodle_} << QStringList()
        << QStringLiteral("--lms-out cannot send %1 back: it is not part of the Moodle download").arg(plain_);
    // The Canvas column is given, so that the mix of two LMSs is the only thing wrong and its
    // message the only one that fits.
    QTest::addRow("Moodle and Canvas zips")
        << QStringList{moodle_, canvas_} << canvas_column
        << "--lms-out takes the download of one LMS, not both a Moodle and a Canvas one";
    QTest::addRow("Canvas zip without the assignment")
        << QStringList{canvas_} << QStringList()
        << "--lms-out for a Canvas download needs --canvas-assignment \"TITLE (ID)\"";
    QTest::addRow("Canvas option for a Moodle zip")
        << QStringList{moodle_} << canvas_column
        << "--canvas-assignment is for Canvas downloads, and the files are a Moodle submissions download (a folder "
           "per participant)";
    QTest::addRow("Moodle option for a Canvas zip")
        << QStringList{canvas_} << QStringList{QStringLiteral("--moodle-feedback")}
        << "--moodle-feedback is for Moodle downloads, and the files are a Canvas submissions download";
}

// A usage error before anything is marked or written.
void TestBrinmoorGradeLms::inputs_that_do_not_fit()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    const QTemporaryDir out;
    const QString folder = out.filePath(QStringLiteral("pack"));
    // Options come before the files. The pack is asked for in every row, so each one tests what
    // --lms-out accepts.
    const Run run = run_tool(pack_options(folder) + options + files);
    // Code 2 marks a mistake in how the command was given, in contrast to the 1 of
    // unreadable_zips, where the command was right and the download was not.
    QCOMPARE(run.exit_code, 2);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.endsWith(QStringLiteral("brinmoor-grade: ") + message + QStringLiteral(" (see --help)\n")),
             qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(folder));
}

void TestBrinmoorGradeLms::students_one_key_cannot_tell_apart_data()
{
    QTest::addColumn<QStringList>("entries");  // of the zip; "+FILE" is a loose file given after it
    QTest::addColumn<QStringList>("marked");   // the students left, as the table shows them
    QTest::addColumn<QString>("refused");      // the key
    QTest::addColumn<QStringList>("files");    // named in the message
    // The same participant id as in ANNA under another name, which makes the key 1234567 stand for
    // two people.
    const QString ben = QStringLiteral("Ben Okafor_1234567_assignsubmission_file/b.docx");
    QTest::addRow("two Moodle names under one participant id")
        << QStringList{ANNA + QStringLiteral("a.docx"), ben, JEAN + QStringLiteral("report.docx")}
        << QStringList{QStringLiteral("1234568 \u00B7 Jean Luc ONeil")} << QStringLiteral("1234567")
        << QStringList{ANNA + QStringLiteral("a.docx"), ben};
    QTest::addRow("two Canvas names under one user id")
        << QStringList{SMITH + QStringLiteral("a.docx"), QStringLiteral("smythjane_4321_98767_b.docx"),
                       LATE + QStringLiteral("c.docx")}
        << QStringList{QStringLiteral("4322 \u00B7 m\u00fcllerl\u00fcdenscheidtanna")} << QStringLiteral("4321")
        << QStringList{SMITH + QStringLiteral("a.docx"), QStringLiteral("smythjane_4321_98767_b.docx")};
    // A loose file takes its key from its name, so 1234567.docx claims the key that Anna has from
    // Moodle.
    QTest::addRow("a participant id and a file of that name")
        << QStringList{ANNA + QStringLiteral("a.docx"), JEAN + QStringLiteral("report.docx"),
                       QStringLiteral("+1234567.docx")}
        << QStringList{QStringLiteral("1234568 \u00B7 Jean Luc ONeil")} << QStringLiteral("1234567")
        << QStringList{ANNA + QStringLiteral("a.docx"), QStringLiteral("1234567.docx")};
}

// Neither student is marked, the others are, and the run fails: a lecturer must sort it out.
void TestBrinmoorGradeLms::students_one_key_cannot_tell_apart()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, marked);
    QFETCH(QString, refused);
    QFETCH(QStringList, files);
    const QTemporaryDir out;
    const QByteArray essay =
        DocxBuilder().set_document(B::document(B::paragraph(B::run(QStringLiteral("Too short."))))).bytes();
    ZipFixture zip;
    QStringList arguments{out.filePath(QStringLiteral("class.zip"))};
    // The zip path is already first in the arguments, and loose files are added after it. Every
    // entry holds the same essay, so the students differ in their names and not in their marks.
    for (const QString& entry : entries) {
        if (entry.startsWith(QLatin1Char('+'))) {
            arguments.append(out.filePath(entry.mid(1)));
            QVERIFY(write(arguments.last(), essay));
        } else {
            zip.add(entry, essay);
        }
    }
    // The zip can be written only now, when all its entries have been collected.
    QVERIFY(zip.write(arguments.first()));
    const QTemporaryDir home;
    const Run run =
        run_tool(QStringList{QStringLiteral("--save"), QStringLiteral("--course=CS1")} + arguments, home.path());
    // The run counts as failed even though the other students were marked, so that a script
    // calling the tool cannot overlook the refused ones.
    QCOMPARE(run.exit_code, 1);
    QStringList students;
    // Takes the text before the first double space, which is the key and name without the padding
    // and the mark: "1234568 · Jean Luc ONeil     32" gives "1234568 · Jean Luc ONeil". The single
    // spaces inside a name do not split it. mid(1) leaves out the heading.
    for (const QString& row : lines(run.out).mid(1))
        students.append(row.section(QStringLiteral("  "), 0, 0).trimmed());
    QCOMPARE(students, marked);
    const QStringList errors = lines(run.err);
    // One line for the key and not one for each file, so the two students can be seen side by
    // side.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(QStringLiteral("brinmoor-grade: Refused \u201C") + refused +
                                       QStringLiteral("\u201D: ")),
             qPrintable(run.err));
    // The closing quote mark is part of the search, so the name must end there and cannot be
    // matched inside a longer one.
    for (const QString& file : files)
        QVERIFY2(errors.first().contains(file + QStringLiteral("\u201D")), qPrintable(run.err));

    // As in database_uses_the_key, the shared path is put back before any check can end the test.
    const QString previous = DatabaseManager::DB_PATH;
    DatabaseManager::DB_PATH = home.filePath(QStringLiteral("BrinmoorUniversity/brinmoor_grading.db"));
    const QVector<StudentRecord> records = DatabaseManager::get_students_by_course(QStringLiteral("CS1"));
    DatabaseManager::DB_PATH = previous;
    // The marks saved must be those shown and no more: a refused key in the database would give
    // one student's mark to the other.
    QCOMPARE(records.size(), marked.size());
    for (const StudentRecord& record : records)
        QVERIFY(record.student_identifier != refused);
}

void TestBrinmoorGradeLms::same_download_twice_data()
{
    QTest::addColumn<bool>("copy");
    QTest::addRow("the same path") << false;
    QTest::addRow("a copy of it") << true;
}

// Marked once, with a note; nothing failed.
void TestBrinmoorGradeLms::same_download_twice()
{
    QFETCH(bool, copy);
    const QTemporaryDir out;
    QString second = moodle_;
    if (copy) {
        // The copy has another name and another path, so neither can show that the two are the
        // same download.
        second = out.filePath(QStringLiteral("CS1-Essay-42 (1).zip"));
        QVERIFY(QFile::copy(moodle_, second));
    }
    const Run run = run_tool({moodle_, second});
    QCOMPARE(run.exit_code, 0);
    // A heading and two rows: with the zip counted twice there would be five lines.
    QCOMPARE(lines(run.out).size(), 3);
    // The second path is always the one named. For a copy the message also names the first zip,
    // since the lecturer sees two different file names; for the same path that would say nothing
    // new.
    QVERIFY2(run.err.endsWith(QStringLiteral("brinmoor-grade: \u201C") + second +
                              (copy ? QStringLiteral("\u201D is the same download as \u201C") + moodle_ +
                                          QStringLiteral("\u201D, already added")
                                    : QStringLiteral("\u201D is already added")) +
                              QStringLiteral(": its files are not added again\n")),
             qPrintable(run.err));
}

// The zips' files go when the run ends, and what a killed run left goes when the next one starts.
void TestBrinmoorGradeLms::extracted_files_do_not_outlive_the_run()
{
    const QTemporaryDir temp;
    // The variable is set in the test's own process only while extraction_root() works out its
    // path. That gives the folder the tool will use when it is started with the same temporary
    // folder.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const QString root = extraction_root();
    qunsetenv("TMPDIR");
    // The folder name ends in the user's numeric id, so users who share a temporary folder do not
    // share this one.
    QCOMPARE(root, temp.path() + QStringLiteral("/brinmoor-grading-") + QString::number(::geteuid()));
    // As a killed run leaves it: a run folder of a process that is gone, its lock free.
    const QString left = root + QStringLiteral("/run-999999999-x");
    QVERIFY(QDir().mkpath(left));
    QVERIFY(QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // One plain file and one in a subfolder, so the clean-up has to remove a tree and not just a
    // single level. For "lock" the parent folder is there already, and mkpath also succeeds then.
    // Nobody holds a lock on the file.
    for (const QString& name : {QStringLiteral("lock"), QStringLiteral("brinmoor-submissions-1/1.docx")}) {
        QVERIFY(QDir().mkpath(QFileInfo(left + QLatin1Char('/') + name).path()));
        QFile file(left + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const Run run = run_tool({moodle_, canvas_}, QString(), temp.path());
    QCOMPARE(run.exit_code, 0);
    // A heading, two Moodle students and two Canvas students: both zips were really extracted, so
    // the empty folder checked next is not the result of a run that did nothing.
    QCOMPARE(lines(run.out).size(), 5);
    // Covers both halves of the rule at once: neither the old run folder nor that of this run may
    // be left. Hidden entries are listed as well.
    QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// A Blackboard download marked from its zip under the usernames of its .txt files, and the Grade
// Center download filled as Blackboard's upload reads it; the download itself untouched.
void TestBrinmoorGradeLms::blackboard_pack()
{
    const QTemporaryDir out;
    const QString folder = out.filePath(QStringLiteral("pack"));
    // The essay column holds text for j_smith, nothing for the second student and 55.00 for Olga,
    // who is not in the zip. The first two must be filled and the third kept.
    const QByteArray download =
        "\xEF\xBB\xBF\"Last Name\",\"First Name\",\"Username\",\"Student ID\",\"Essay 1 [Total Pts: 100 Score] "
        "|3229258\",\"Quiz [Total Pts: 10 Score] |3229259\"\n"
        "\"Smith\",\"John\",\"j_smith\",\"S1\",\"Needs Grading\",\"8.00\"\n"
        "\"\xC3\x9Cnal\",\"Zo\xC3\xAB\",\"zo.unal@uni.nl\",\"S2\",\"\",\"7.00\"\n"
        "\"Other\",\"Olga\",\"oother\",\"S3\",\"55.00\",\"9.00\"\n";
    const QString download_path = out.filePath(QStringLiteral("gc_BIO101_fullgc_2024-03-05-08-00-00.csv"));
    QVERIFY(write(download_path, download));
    // The column is given by its id alone, the part of the heading after the title and points.
    const Run run = run_tool(pack_options(folder)
                             << QStringLiteral("--blackboard-grades") << download_path
                             << QStringLiteral("--blackboard-column") << QStringLiteral("|3229258") << blackboard_);
    QCOMPARE(run.exit_code, 0);
    const QStringList rows = lines(run.out);
    QCOMPARE(rows.size(), 3);
    // 92 is the mark of the latest attempt; the earlier draft would have given 32.
    QVERIFY2(rows.at(1).startsWith(QStringLiteral("j_smith \u00B7 John Smith          92")), qPrintable(rows.at(1)));
    QVERIFY2(rows.at(2).startsWith(QStringLiteral("zo.unal@uni.nl \u00B7 Zo\u00EB \u00DCnal     32")),
             qPrintable(rows.at(2)));
    QVERIFY2(run.err.contains(QStringLiteral("skipped Essay 1_j_smith_attempt_2024-03-01-10-00-00_draft.docx: an "
                                             "earlier attempt of j_smith (2024-03-01 10:00:00); the latest, 2024-03-04 "
                                             "23:59:00, is the one marked\n")),
             qPrintable(run.err));
    // Two columns follow the student details in this download, so the tool must say that the
    // feedback text cannot go back with the grades.
    QVERIFY2(
        run.err.contains(QLatin1String("Blackboard takes feedback text only through a download of a single column")),
        qPrintable(run.err));

    const BlackboardUpload upload = blackboard_upload(
        read(QDir(folder).filePath(QStringLiteral("blackboard-grades.csv"))), QStringLiteral("3229258"));
    QCOMPARE(upload.error, QString());
    // The byte order mark of the download is kept, and no heading is new to Blackboard. A heading
    // changed by even a little would show up as a new column.
    QVERIFY(upload.bom);
    QVERIFY(upload.new_columns.isEmpty());
    QCOMPARE(upload.grades.value(QStringLiteral("j_smith")), QStringLiteral("92"));
    QCOMPARE(upload.grades.value(QStringLiteral("zo.unal@uni.nl")), QStringLiteral("32"));
    // Olga's grade keeps its form, 55.00, while the marks written by the tool have no decimals.
    QCOMPARE(upload.grades.value(QStringLiteral("oother")), QStringLiteral("55.00"));
    QCOMPARE(read(download_path), download);
    const ZipContent receipts = read_zip(QDir(folder).filePath(QStringLiteral("blackboard-receipts.zip")));
    QCOMPARE(receipts.names,
             (QStringList{QStringLiteral("j_smith_receipt.pdf"), QStringLiteral("zo.unal@uni.nl_receipt.pdf")}));
    QVERIFY(receipts.contents.at(0).startsWith("%PDF-"));
}

// A Brightspace download, whose students are matched by name to the grades export: the names it
// cannot match, or that two students share, are told and left out, never guessed.
void TestBrinmoorGradeLms::brightspace_pack()
{
    const QTemporaryDir out;
    const QString folder = out.filePath(QStringLiteral("pack"));
    const QString export_path = out.filePath(QStringLiteral("BIO101_GradesExport_2024-03-05-08-00.csv"));
    // The ids and usernames begin with a # and the last column holds one on every row, as in a
    // Brightspace export. Both Olsens have the same first and last name and differ in id and
    // email, which the zip does not give.
    const QByteArray exported = "OrgDefinedId,Username,Last Name,First Name,Email,Essay 1 Points Grade <Numeric "
                                "MaxPoints:100>,End-of-Line Indicator\n"
                                "#00246,#jcache,Cache,Johnny,jc@uni.edu,,#\n"
                                "#20067932,#olsen1,Olsen,Mary-Kate,mk1@uni.edu,,#\n"
                                "#20067933,#olsen2,Olsen,Mary-Kate,mk2@uni.edu,,#\n";
    QVERIFY(write(export_path, exported));

    // The zip has names but no ids to import by, so without the export there is nothing to tie a
    // grade to. The run stops as a usage error and creates no folder.
    const Run without = run_tool(pack_options(folder) << brightspace_);
    QCOMPARE(without.exit_code, 2);
    QVERIFY2(
        without.err.contains(QLatin1String("--lms-out for a Brightspace download needs --brightspace-grades FILE")),
        qPrintable(without.err));
    QVERIFY(!QFileInfo::exists(folder));

    const Run run = run_tool(pack_options(folder)
                             << QStringLiteral("--brightspace-grades") << export_path
                             << QStringLiteral("--brightspace-item") << QStringLiteral("Essay 1") << brightspace_);
    QCOMPARE(run.exit_code, 0);
    // The name stands alone in the first column, as the download has no id to put before it.
    QVERIFY2(lines(run.out).at(1).startsWith(QStringLiteral("Johnny Cache  ")), qPrintable(run.out));
    QVERIFY2(run.err.contains(QLatin1String("publishes the grades to the students at once")), qPrintable(run.err));
    QVERIFY2(run.err.contains(QLatin1String("left out of the import (enter their grades in Brightspace by hand): Pat "
                                            "Stranger.")),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(QLatin1String("Mary-Kate Olsen (2 students of that name in the export)")),
             qPrintable(run.err));
    const BrightspaceImport import = brightspace_import(
        read(QDir(folder).filePath(QStringLiteral("brightspace-grades.csv"))), QStringLiteral("Essay 1"));
    QCOMPARE(import.error, QString());
    // The # must be kept in front of the ids in the file. The lookups below use the ids without
    // it.
    QVERIFY(import.ids_hashed);
    QCOMPARE(import.grades.value(QStringLiteral("00246")), QStringLiteral("92"));
    // value() gives an empty string for an unknown id, and a blank grade compares equal to that,
    // so the check holds whether the Olsens are left out of the file or have no grade in it.
    QCOMPARE(import.grades.value(QStringLiteral("20067932")), QString());
    QCOMPARE(import.grades.value(QStringLiteral("20067933")), QString());
    QCOMPARE(read(export_path), exported);
    const ZipContent receipts = read_zip(QDir(folder).filePath(QStringLiteral("brightspace-receipts.zip")));
    // The receipt is named by the id found through the export. With two of the three students
    // unmatched, a single one is expected.
    QCOMPARE(receipts.names, QStringList{QStringLiteral("00246_receipt.pdf")});
}

// Supplies main() with a QCoreApplication, so the tests need no display. The include after it is
// required because the Q_OBJECT class is declared in this source file and not in a header: its
// generated code has to be compiled where the class is visible.
QTEST_GUILESS_MAIN(TestBrinmoorGradeLms)
#include "test_brinmoor_grade_lms.moc"
