/*
 * Runs argument lists through parse_options and compares the CliParse it returns, either the
 * option fields or the one error message, with the expected values of a table row. Qt Test calls a
 * slot ending in _data first to fill a table, then calls the slot of the same name without the
 * suffix once for each row. The tables are grouped by subject: marking runs, output options, LMS
 * packs, review commands and the similarity check, with separate tables for usage errors. Two
 * tests also search usage_text() for option names and phrases, so new wording in the help or in an
 * error message has to be matched here.
 */
#include "cli/cli_options.h"

#include <QTest>

namespace {

// Takes an initializer_list so that a row can write args({"a", "b"}) like a command line already
// split by the shell. The literals are decoded as UTF-8, which matters for the row with a no-break
// space.
QStringList args(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* item : items)
        out.append(QString::fromUtf8(item));
    return out;
}

}  // namespace

// Qt Test finds the tests through the private slots, so a new test must be declared here as well
// as defined. A data slot is tied to its test by name alone: renaming one without the other leaves
// the test without its table.
class TestCliOptions : public QObject
{
    Q_OBJECT

private slots:
    void valid_data();
    void valid();
    void usage_errors_data();
    void usage_errors();
    void outputs_data();
    void outputs();
    void usage_names_every_option();
    void assessment_and_scheme_data();
    void assessment_and_scheme();
    void lms_options_data();
    void lms_options();
    void lms_usage_errors_data();
    void lms_usage_errors();
    void review_commands_data();
    void review_commands();
    void review_usage_errors_data();
    void review_usage_errors();
    void similarity_options_data();
    void similarity_options();
    void similarity_usage_errors_data();
    void similarity_usage_errors();
};

// Command lines that must parse without an error. A value streamed into a row has to match its
// column's type in order; Qt Test stores a plain string literal as a QString, so "" fits the
// rubric column.
void TestCliOptions::valid_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("rubric");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<bool>("json");
    QTest::addColumn<QStringList>("files");
    // The 6 expected here is the default number of jobs that valid() hands to parse_options, so it
    // shows up in each row without --jobs.
    QTest::addRow("files only") << args({"a.docx", "b.pdf"}) << "" << 6 << false << args({"a.docx", "b.pdf"});
    // "trade economy" is a single argument, as it would be after shell quoting, so the space does
    // not split the rubric.
    QTest::addRow("all options") << args({"--rubric", "trade economy", "--jobs", "3", "--json", "a.docx"})
                                 << "trade economy" << 3 << true << args({"a.docx"});
    // With an equals sign, name and value share one argument and the next argument is not
    // consumed, so a.docx stays a file.
    QTest::addRow("values after equals") << args({"--rubric=x y", "--jobs=12", "a.docx"}) << "x y" << 12 << false
                                         << args({"a.docx"});
    // Options may stand between files; the files keep their order.
    QTest::addRow("options after files") << args({"a.docx", "--json", "b.docx"}) << "" << 6 << true
                                         << args({"a.docx", "b.docx"});
    // An empty argument still counts as the value of --rubric. If it were skipped, a.docx would
    // become the rubric and no file would be left.
    QTest::addRow("empty rubric") << args({"--rubric", "", "a.docx"}) << "" << 6 << false << args({"a.docx"});
    // The argument after --rubric is its value whatever it looks like. So --json becomes the
    // rubric text here and the json flag stays false.
    QTest::addRow("rubric that looks like an option")
        << args({"--rubric", "--json", "a.docx"}) << "--json" << 6 << false << args({"a.docx"});
    // Repeating --rubric replaces the earlier value and is no error. Compare --given-text, which
    // collects its values.
    QTest::addRow("the last rubric stands")
        << args({"--rubric", "a", "--rubric", "b", "f"}) << "b" << 6 << false << args({"f"});
    // The double dash ends the options and is itself dropped. What follows is a file even with
    // leading dashes, so neither --json nor -x.docx is treated as an option.
    QTest::addRow("files after a double dash")
        << args({"--", "--json", "-x.docx"}) << "" << 6 << false << args({"--json", "-x.docx"});
    // A single dash is not an unknown short option, unlike -j in usage_errors_data.
    QTest::addRow("a lone dash is a file") << args({"-"}) << "" << 6 << false << args({"-"});
    // Repeated files are kept, unlike repeated students of --release, which are reduced to one
    // each.
    QTest::addRow("the same file twice") << args({"a.docx", "a.docx"}) << "" << 6 << false
                                         << args({"a.docx", "a.docx"});
}

void TestCliOptions::valid()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, rubric);
    QFETCH(int, jobs);
    QFETCH(bool, json);
    QFETCH(QStringList, files);
    // The second argument must stay equal to the 6 in the rows of valid_data, since it is the
    // result wherever --jobs is absent.
    const CliParse parse = parse_options(arguments, 6);
    // Comparing the error first makes a failing row print the parser's message. A failed QCOMPARE
    // returns from the slot, so the fields are not compared after an unexpected error. Qt treats
    // null and empty strings as equal, so either passes.
    QCOMPARE(parse.error, QString());
    QCOMPARE(parse.options.rubric, rubric);
    QCOMPARE(parse.options.jobs, jobs);
    QCOMPARE(parse.options.json, json);
    QCOMPARE(parse.options.files, files);
    // No row gives --help or --version, so both flags must keep their false defaults.
    QVERIFY(!parse.options.help);
    QVERIFY(!parse.options.version);
}

// Command lines that must be refused, with the complete message expected. Where a requirement is
// tested, the row meets the other requirements, so that the expected message does not depend on
// which check comes first.
void TestCliOptions::usage_errors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::addRow("no files") << QStringList() << "no files given";
    // The x is consumed as the rubric, so nothing is left over as a file.
    QTest::addRow("options but no files") << args({"--json", "--rubric", "x"}) << "no files given";
    QTest::addRow("unknown option") << args({"--store", "a.docx"}) << "unknown option '--store'";
    // The message names the option as typed, with its single dash, and the 2 after it is not
    // mentioned.
    QTest::addRow("unknown short option") << args({"-j", "2", "a.docx"}) << "unknown option '-j'";
    // For an unknown option in the equals form, the message leaves out the value: --colour=red is
    // reported as '--colour'.
    QTest::addRow("unknown option with a value") << args({"--colour=red", "a.docx"}) << "unknown option '--colour'";
    // The lowest number accepted is 1. The rejected value is quoted as typed, so the user sees
    // what was read.
    QTest::addRow("jobs zero") << args({"--jobs", "0", "a"}) << "--jobs needs a whole number of at least 1, not '0'";
    QTest::addRow("jobs negative") << args({"--jobs=-2", "a"}) << "--jobs needs a whole number of at least 1, not '-2'";
    QTest::addRow("jobs not a number") << args({"--jobs", "many", "a"})
                                       << "--jobs needs a whole number of at least 1, not 'many'";
    QTest::addRow("jobs fraction") << args({"--jobs", "1.5", "a"})
                                   << "--jobs needs a whole number of at least 1, not '1.5'";
    // 99999999999 is above 2147483647, the largest 32-bit int, and must be refused like text, not
    // wrapped or cut to some smaller number.
    QTest::addRow("jobs too large") << args({"--jobs", "99999999999", "a"})
                                    << "--jobs needs a whole number of at least 1, not '99999999999'";
    QTest::addRow("jobs empty") << args({"--jobs=", "a"}) << "--jobs needs a whole number of at least 1, not ''";
    // As the last argument, --jobs has nothing to take as its value. This message differs from the
    // one for --jobs=, where a value is present but empty.
    QTest::addRow("jobs without a value") << args({"a", "--jobs"}) << "--jobs needs a value (--jobs N)";
    QTest::addRow("rubric without a value") << args({"a", "--rubric"}) << "--rubric needs a value (--rubric TEXT)";
    // A flag refuses a value even if it reads like a yes; otherwise --json=no could seem to turn
    // it off.
    QTest::addRow("flag with a value") << args({"--json=yes", "a"}) << "--json takes no value";
    QTest::addRow("save without a course") << args({"--save", "a"}) << "--save needs --course CODE";
    QTest::addRow("course without a code")
        << args({"--save", "a", "--course"}) << "--course needs a value (--course CODE)";
    // An empty course is an error, whereas an empty rubric is accepted. The blank value is
    // reported itself, not as a missing --course for --save.
    QTest::addRow("course empty") << args({"--save", "--course=", "a"}) << "--course needs a course code";
    // Space, tab and no-break space together still count as blank. The no-break space is two bytes
    // in UTF-8 and becomes one character in args().
    QTest::addRow("course blank") << args({"--course", " \t\u00a0", "--save", "a"}) << "--course needs a course code";
    QTest::addRow("csv without a path") << args({"--csv=", "a"}) << "--csv needs a file path";
    QTest::addRow("receipts without a folder") << args({"--receipts=", "a"}) << "--receipts needs a folder";
    // The lecturer is given so that only the course is missing; the next row does the reverse.
    QTest::addRow("receipts without a course")
        << args({"--receipts", "out", "--lecturer", "Dr A", "a"}) << "--receipts needs --course CODE";
    QTest::addRow("receipts without a lecturer")
        << args({"--receipts", "out", "--course", "CS1", "a"}) << "--receipts needs --lecturer NAME";
    QTest::addRow("lecturer blank") << args({"--lecturer", "  ", "a"}) << "--lecturer needs a name";
    // --csv alone needs no course, as the grade sheet row of outputs_data shows, so the demand
    // here comes from --assessment.
    QTest::addRow("assessment without a course")
        << args({"--csv", "g.csv", "--assessment", "Essay 1", "a"}) << "--assessment needs --course CODE";
    QTest::addRow("scheme without a path") << args({"--scheme=", "a"}) << "--scheme needs a file path";
    QTest::addRow("print-scheme with a value") << args({"--print-scheme=yes"}) << "--print-scheme takes no value";
}

// Accepted combinations of the output options. Each row ends in the single file a, which outputs()
// checks for all of them, so a row with other files would need a column of its own.
void TestCliOptions::outputs_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("course");
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QString>("receipts");
    QTest::addColumn<QString>("lecturer");
    QTest::addRow("none") << args({"a"}) << false << ""
                          << ""
                          << ""
                          << "";
    // The course is stored without the spaces around it: "  CS101 " becomes "CS101".
    QTest::addRow("save, course trimmed") << args({"--save", "--course", "  CS101 ", "a"}) << true << "CS101"
                                          << ""
                                          << ""
                                          << "";
    // A grade sheet needs neither --save nor a course, and asking for one does not switch saving
    // on.
    QTest::addRow("grade sheet") << args({"--csv", "out/grades.csv", "a"}) << false << ""
                                 << "out/grades.csv"
                                 << ""
                                 << "";
    // The lecturer's name keeps its outer spaces, unlike the course. Spaces matter only to the
    // check that refuses a name made of nothing else.
    QTest::addRow("receipts, lecturer as given")
        << args({"--receipts=out", "--course=CS1", "--lecturer", " Dr. M. Teskaro ", "a"}) << false << "CS1"
        << ""
        << "out"
        << " Dr. M. Teskaro ";
    // A course that no other option uses is accepted and still stored.
    QTest::addRow("course alone is harmless") << args({"--course", "CS1", "a"}) << false << "CS1"
                                              << ""
                                              << ""
                                              << "";
}

void TestCliOptions::outputs()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, save);
    QFETCH(QString, course);
    QFETCH(QString, csv);
    QFETCH(QString, receipts);
    QFETCH(QString, lecturer);
    const CliParse parse = parse_options(arguments, 2);
    QCOMPARE(parse.error, QString());
    QCOMPARE(parse.options.save, save);
    QCOMPARE(parse.options.course, course);
    QCOMPARE(parse.options.csv, csv);
    QCOMPARE(parse.options.receipts, receipts);
    QCOMPARE(parse.options.lecturer, lecturer);
    QCOMPARE(parse.options.files, args({"a"}));
}

// Covers the trimmed assessment title and the ways to give a scheme. The blank title passes
// without --course, although usage_errors_data expects an error for "Essay 1" without one: a blank
// title counts as not given.
void TestCliOptions::assessment_and_scheme_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("assessment");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("print_scheme");
    QTest::addColumn<QStringList>("files");
    QTest::addRow("neither") << args({"a"}) << ""
                             << "" << false << args({"a"});
    QTest::addRow("assessment trimmed") << args({"--course", "CS1", "--assessment", " Essay 1 ", "a"}) << "Essay 1"
                                        << "" << false << args({"a"});
    // A blank title is the course's unnamed assessment, as without the option.
    QTest::addRow("assessment blank") << args({"--assessment=  ", "a"}) << ""
                                      << "" << false << args({"a"});
    QTest::addRow("scheme") << args({"--scheme", "cs101.json", "a"}) << ""
                            << "cs101.json" << false << args({"a"});
    // --print-scheme lifts the demand for files, so the empty list is a valid result here and not
    // "no files given".
    QTest::addRow("print-scheme needs no files") << args({"--print-scheme"}) << ""
                                                 << "" << true << QStringList();
    // Together with --scheme, the path is stored beside the print_scheme flag, still without
    // files.
    QTest::addRow("print-scheme of a file") << args({"--scheme=s.json", "--print-scheme"}) << ""
                                            << "s.json" << true << QStringList();
}

void TestCliOptions::assessment_and_scheme()
{
    QFETCH(QStringList, arguments);
    const CliParse parse = parse_options(arguments, 2);
    QCOMPARE(parse.error, QString());
    // QTEST compares with the current row's column of the given name, so only the arguments have
    // to be fetched. The column names are plain strings and must match those in the data slot.
    QTEST(parse.options.assessment, "assessment");
    QTEST(parse.options.scheme, "scheme");
    QTEST(parse.options.print_scheme, "print_scheme");
    QTEST(parse.options.files, "files");
}

void TestCliOptions::usage_errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const CliParse parse = parse_options(arguments, 4);
    // ok() must agree with the error text: a parse with a message may not count as successful.
    QVERIFY(!parse.ok());
    QCOMPARE(parse.error, error);
    // An error message has to stay on one line, including those that quote the user's value.
    QVERIFY(!parse.error.contains(QLatin1Char('\n')));
}

// Has no data slot and so runs once. The strings are matched exactly, placeholder included:
// changing "--jobs N" to "--jobs COUNT" in the help fails here.
void TestCliOptions::usage_names_every_option()
{
    const QString usage = usage_text();
    // The synopsis must come first, with nothing before it, and end in a line break right after
    // FILE...
    QVERIFY(usage.startsWith(QLatin1String("Usage: brinmoor-grade [--rubric TEXT] [--jobs N] [--json] FILE...\n")));
    // The last few entries are not options but phrases that the help has to contain. A missing
    // entry is named in the failure, since the string is also passed as the message.
    for (const char* option : {"--rubric TEXT",
                               "--jobs N",
                               "--json",
                               "--save",
                               "--course CODE",
                               "--csv PATH",
                               "--receipts DIR",
                               "--lecturer NAME",
                               "--assessment TITLE",
                               "--scheme FILE",
                               "--print-scheme",
                               "--help",
                               "--version",
                               "--adjust STUDENT MARK",
                               "--reason TEXT",
                               "--comment STUDENT TEXT",
                               "--review STUDENT...",
                               "--release [STUDENT...]",
                               "--withdraw-release STUDENT",
                               "--history",
                               "--student STUDENT",
                               "--workflow on|off",
                               "--include-unreleased",
                               "--similarity",
                               "--similarity-threshold SHARE",
                               "--given-text FILE",
                               "--similarity-all-courses",
                               "--similarity-report DIR",
                               "--remove-given-text NAME",
                               "brinmoor-grade --similarity --course CODE [--assessment TITLE]",
                               "Provisional",
                               "68 (marked 60)",
                               "unchanged"})
        QVERIFY2(usage.contains(QLatin1String(option)), option);
    // Each flag is the whole command line here, so the usual "no files given" must not appear.
    for (const char* flag : {"--help", "--version"}) {
        const CliParse parse = parse_options({QString::fromLatin1(flag)}, 1);
        QVERIFY2(parse.ok(), flag);  // no files needed
    }
}

// Accepted options for the LMS pack. Title and id are separate columns because one
// --canvas-assignment value is split into two fields.
void TestCliOptions::lms_options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("worksheet");
    QTest::addColumn<bool>("feedback");
    QTest::addColumn<QString>("gradebook");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("scale");
    // Supplies the course and lecturer that --lms-out requires, and the file. Rows put their own
    // options in front; + binds tighter than <<, so the joined list is one column value. An option
    // at the end of a row's part must already have its value, or it would take --course as that
    // value.
    const QStringList base = args({"--course", "CS1", "--lecturer", "Dr A", "class.zip"});
    QTest::addRow("pack alone") << args({"--lms-out", "pack"}) + base << "pack"
                                << "" << false << ""
                                << ""
                                << "" << false;
    QTest::addRow("Moodle worksheet and feedback")
        << args({"--lms-out=pack", "--moodle-worksheet", "Grades.csv", "--moodle-feedback"}) + base << "pack"
        << "Grades.csv" << true << ""
        << ""
        << "" << false;
    // Only the last parentheses hold the id: "Essay (1) (5678)" splits into the title "Essay (1)"
    // and the id "5678".
    QTest::addRow("Canvas gradebook and column")
        << args({"--lms-out", "pack", "--canvas-gradebook=export.csv", "--canvas-assignment", "Essay (1) (5678)"}) +
               base
        << "pack"
        << "" << false << "export.csv"
        << "Essay (1)"
        << "5678" << false;
    // Spaces before the title are dropped, so "  Essay 1 (12)" gives "Essay 1" and "12".
    QTest::addRow("Canvas column, title trimmed")
        << args({"--lms-out", "pack", "--canvas-assignment=  Essay 1 (12)"}) + base << "pack"
        << "" << false << ""
        << "Essay 1"
        << "12" << false;
    // Scaling needs --lms-out but no worksheet, gradebook or column.
    QTest::addRow("Moodle, scaled") << args({"--lms-out", "pack", "--scale-to-column-maximum"}) + base << "pack"
                                    << "" << false << ""
                                    << ""
                                    << "" << true;
    // The scaling flag comes before --lms-out here: what an option needs may follow it on the
    // command line.
    QTest::addRow("Canvas, scaled")
        << args({"--scale-to-column-maximum", "--lms-out", "pack", "--canvas-assignment", "Quiz (7)"}) + base << "pack"
        << "" << false << ""
        << "Quiz"
        << "7" << true;
}

void TestCliOptions::lms_options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, out);
    QFETCH(QString, worksheet);
    QFETCH(bool, feedback);
    QFETCH(QString, gradebook);
    QFETCH(QString, title);
    QFETCH(QString, id);
    QFETCH(bool, scale);
    const CliParse parse = parse_options(arguments, 2);
    // Comes before the field comparisons so that a refused row shows the parser's message instead
    // of a mismatched field.
    QCOMPARE(parse.error, QString());
    QCOMPARE(parse.options.lms_out, out);
    QCOMPARE(parse.options.moodle_worksheet, worksheet);
    QCOMPARE(parse.options.moodle_feedback, feedback);
    QCOMPARE(parse.options.canvas_gradebook, gradebook);
    QCOMPARE(parse.options.canvas_assignment_name, title);
    QCOMPARE(parse.options.canvas_assignment_id, id);
    QCOMPARE(parse.options.scale_to_maximum, scale);
    QCOMPARE(parse.options.files, args({"class.zip"}));
}

// Refused LMS options: missing values, options without a pack, options of two systems at once, and
// column names that cannot be split.
void TestCliOptions::lms_usage_errors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    // Already contains a course and a lecturer, so rows that use it fail for their own reason.
    // Rows about a missing course or lecturer spell out their arguments instead.
    const QStringList base = args({"--course", "CS1", "--lecturer", "Dr A", "class.zip"});
    QTest::addRow("pack without a folder") << args({"--lms-out="}) + base << "--lms-out needs a folder";
    // The base list cannot be appended here: --lms-out would take its first element, --course, as
    // the folder.
    QTest::addRow("pack folder missing") << args({"class.zip", "--lms-out"})
                                         << "--lms-out needs a value (--lms-out DIR)";
    QTest::addRow("pack without a course")
        << args({"--lms-out", "pack", "--lecturer", "Dr A", "class.zip"}) << "--lms-out needs --course CODE";
    QTest::addRow("pack without a lecturer")
        << args({"--lms-out", "pack", "--course", "CS1", "class.zip"}) << "--lms-out needs --lecturer NAME";
    // This row and the next four each give one option that only makes sense inside a pack, with
    // everything but --lms-out present.
    QTest::addRow("worksheet without a pack")
        << args({"--moodle-worksheet", "Grades.csv"}) + base << "--moodle-worksheet needs --lms-out DIR";
    QTest::addRow("feedback without a pack")
        << args({"--moodle-feedback"}) + base << "--moodle-feedback needs --lms-out DIR";
    QTest::addRow("gradebook without a pack")
        << args({"--canvas-gradebook", "export.csv"}) + base << "--canvas-gradebook needs --lms-out DIR";
    QTest::addRow("column without a pack")
        << args({"--canvas-assignment", "Essay 1 (5678)"}) + base << "--canvas-assignment needs --lms-out DIR";
    QTest::addRow("scaling without a pack")
        << args({"--scale-to-column-maximum"}) + base << "--scale-to-column-maximum needs --lms-out DIR";
    QTest::addRow("scaling with a value") << args({"--lms-out", "p", "--scale-to-column-maximum=yes"}) + base
                                          << "--scale-to-column-maximum takes no value";
    // A pack is given, so the empty path is the only thing wrong. The same holds for the gradebook
    // row.
    QTest::addRow("worksheet path empty")
        << args({"--lms-out", "p", "--moodle-worksheet="}) + base << "--moodle-worksheet needs a file path";
    QTest::addRow("gradebook path empty")
        << args({"--lms-out", "p", "--canvas-gradebook="}) + base << "--canvas-gradebook needs a file path";
    QTest::addRow("feedback with a value")
        << args({"--lms-out", "p", "--moodle-feedback=yes"}) + base << "--moodle-feedback takes no value";
    // The message names the options actually used, one from each system, so the user can see which
    // pair clashes.
    QTest::addRow("both LMSs")
        << args({"--lms-out", "p", "--moodle-feedback", "--canvas-gradebook", "export.csv"}) + base
        << "--moodle-feedback is for Moodle and --canvas-gradebook for Canvas: give the options of one LMS";
    // Without an id in parentheses, the whole value is quoted back as given.
    QTest::addRow("column without an id")
        << args({"--lms-out", "p", "--canvas-assignment", "Essay 1"}) + base
        << "--canvas-assignment needs the column's title and id, as in \"Essay 1 (5678)\", not 'Essay 1'";
    // The space before the parenthesis is required: "Essay 1(5678)" is refused although its id is
    // numeric.
    QTest::addRow("column without a space before the id")
        << args({"--lms-out", "p", "--canvas-assignment", "Essay 1(5678)"}) + base
        << "--canvas-assignment needs the column's title and id, as in \"Essay 1 (5678)\", not 'Essay 1(5678)'";
    // Space and id are present, but the title is blank once trimmed. The message still quotes the
    // value with its two leading spaces.
    QTest::addRow("column with a title only of spaces")
        << args({"--lms-out", "p", "--canvas-assignment", "  (5678)"}) + base
        << "--canvas-assignment needs the column's title and id, as in \"Essay 1 (5678)\", not '  (5678)'";
    // The id must be a number, so "x1" is refused even though the parentheses are in place.
    QTest::addRow("column id not a number")
        << args({"--lms-out", "p", "--canvas-assignment", "Essay (x1)"}) + base
        << "--canvas-assignment needs the column's title and id, as in \"Essay 1 (5678)\", not 'Essay (x1)'";
    QTest::addRow("blackboard grades without a pack")
        << args({"--blackboard-grades", "gc.csv"}) + base << "--blackboard-grades needs --lms-out DIR";
    QTest::addRow("brightspace export without a pack")
        << args({"--brightspace-grades", "export.csv"}) + base << "--brightspace-grades needs --lms-out DIR";
    // Blackboard columns use another form than Canvas: the id follows a vertical bar, as in "Essay
    // 1 |3229258", and "Essay 1" has no bar.
    QTest::addRow("blackboard column without an id")
        << args({"--lms-out", "p", "--blackboard-column", "Essay 1"}) + base
        << "--blackboard-column needs the column's name and id, as in \"Essay 1 |3229258\" (the id is the number "
           "after \"|\" in the column's header), not 'Essay 1'";
    // An item name of one space counts as empty. It has no id, so no format is explained.
    QTest::addRow("brightspace item empty") << args({"--lms-out", "p", "--brightspace-item", " "}) + base
                                            << "--brightspace-item needs the grade item's name";
    QTest::addRow("blackboard and brightspace")
        << args({"--lms-out", "p", "--blackboard-grades", "gc.csv", "--brightspace-grades", "export.csv"}) + base
        << "--blackboard-grades is for Blackboard and --brightspace-grades for Brightspace: give the options of one "
           "LMS";
    // A grades file of one system clashes with an item name of another: the check is on the
    // system, not on two options of the same kind.
    QTest::addRow("canvas and brightspace")
        << args({"--lms-out", "p", "--canvas-gradebook", "g.csv", "--brightspace-item", "Essay 1"}) + base
        << "--canvas-gradebook is for Canvas and --brightspace-item for Brightspace: give the options of one LMS";
}

void TestCliOptions::lms_usage_errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const CliParse parse = parse_options(arguments, 4);
    QCOMPARE(parse.error, error);
    // The usage checks from here on use no column, so they repeat with each row of the table.
    QVERIFY(!usage_text().isEmpty());
    // Pins the LMS part of the help, including the scaling formula: under "mark x maximum / 100",
    // a mark of 68 in a column with maximum 50 gives 34.
    for (const char* option :
         {"--lms-out DIR", "--moodle-worksheet FILE", "--moodle-feedback", "--canvas-gradebook FILE",
          "--canvas-assignment \"TITLE (ID)\"", "--blackboard-grades FILE", "--blackboard-column \"NAME |ID\"",
          "--brightspace-grades FILE", "--brightspace-item NAME", "--scale-to-column-maximum", "mark x maximum / 100",
          "not-marked.txt", "at most 64 MiB", "rounded half up only past Moodle's fifth"})
        QVERIFY2(usage_text().contains(QLatin1String(option)), option);
}

using Command = CliOptions::Command;
// Lets Command be stored in a QVariant, which addColumn<Command> and QFETCH rely on. The macro
// belongs at global scope and before the first use of the type as a column.
Q_DECLARE_METATYPE(Command)

void TestCliOptions::review_commands_data()
{
    // One row for each form of a review command. The rows use the course CS1, which
    // review_commands() compares as a constant, so a row with another course would fail.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("student");
    // Rows for commands without a mark hold -1 as a filler; review_commands() compares this column
    // only for Adjust.
    QTest::addColumn<int>("mark");
    // For RemoveGivenText this column holds the given text's name. For commands without any text
    // it is empty and is compared with the reason.
    QTest::addColumn<QString>("text");  // the reason, or the comment
    QTest::addColumn<QStringList>("students");
    // The student is trimmed, " S1 " to "S1", and the mark is read as a number.
    QTest::addRow("adjust") << args({"--course", "CS1", "--adjust", " S1 ", "68", "--reason", "oral exam"})
                            << Command::Adjust << "S1" << 68 << "oral exam" << QStringList();
    // With two values, the equals form carries the first and the next argument is the second:
    // --adjust=S1 is followed by 0. Zero is a real mark, so it must not be taken for a missing
    // one.
    QTest::addRow("adjust to 0, reason first") << args({"--reason=plagiarised", "--adjust=S1", "0", "--course=CS1"})
                                               << Command::Adjust << "S1" << 0 << "plagiarised" << QStringList();
    // 100 is still allowed; 101 is refused in review_usage_errors_data.
    QTest::addRow("adjust to 100 in an assessment")
        << args({"--adjust", "S1", "100", "--reason", "x", "--course", "CS1", "--assessment", "Essay 1"})
        << Command::Adjust << "S1" << 100 << "x" << QStringList();
    // Line breaks and the blank line inside a comment must survive unchanged.
    QTest::addRow("comment") << args({"--comment", "S1", "Good.\n\nCite more.", "--course", "CS1"}) << Command::Comment
                             << "S1" << -1 << "Good.\n\nCite more." << QStringList();
    // The parser hands the dash on as the comment text; it is not replaced while parsing.
    QTest::addRow("comment from standard input")
        << args({"--comment", "S1", "-", "--course", "CS1"}) << Command::Comment << "S1" << -1 << "-" << QStringList();
    // Like the rubric, the second value is taken as it stands. So --release is the comment here
    // and does not count as a second command.
    QTest::addRow("comment that looks like an option")
        << args({"--comment", "S1", "--release", "--course", "CS1"}) << Command::Comment << "S1" << -1 << "--release"
        << QStringList();
    // The list of students ends at the next option, so --course is not taken for a student.
    QTest::addRow("review") << args({"--review", "S1", "S2", "--course", "CS1"}) << Command::Review << "" << -1 << ""
                            << args({"S1", "S2"});
    // Repeats are dropped and the first appearance sets the order: S2, S1, S2 becomes S2, S1.
    QTest::addRow("release named, once each") << args({"--course", "CS1", "--release", "S2", "S1", "S2"})
                                              << Command::Release << "" << -1 << "" << args({"S2", "S1"});
    // An empty list is valid for --release, whereas --review without students is an error.
    QTest::addRow("release every reviewed one")
        << args({"--release", "--course", "CS1"}) << Command::Release << "" << -1 << "" << QStringList();
    QTest::addRow("withdraw") << args({"--withdraw-release", "S1", "--reason", "appeal", "--course", "CS1"})
                              << Command::Withdraw << "S1" << -1 << "appeal" << QStringList();
    QTest::addRow("history") << args({"--history", "--course", "CS1"}) << Command::History << "" << -1 << ""
                             << QStringList();
    // --student fills the same field as the student of --adjust. --json is accepted because the
    // history is the command that can be printed with it.
    QTest::addRow("history of one, as JSON") << args({"--history", "--student", "S1", "--json", "--course", "CS1"})
                                             << Command::History << "S1" << -1 << "" << QStringList();
    QTest::addRow("workflow on") << args({"--workflow", "on", "--course", "CS1"}) << Command::Workflow << "" << -1 << ""
                                 << QStringList();
    QTest::addRow("remove a given text") << args({"--course", "CS1", "--remove-given-text", "question.docx"})
                                         << Command::RemoveGivenText << "" << -1 << "question.docx" << QStringList();
}

void TestCliOptions::review_commands()
{
    QFETCH(QStringList, arguments);
    QFETCH(Command, command);
    QFETCH(QString, student);
    QFETCH(int, mark);
    QFETCH(QString, text);
    QFETCH(QStringList, students);
    const CliParse parse = parse_options(arguments, 2);
    QCOMPARE(parse.error, QString());
    const CliOptions& o = parse.options;
    QCOMPARE(o.command, command);
    QCOMPARE(o.course, QStringLiteral("CS1"));
    QCOMPARE(o.student, student);
    // The other commands have no mark, so the -1 in their rows is not compared.
    if (command == Command::Adjust)
        QCOMPARE(o.final_mark, mark);
    // The commands keep their text in different fields. This picks the comment, the given text's
    // name or, for the remaining commands, the reason, so that one column serves them all.
    QCOMPARE(command == Command::Comment           ? o.comment
             : command == Command::RemoveGivenText ? o.given_text_name
                                                   : o.reason,
             text);
    QCOMPARE(o.students, students);
    // The only row with this command says "on"; a row for "off" would need a column for the
    // expected state.
    if (command == Command::Workflow)
        QVERIFY(o.workflow);
    // The marking run's own options are left as they are.
    QVERIFY(!o.save);
    // Rows without students must leave the file list empty. For rows that name students, the
    // condition holds whatever files contains.
    QVERIFY(o.files.isEmpty() || !students.isEmpty());
}

// Refused review commands: bad or missing values, commands combined with each other or with
// marking options, and options given without the command they belong to.
void TestCliOptions::review_usage_errors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::addRow("mark not a number") << args({"--adjust", "S1", "sixty", "--reason", "x", "--course", "C"})
                                       << "--adjust needs a mark from 0 to 100, not 'sixty'";
    QTest::addRow("mark over 100") << args({"--adjust", "S1", "101", "--reason", "x", "--course", "C"})
                                   << "--adjust needs a mark from 0 to 100, not '101'";
    // The -1 is taken as the second value of --adjust, so the range message appears and not
    // "unknown option '-1'".
    QTest::addRow("mark negative") << args({"--adjust", "S1", "-1", "--reason", "x", "--course", "C"})
                                   << "--adjust needs a mark from 0 to 100, not '-1'";
    // Marks are whole numbers: 68.5 is refused, not rounded.
    QTest::addRow("mark with a fraction") << args({"--adjust", "S1", "68.5", "--reason", "x", "--course", "C"})
                                          << "--adjust needs a mark from 0 to 100, not '68.5'";
    // One value is there and one is missing. The message asks for both and shows their order.
    QTest::addRow("mark missing") << args({"--course", "C", "--adjust", "S1"})
                                  << "--adjust needs two values (--adjust STUDENT MARK)";
    QTest::addRow("student blank") << args({"--adjust", " ", "60", "--reason", "x", "--course", "C"})
                                   << "--adjust needs a student";
    QTest::addRow("adjust without a reason")
        << args({"--adjust", "S1", "60", "--course", "C"}) << "--adjust needs --reason TEXT";
    // A blank reason gets its own message, distinct from the one for leaving out --reason.
    QTest::addRow("reason blank") << args({"--adjust", "S1", "60", "--reason", " ", "--course", "C"})
                                  << "--reason needs a text";
    QTest::addRow("adjust without a course")
        << args({"--adjust", "S1", "60", "--reason", "x"}) << "--adjust needs --course CODE";
    QTest::addRow("withdraw without a reason")
        << args({"--withdraw-release", "S1", "--course", "C"}) << "--withdraw-release needs --reason TEXT";
    QTest::addRow("comment without its text")
        << args({"--course", "C", "--comment", "S1"}) << "--comment needs two values (--comment STUDENT TEXT)";
    QTest::addRow("two commands") << args({"--adjust", "S1", "60", "--reason", "x", "--release", "--course", "C"})
                                  << "--adjust and --release cannot be given together";
    // --adjust takes exactly two values, so a.docx is left over as a file and is refused by name.
    QTest::addRow("a command with files") << args({"--adjust", "S1", "60", "--reason", "x", "--course", "C", "a.docx"})
                                          << "--adjust takes no files: 'a.docx'";
    // A review command works on stored results, so options of a marking run are refused instead of
    // being ignored without notice.
    QTest::addRow("a command with --save") << args({"--release", "--save", "--course", "C"})
                                           << "--release works on the stored results: --save is for marking files";
    QTest::addRow("a command with --csv") << args({"--history", "--csv", "g.csv", "--course", "C"})
                                          << "--history works on the stored results: --csv is for marking files";
    // --json is allowed with --history but not with --review, although both read stored results.
    QTest::addRow("json is for the history") << args({"--json", "--review", "S1", "--course", "C"})
                                             << "--review works on the stored results: --json is for marking files";
    // The argument after --review is an option, so the list of students stays empty.
    QTest::addRow("review of nobody") << args({"--review", "--course", "C"}) << "--review needs the students looked at";
    // The same message is expected whether --reason comes with the wrong command or, as in the
    // next row, with a marking run.
    QTest::addRow("reason with a comment") << args({"--comment", "S1", "x", "--reason", "y", "--course", "C"})
                                           << "--reason is for --adjust and --withdraw-release";
    QTest::addRow("reason when marking") << args({"--reason", "y", "a.docx"})
                                         << "--reason is for --adjust and --withdraw-release";
    QTest::addRow("student when marking") << args({"--student", "S1", "a.docx"}) << "--student is for --history";
    // --release takes its students directly after it, so --student is refused here and not read as
    // another way to name one.
    QTest::addRow("student with a release")
        << args({"--release", "--student", "S1", "--course", "C"}) << "--student is for --history";
    QTest::addRow("workflow maybe") << args({"--workflow", "maybe", "--course", "C"})
                                    << "--workflow needs on or off, not 'maybe'";
    QTest::addRow("remove a given text of no name")
        << args({"--remove-given-text", " ", "--course", "C"}) << "--remove-given-text needs the given text's name";
    QTest::addRow("remove a given text of no course")
        << args({"--remove-given-text", "q.docx"}) << "--remove-given-text needs --course CODE";
    QTest::addRow("remove a given text while marking")
        << args({"--remove-given-text", "q.docx", "--course", "C", "a.docx"})
        << "--remove-given-text takes no files: 'a.docx'";
    // An export is given, so only --save is missing. The next row has --save but no export.
    QTest::addRow("include-unreleased without --save")
        << args({"--include-unreleased", "--csv", "g.csv", "a.docx"})
        << "--include-unreleased needs --save: the workflow is the stored assessment's";
    QTest::addRow("include-unreleased without an export")
        << args({"--include-unreleased", "--save", "--course", "C", "a.docx"})
        << "--include-unreleased is for --csv, --receipts and --lms-out";
}

void TestCliOptions::review_usage_errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const CliParse parse = parse_options(arguments, 4);
    QCOMPARE(parse.error, error);
}

// Accepted forms of the similarity check. Whether files are given decides between checking a class
// being marked and checking stored results.
void TestCliOptions::similarity_options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("stored");  // the check of the stored results, no files
    QTest::addColumn<bool>("all_courses");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("files");
    // With a file on the command line, the check belongs to the marking run and needs no course.
    QTest::addRow("after marking") << args({"--similarity", "a.docx"}) << false << false << "" << QStringList()
                                   << args({"a.docx"});
    // Each --given-text adds to the list in the order given, unlike --rubric, where the last value
    // replaces the earlier ones.
    QTest::addRow("every course, reports, given texts")
        << args({"--similarity", "--course", "CS1", "--similarity-all-courses", "--similarity-report=out",
                 "--given-text", "q.docx", "--given-text", "t.txt", "a.docx"})
        << false << true << "out" << args({"q.docx", "t.txt"}) << args({"a.docx"});
    // A course without files selects the stored results. Without --assessment, the course's
    // unnamed assessment is meant.
    QTest::addRow("stored results of the unnamed assessment")
        << args({"--similarity", "--course", "CS1"}) << true << false << "" << QStringList() << QStringList();
    // --save and --json stay allowed without files, while --csv and --scheme are refused in
    // similarity_usage_errors_data.
    QTest::addRow("stored results, given texts kept, reports")
        << args({"--similarity", "--course", "CS1", "--assessment", "Essay", "--save", "--given-text", "q.docx",
                 "--similarity-report", "r", "--json"})
        << true << false << "r" << args({"q.docx"}) << QStringList();
}

void TestCliOptions::similarity_options()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, stored);
    QFETCH(bool, all_courses);
    QFETCH(QString, report);
    QFETCH(QStringList, given);
    QFETCH(QStringList, files);
    const CliParse parse = parse_options(arguments, 4);
    // Passes the parser's message to the failure output, which a bare check of ok() would not
    // show.
    QVERIFY2(parse.ok(), qPrintable(parse.error));
    QVERIFY(parse.options.similarity);
    QCOMPARE(parse.options.similarity_stored, stored);
    QCOMPARE(parse.options.similarity_all_courses, all_courses);
    QCOMPARE(parse.options.similarity_report, report);
    QCOMPARE(parse.options.given_texts, given);
    QCOMPARE(parse.options.files, files);
}

// Refused uses of the similarity options: without --similarity, without a value or course they
// need, or mixed with options for marking files.
void TestCliOptions::similarity_usage_errors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::addRow("every course without the check")
        << args({"--course", "CS1", "--similarity-all-courses", "a"}) << "--similarity-all-courses is for --similarity";
    QTest::addRow("reports without the check")
        << args({"--similarity-report", "r", "a"}) << "--similarity-report is for --similarity";
    QTest::addRow("reports without a folder")
        << args({"--similarity", "--similarity-report=", "a"}) << "--similarity-report needs a folder";
    // A file is given, so the check itself could run. The course is needed to tell which results
    // are the class's own and must be left out.
    QTest::addRow("every course without a course")
        << args({"--similarity", "--similarity-all-courses", "a"})
        << "--similarity-all-courses needs --course CODE: the class's own results are left out by it";
    // Without a course there are no stored results to choose, so the general message about files
    // applies.
    QTest::addRow("no files and no course") << args({"--similarity"}) << "no files given";
    // The course turns this into a check of stored results, and the message explains that before
    // naming the option that does not fit.
    QTest::addRow("stored results with a grade sheet")
        << args({"--similarity", "--course", "CS1", "--csv", "g.csv"})
        << "--similarity without files checks the stored results: --csv is for marking files";
    QTest::addRow("stored results with a scheme")
        << args({"--similarity", "--course", "CS1", "--scheme", "s.json"})
        << "--similarity without files checks the stored results: --scheme is for marking files";
    // With a review command present, the message is the command's own and not "--similarity-report
    // is for --similarity", as in the row without a command.
    QTest::addRow("a review command with the check")
        << args({"--course", "CS1", "--history", "--similarity-report", "r"})
        << "--history works on the stored results: --similarity-report is for marking files";
}

void TestCliOptions::similarity_usage_errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const CliParse parse = parse_options(arguments, 4);
    QCOMPARE(parse.error, error);
}

QTEST_GUILESS_MAIN(TestCliOptions)
#include "test_cli_options.moc"
