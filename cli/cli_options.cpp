/*
 * Turns the command line into a CliOptions, or into the first error found, and builds the help
 * text. Four tables describe the options and serve both the lookup and the help. parse_options
 * walks the arguments once, looks each option up, takes its values and offers it to apply,
 * apply_lms and apply_review in turn, which act on the names they know and return an empty text
 * for the rest. Combinations are judged only after the loop, first by command_error, then by the
 * checks for marking and by lms_error, because the options may come in any order.
 */
#include "cli/cli_options.h"

#include <QRegularExpression>

#include <cstddef>
#include <initializer_list>
#include <utility>

namespace {

// One row of an option table. value and second decide how many arguments the parser takes: a null
// value makes a flag, which refuses "=", and second takes one argument more. A row with second
// needs value as well, since the error for a missing argument prints both. operands changes the
// help alone; the parser does not read it.
struct OptionInfo {
    const char* name;
    const char* value;  // the placeholder for its value, or null for a flag
    const char* help;
    const char* second = nullptr;    // the placeholder of a second value, for an option that takes two
    const char* operands = nullptr;  // what the arguments that are no option stand for, in the help
};

// A row only makes an option known and lists it in the help; its effect is a branch in apply,
// apply_lms or apply_review. A row without a branch would be accepted and do nothing, and a branch
// without a row is never reached, as the lookup refuses the name first. The help prints these rows
// in this order.
const OptionInfo OPTIONS[] = {
    {"--rubric", "TEXT", "rubric keywords, separated by white space"},
    {"--jobs", "N", "files marked at once (default: the CPUs it may run on)"},
    {"--json", nullptr, "one JSON object per file, one per line, with its \"evidence\""},
    {"--explain", nullptr, "under each row, why the file lost marks (see Evidence)"},
    {"--summary", nullptr, "after the results, the class audit (see Evidence)"},
    {"--save", nullptr, "store every result in the results database (needs --course)"},
    {"--course", "CODE", "the course code results and receipts are filed under"},
    {"--csv", "PATH", "write the grade sheet of this batch to PATH"},
    {"--receipts", "DIR", "write a PDF receipt per file into DIR (needs --course, --lecturer)"},
    {"--lecturer", "NAME", "the lecturer named on receipts"},
    {"--assessment", "TITLE", "the assessment of the course results are filed under (default: unnamed)"},
    {"--scheme", "FILE", "mark by the marking scheme in FILE (see Assessments and marking schemes)"},
    {"--print-scheme", nullptr, "print the marking scheme the files would be marked by, as JSON, and exit"},
    {"--help", nullptr, "show this help and exit"},
    {"--version", nullptr, "show the version and exit"},
};

// The lecturer's review of stored results; listed under their own heading in the help.
const OptionInfo REVIEW_OPTIONS[] = {
    {"--adjust", "STUDENT", "set STUDENT's final mark to MARK (0 to 100), with --reason", "MARK"},
    {"--reason", "TEXT", "why: for --adjust and --withdraw-release"},
    {"--comment", "STUDENT", "set STUDENT's comment to TEXT (\"-\": read it from standard input)", "TEXT"},
    {"--review", nullptr, "the STUDENTs given are looked at and accepted as they are", nullptr, "STUDENT..."},
    {"--release", nullptr, "release the STUDENTs given, or every reviewed result; turns the workflow on", nullptr,
     "[STUDENT...]"},
    {"--withdraw-release", "STUDENT", "take STUDENT's release back, with --reason, so it can change"},
    {"--history", nullptr, "print the history of the assessment's results (--student: of one)"},
    {"--student", "STUDENT", "the student whose --history is printed"},
    {"--workflow", "on|off", "turn the assessment's marking workflow on or off"},
    {"--include-unreleased", nullptr, "with --save: the exports take results not released too"},
};

// The return pack for the LMS of the download; listed under their own heading in the help.
const OptionInfo LMS_OPTIONS[] = {
    {"--lms-out", "DIR", "write the return pack for the zip's LMS into DIR (needs --course, --lecturer)"},
    {"--moodle-worksheet", "FILE", "the grading worksheet downloaded from Moodle, to fill in"},
    {"--moodle-feedback", nullptr, "put the feedback summary into the worksheet's \"Feedback comments\""},
    {"--canvas-gradebook", "FILE", "the gradebook exported from Canvas, to fill in"},
    {"--canvas-assignment", "\"TITLE (ID)\"", "the Canvas assignment's column, as in \"Essay 1 (5678)\""},
    {"--blackboard-grades", "FILE", "the Grade Center (Gradebook) file downloaded from Blackboard, to fill in"},
    {"--blackboard-column", "\"NAME |ID\"",
     "the Blackboard column, as in \"Essay 1 |3229258\" (with a download, \"|ID\" will do)"},
    {"--brightspace-grades", "FILE", "the grades export of the course from Brightspace: required, to match names"},
    {"--brightspace-item", "NAME", "the Brightspace grade item, as in \"{NAME} Points Grade\""},
    {"--scale-to-column-maximum", nullptr, "a maximum grade other than 100: the marks scaled to it, not refused"},
};

// The similarity check; listed under its own heading in the help.
const OptionInfo SIMILARITY_OPTIONS[] = {
    {"--similarity", nullptr, "after the results, the pairs of files that share text (see Similarity)"},
    {"--similarity-threshold", "SHARE",
     "list the pairs where at least SHARE (0 to 1) of one side's text is shared (default: 0.05)"},
    {"--given-text", "FILE",
     "text every student was given (the question, a template): never counted; repeatable; with --save kept for "
     "the assessment"},
    {"--similarity-all-courses", nullptr,
     "compare with the stored work of every course's other assessments, not only this course's"},
    {"--similarity-report", "DIR",
     "write a PDF per pair listed into DIR, the passages side by side, for the case file"},
    {"--remove-given-text", "NAME", "forget the assessment's given text kept as NAME (needs --course)"},
};

// Taking the array by reference keeps its length N, so one body serves tables of different sizes
// without a count or an end marker. The name has to match in full and in the same case: --Json and
// --jso are both unknown.
template <std::size_t N>
const OptionInfo* find_in(const OptionInfo (&table)[N], const QString& name)
{
    for (const OptionInfo& info : table) {
        if (name == QLatin1String(info.name))
            return &info;
    }
    return nullptr;
}

const OptionInfo* find_option(const QString& name)
{
    // The four lookups all run before the loop picks the first hit, in the order written here. A
    // name present in two tables would be answered from the earlier one, so names have to be
    // unique across them for the right number of values to be read.
    for (const OptionInfo* found : {find_in(OPTIONS, name), find_in(SIMILARITY_OPTIONS, name),
                                    find_in(LMS_OPTIONS, name), find_in(REVIEW_OPTIONS, name)}) {
        if (found)
            return found;
    }
    return nullptr;
}

// "--adjust STUDENT MARK": the option as the help shows it.
QString option_usage(const OptionInfo& info)
{
    QString usage = QLatin1String(info.name);
    // Null parts are skipped, so one loop serves all shapes: --json stays bare, --adjust becomes
    // "--adjust STUDENT MARK", and --release, which has operands but no value, becomes "--release
    // [STUDENT...]".
    for (const char* part : {info.value, info.second, info.operands}) {
        if (part)
            usage += QLatin1Char(' ') + QLatin1String(part);
    }
    return usage;
}

// A heading's options in the help, each with its help on the line under it.
template <std::size_t N>
QString listed_options(const OptionInfo (&table)[N])
{
    QString text;
    for (const OptionInfo& info : table)
        text += QStringLiteral("  ") + option_usage(info) + QStringLiteral("\n      ") + QLatin1String(info.help) +
                QLatin1Char('\n');
    return text;
}

// The command an option gives, or Mark for any other option.
CliOptions::Command command_of(const QString& name)
{
    using Command = CliOptions::Command;
    // The spelling comes from command_option, so recognising a command and naming it in a message
    // cannot drift apart. A new command has to be added to this list as well; left out, its option
    // would be taken as Mark and the run would go on as a marking run.
    for (const Command command : {Command::Adjust, Command::Comment, Command::Review, Command::Release,
                                  Command::Withdraw, Command::History, Command::Workflow, Command::RemoveGivenText}) {
        if (name == command_option(command))
            return command;
    }
    return Command::Mark;
}

// Applies one review option with its value(s). Returns an error, or an empty text.
QString apply_review(CliOptions& options, const QString& name, const QString& value, const QString& second)
{
    const CliOptions::Command command = command_of(name);
    // Options that give no command, such as --reason or --csv, come back as Mark and leave the
    // command alone. A second command is refused if it differs: --review followed by --adjust ends
    // with "--review and --adjust cannot be given together". The same command twice passes, and
    // its later values replace the earlier ones.
    if (command != CliOptions::Command::Mark) {
        if (options.command != CliOptions::Command::Mark && options.command != command)
            return command_option(options.command) + QStringLiteral(" and ") + name +
                   QStringLiteral(" cannot be given together");
        options.command = command;
    }
    if (name == QLatin1String("--adjust")) {
        bool ok = false;
        const int mark = second.toInt(&ok);
        if (value.trimmed().isEmpty())
            return QStringLiteral("--adjust needs a student");
        // The mark has to be a whole number: 0 and 100 pass, while 101, -1 and 70.5 are refused.
        // toInt would read "+70" as 70, hence the separate test for a leading plus sign.
        if (!ok || mark < 0 || mark > 100 || second.startsWith(QLatin1Char('+')))
            return QStringLiteral("--adjust needs a mark from 0 to 100, not '") + second + QLatin1Char('\'');
        // options.student is shared by --adjust, --comment, --withdraw-release and --student. It
        // is stored trimmed, so that stray spaces do not make another student of it.
        options.student = value.trimmed();
        options.final_mark = mark;
    } else if (name == QLatin1String("--comment")) {
        if (value.trimmed().isEmpty())
            return QStringLiteral("--comment needs a student");
        options.student = value.trimmed();
        // The text is stored as it came, so an empty one passes. "-" is not read from standard
        // input here; it is handed on as that one character.
        options.comment = second;
    } else if (name == QLatin1String("--withdraw-release")) {
        if (value.trimmed().isEmpty())
            return QStringLiteral("--withdraw-release needs a student");
        options.student = value.trimmed();
    } else if (name == QLatin1String("--reason")) {
        if (value.trimmed().isEmpty())
            return QStringLiteral("--reason needs a text");
        // Blank text is refused, but a reason that passes keeps its outer spaces. Whether a reason
        // is needed at all depends on the command, which may come later on the line, so
        // command_error decides that.
        options.reason = value;
    } else if (name == QLatin1String("--student")) {
        if (value.trimmed().isEmpty())
            return QStringLiteral("--student needs a student");
        options.student = value.trimmed();
    } else if (name == QLatin1String("--workflow")) {
        // Only the two lower-case words pass, so "On" or "yes" is an error and not a silent off.
        if (value != QLatin1String("on") && value != QLatin1String("off"))
            return QStringLiteral("--workflow needs on or off, not '") + value + QLatin1Char('\'');
        options.workflow = value == QLatin1String("on");
    } else if (name == QLatin1String("--include-unreleased")) {
        options.include_unreleased = true;
    } else if (name == QLatin1String("--remove-given-text")) {
        if (value.trimmed().isEmpty())
            return QStringLiteral("--remove-given-text needs the given text's name");
        // Stored untrimmed, unlike a student; the trimmed copy above serves only to refuse a blank
        // name.
        options.given_text_name = value;
    }
    return QString();
}

// What a command may be given with, once every option is read: --course, --assessment, its own
// options, and --json with --history. Empty, or the error.
QString command_error(CliOptions& options, bool student_given)
{
    using Command = CliOptions::Command;
    const QString option = command_option(options.command);
    // For marking, only the review options are ruled out here; files, course and exports are
    // checked later in parse_options. This branch returns whatever it finds, so the rest of the
    // function deals with commands on stored results alone.
    if (options.command == Command::Mark) {
        if (!options.reason.isEmpty())
            return QStringLiteral("--reason is for --adjust and --withdraw-release");
        if (student_given)
            return QStringLiteral("--student is for --history");
        // The two tests go from general to specific: without --save the message asks for it, and
        // with --save there also has to be an export to widen. "--save --course C1
        // --include-unreleased" with a file still fails, because no grade sheet, receipts or pack
        // is asked for.
        if (options.include_unreleased && !options.save)
            return QStringLiteral("--include-unreleased needs --save: the workflow is the stored assessment's");
        if (options.include_unreleased && options.csv.isEmpty() && options.receipts.isEmpty() &&
            options.lms_out.isEmpty())
            return QStringLiteral("--include-unreleased is for --csv, --receipts and --lms-out");
        return QString();
    }
    // Collects the marking options that were given, though the message names the first one alone.
    // The order of the calls below therefore sets which is reported: --adjust with --csv and
    // --save says "--adjust works on the stored results: --save is for marking files", wherever
    // the two stood on the line.
    QStringList marking;
    const auto given = [&](bool set, const char* name) {
        if (set)
            marking.append(QLatin1String(name));
    };
    given(options.save, "--save");
    given(!options.csv.isEmpty(), "--csv");
    given(!options.receipts.isEmpty(), "--receipts");
    given(!options.lms_out.isEmpty(), "--lms-out");
    given(options.summary, "--summary");
    given(options.similarity, "--similarity");
    // A negative threshold stands for not given, because 0 is a share the user may ask for.
    given(options.similarity_threshold >= 0, "--similarity-threshold");
    given(!options.given_texts.isEmpty(), "--given-text");
    given(options.similarity_all_courses, "--similarity-all-courses");
    given(!options.similarity_report.isEmpty(), "--similarity-report");
    given(options.explain, "--explain");
    given(!options.scheme.isEmpty(), "--scheme");
    given(!options.rubric.isEmpty(), "--rubric");
    // --print-scheme gets past the early return in parse_options only when it stands beside a
    // command, so this is where that pair is refused.
    given(options.print_scheme, "--print-scheme");
    given(options.include_unreleased, "--include-unreleased");
    // --history can print one JSON object a line, so it is the one command that takes --json.
    given(options.json && options.command != Command::History, "--json");
    if (!marking.isEmpty())
        return option + QStringLiteral(" works on the stored results: ") + marking.first() +
               QStringLiteral(" is for marking files");
    // Stored results are filed under a course, so none of these commands can find its results
    // without one. The assessment may stay empty, which stands for the course's unnamed
    // assessment.
    if (options.course.isEmpty())
        return option + QStringLiteral(" needs --course CODE");
    // Arguments that are no option land in options.files whatever the command. For --review and
    // --release they are students and are copied to options.students below; for the other commands
    // they are refused, and the first is quoted.
    const bool takes_students = options.command == Command::Review || options.command == Command::Release;
    if (!takes_students && !options.files.isEmpty())
        return option + QStringLiteral(" takes no files: '") + options.files.first() + QLatin1Char('\'');
    if (takes_students) {
        // Blank names are dropped and repeats taken once after trimming, in the order given: "S1",
        // " S1 ", "S2" become S1, S2. as_const keeps the loop from detaching the shared list.
        for (const QString& student : std::as_const(options.files)) {
            if (!student.trimmed().isEmpty() && !options.students.contains(student.trimmed()))
                options.students.append(student.trimmed());
        }
    }
    // Blank names were dropped above, so --review "" fails here too. --release has no such test,
    // as an empty list there stands for every reviewed result.
    if (options.command == Command::Review && options.students.isEmpty())
        return QStringLiteral("--review needs the students looked at");
    // A reason goes with --adjust and --withdraw-release. The first test requires it for them and
    // the second refuses it for the other commands, so that a reason typed beside --comment is not
    // dropped without notice.
    const bool needs_reason = options.command == Command::Adjust || options.command == Command::Withdraw;
    if (needs_reason && options.reason.trimmed().isEmpty())
        return option + QStringLiteral(" needs --reason TEXT");
    if (!needs_reason && !options.reason.isEmpty())
        return QStringLiteral("--reason is for --adjust and --withdraw-release");
    // Refused even though some commands fill options.student themselves: with "--adjust S1 70
    // --student S2" the field would hold S2, the one that stood last, and the mark would go to the
    // wrong student.
    if (student_given && options.command != Command::History)
        return QStringLiteral("--student is for --history");
    return QString();
}

// Canvas's own reading of a column title: the id is the number in parentheses after a space.
const QRegularExpression TITLE_AND_ID(QStringLiteral("\\A(.*)\\s\\((\\d+)\\)\\z"),
                                      QRegularExpression::DotMatchesEverythingOption);

// Called for each option on the line that apply raised no error for. A name that is not an LMS
// option matches no branch and returns the empty text, which the caller reads as no error. Whether
// the options fit together is left to lms_error, since --lms-out may follow them.
QString apply_lms(CliOptions& options, const QString& name, const QString& value)
{
    if (name == QLatin1String("--lms-out")) {
        if (value.isEmpty())
            return QStringLiteral("--lms-out needs a folder");
        options.lms_out = value;
    } else if (name == QLatin1String("--moodle-worksheet")) {
        if (value.isEmpty())
            return QStringLiteral("--moodle-worksheet needs a file path");
        options.moodle_worksheet = value;
    } else if (name == QLatin1String("--moodle-feedback")) {
        options.moodle_feedback = true;
    } else if (name == QLatin1String("--canvas-gradebook")) {
        if (value.isEmpty())
            return QStringLiteral("--canvas-gradebook needs a file path");
        options.canvas_gradebook = value;
    } else if (name == QLatin1String("--canvas-assignment")) {
        // The title part is greedy and the pattern is tied to both ends, so the last number in
        // parentheses is the id: "Essay (2) (5678)" gives the title "Essay (2)" and the id 5678.
        // "Essay 1(5678)", without the space, does not match.
        const QRegularExpressionMatch match = TITLE_AND_ID.match(value);
        // " (5678)" does match the pattern, with an empty title, so the title has to be tested
        // separately.
        if (!match.hasMatch() || match.captured(1).trimmed().isEmpty())
            return QStringLiteral("--canvas-assignment needs the column's title and id, as in \"Essay 1 (5678)\", "
                                  "not '") +
                   value + QLatin1Char('\'');
        options.canvas_assignment_name = match.captured(1).trimmed();
        // The id stays text, so its length has no limit and leading zeros are kept.
        options.canvas_assignment_id = match.captured(2);
    } else if (name == QLatin1String("--blackboard-grades")) {
        if (value.isEmpty())
            return QStringLiteral("--blackboard-grades needs a file path");
        options.blackboard_grades = value;
    } else if (name == QLatin1String("--blackboard-column")) {
        // Static, so the pattern is built on first use and kept. The name runs to the last "|",
        // which has to be followed by the id alone: "Part A | B |3229258" gives "Part A | B" and
        // 3229258. Spaces around the id are allowed.
        static const QRegularExpression name_and_id(QStringLiteral("\\A(.*)\\|\\s*(\\d+)\\s*\\z"),
                                                    QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch match = name_and_id.match(value);
        // Unlike the Canvas title, an empty name passes: "|3229258" gives the id alone, which is
        // enough when a downloaded file has the column.
        if (!match.hasMatch())
            return QStringLiteral("--blackboard-column needs the column's name and id, as in \"Essay 1 |3229258\" "
                                  "(the id is the number after \"|\" in the column's header), not '") +
                   value + QLatin1Char('\'');
        options.blackboard_column_name = match.captured(1).trimmed();
        options.blackboard_column_id = match.captured(2);
    } else if (name == QLatin1String("--brightspace-grades")) {
        if (value.isEmpty())
            return QStringLiteral("--brightspace-grades needs a file path");
        options.brightspace_grades = value;
    } else if (name == QLatin1String("--brightspace-item")) {
        if (value.trimmed().isEmpty())
            return QStringLiteral("--brightspace-item needs the grade item's name");
        options.brightspace_item = value.trimmed();
    } else if (name == QLatin1String("--scale-to-column-maximum")) {
        // Belongs to no single LMS, so lms_error keeps it out of the groups it compares and only
        // ties it to --lms-out.
        options.scale_to_maximum = true;
    }
    return QString();
}

// The LMS options that only mean something with --lms-out, and the course and lecturer its receipts carry.
QString lms_error(const CliOptions& options)
{
    // One list per LMS holds the options given for it, so that the checks below can see which LMS
    // is meant and quote an option. The order inside a list is the order of the tests here, not
    // that of the command line.
    QStringList moodle;
    if (!options.moodle_worksheet.isEmpty())
        moodle.append(QStringLiteral("--moodle-worksheet"));
    if (options.moodle_feedback)
        moodle.append(QStringLiteral("--moodle-feedback"));
    QStringList canvas;
    if (!options.canvas_gradebook.isEmpty())
        canvas.append(QStringLiteral("--canvas-gradebook"));
    // The id tells whether --canvas-assignment was given, since its pattern admits no empty id.
    if (!options.canvas_assignment_id.isEmpty())
        canvas.append(QStringLiteral("--canvas-assignment"));
    QStringList blackboard;
    if (!options.blackboard_grades.isEmpty())
        blackboard.append(QStringLiteral("--blackboard-grades"));
    // The id is tested and not the name, because a column may be given by its id alone.
    if (!options.blackboard_column_id.isEmpty())
        blackboard.append(QStringLiteral("--blackboard-column"));
    QStringList brightspace;
    if (!options.brightspace_grades.isEmpty())
        brightspace.append(QStringLiteral("--brightspace-grades"));
    if (!options.brightspace_item.isEmpty())
        brightspace.append(QStringLiteral("--brightspace-item"));
    // Without --lms-out these options would have no effect, so the first one found is refused by
    // name. With none given the run simply makes no pack, and it has to return here, before the
    // tests for a course and a lecturer, which would otherwise be demanded of a plain marking run.
    if (options.lms_out.isEmpty()) {
        QStringList given = moodle + canvas + blackboard + brightspace;
        if (options.scale_to_maximum)
            given.append(QStringLiteral("--scale-to-column-maximum"));
        return given.isEmpty() ? QString() : given.first() + QStringLiteral(" needs --lms-out DIR");
    }
    // The first two LMSs whose options are given, when there are two.
    const std::pair<const char*, const QStringList*> groups[] = {
        {"Moodle", &moodle}, {"Canvas", &canvas}, {"Blackboard", &blackboard}, {"Brightspace", &brightspace}};
    const std::pair<const char*, const QStringList*>* first = nullptr;
    // The loop variable has to be a reference: first keeps the address of an element of groups,
    // and the address of a copy would be dead once its turn is over.
    for (const auto& group : groups) {
        if (group.second->isEmpty())
            continue;
        // A second group with options ends the search. --canvas-gradebook with --moodle-worksheet
        // says "--moodle-worksheet is for Moodle and --canvas-gradebook for Canvas: give the
        // options of one LMS", in the order of groups and not of the command line.
        if (first)
            return first->second->first() + QStringLiteral(" is for ") + QLatin1String(first->first) +
                   QStringLiteral(" and ") + group.second->first() + QStringLiteral(" for ") +
                   QLatin1String(group.first) + QStringLiteral(": give the options of one LMS");
        first = &group;
    }
    if (options.course.isEmpty())
        return QStringLiteral("--lms-out needs --course CODE");
    if (options.lecturer.isEmpty())
        return QStringLiteral("--lms-out needs --lecturer NAME");
    return QString();
}

// Applies one option with its value (empty for a flag). Returns an error, or an empty text.
QString apply(CliOptions& options, const QString& name, const QString& value)
{
    // In this chain a repeated option replaces its earlier value and a repeated flag changes
    // nothing; --given-text alone collects its values. Names that belong to apply_lms or
    // apply_review fall through to the empty text at the end.
    if (name == QLatin1String("--rubric")) {
        options.rubric = value;
    } else if (name == QLatin1String("--jobs")) {
        bool ok = false;
        const int jobs = value.toInt(&ok);
        // 0, -2 and 1.5 are refused. As with a mark, toInt takes "+4", so the sign is tested by
        // itself.
        if (!ok || jobs < 1 || value.startsWith(QLatin1Char('+')))
            return QStringLiteral("--jobs needs a whole number of at least 1, not '%1'").arg(value);
        options.jobs = jobs;
    } else if (name == QLatin1String("--json")) {
        options.json = true;
    } else if (name == QLatin1String("--explain")) {
        options.explain = true;
    } else if (name == QLatin1String("--summary")) {
        options.summary = true;
    } else if (name == QLatin1String("--similarity")) {
        options.similarity = true;
    } else if (name == QLatin1String("--similarity-threshold")) {
        bool ok = false;
        const double share = value.toDouble(&ok);
        // Written as a negated range so that a NaN, which fails both comparisons, is refused with
        // the rest; testing share < 0 || share > 1 would let it through. 0.3 passes, and 30, meant
        // as a percentage, does not.
        if (!ok || !(share >= 0 && share <= 1))
            return QStringLiteral("--similarity-threshold needs a share from 0 to 1 (0.3 for 30 %), not '") + value +
                   QLatin1Char('\'');
        options.similarity_threshold = share;
    } else if (name == QLatin1String("--given-text")) {
        if (value.isEmpty())
            return QStringLiteral("--given-text needs a file path");
        // Appended, so "--given-text a.docx --given-text b.txt" keeps both, in that order.
        options.given_texts.append(value);
    } else if (name == QLatin1String("--similarity-all-courses")) {
        options.similarity_all_courses = true;
    } else if (name == QLatin1String("--similarity-report")) {
        if (value.isEmpty())
            return QStringLiteral("--similarity-report needs a folder");
        options.similarity_report = value;
    } else if (name == QLatin1String("--save")) {
        options.save = true;
    } else if (name == QLatin1String("--course")) {
        // Trimmed before the test, so a code of spaces alone is refused, and the later checks can
        // read an empty course as not given.
        options.course = value.trimmed();
        if (options.course.isEmpty())
            return QStringLiteral("--course needs a course code");
    } else if (name == QLatin1String("--csv")) {
        // An empty path has to be refused here, as the later checks read an empty csv as no grade
        // sheet asked for; "--csv=" would otherwise be ignored without a word. The same holds for
        // the other paths and folders in this chain that are tested for being empty.
        if (value.isEmpty())
            return QStringLiteral("--csv needs a file path");
        options.csv = value;
    } else if (name == QLatin1String("--receipts")) {
        if (value.isEmpty())
            return QStringLiteral("--receipts needs a folder");
        options.receipts = value;
    } else if (name == QLatin1String("--lecturer")) {
        if (value.trimmed().isEmpty())
            return QStringLiteral("--lecturer needs a name");
        // Kept as typed, outer spaces included; the trimmed copy serves the test alone.
        options.lecturer = value;
    } else if (name == QLatin1String("--assessment")) {
        // An empty title is no error: it stands for the course's unnamed assessment, the same as
        // leaving the option out.
        options.assessment = value.trimmed();
    } else if (name == QLatin1String("--scheme")) {
        if (value.isEmpty())
            return QStringLiteral("--scheme needs a file path");
        options.scheme = value;
    } else if (name == QLatin1String("--print-scheme")) {
        options.print_scheme = true;
    } else if (name == QLatin1String("--help")) {
        options.help = true;
    } else if (name == QLatin1String("--version")) {
        options.version = true;
    }
    return QString();
}

}  // namespace

// Parsing goes in two stages: the loop reads the arguments and returns at the first bad option,
// and the checks after it look at the whole set. An error is left in parse.error, and the options
// then hold only what was read so far, so the error has to be tested before they are used.
// default_jobs stands until --jobs replaces it; it has to be at least 1 already, as only a --jobs
// value is checked here.
CliParse parse_options(const QStringList& arguments, int default_jobs)
{
    CliParse parse;
    CliOptions& options = parse.options;
    options.jobs = default_jobs;
    bool files_only = false;
    bool student_given = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // A lone "-" is an operand and not an option, and so is whatever follows "--": in "--json
        // -- -essay.docx" the last argument is a file although it starts with a dash. Operands
        // land in options.files even when a command later reads them as students.
        if (files_only || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            options.files.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            files_only = true;
            continue;
        }
        // The first "=" splits name and value, so "--rubric=a=b" gives --rubric the value "a=b".
        // Without one, the whole argument is the name.
        const int equals = argument.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? argument : argument.left(equals);
        const OptionInfo* info = find_option(name);
        if (!info) {
            parse.error = QStringLiteral("unknown option '%1'").arg(name);
            return parse;
        }
        QString value;
        QString second;
        if (info->value) {
            // "--course=" gives an empty value, which is left to that option's own branch to
            // judge. A value in the next argument is taken whatever it looks like, so "--rubric
            // -draft" makes "-draft" the rubric and does not look it up as an option.
            if (equals >= 0) {
                value = argument.mid(equals + 1);
            } else if (i + 1 < arguments.size()) {
                // Moving i on keeps the loop from reading the value again as a file.
                value = arguments.at(++i);
            } else {
                parse.error = QStringLiteral("%1 needs a value (%1 %2)").arg(name, QLatin1String(info->value));
                return parse;
            }
        } else if (equals >= 0) {
            // A flag with "=" is refused, since "--json=no" would otherwise turn JSON on.
            parse.error = QStringLiteral("%1 takes no value").arg(name);
            return parse;
        }
        // The second value is a separate argument even when the first came after "=": both
        // "--adjust S1 70" and "--adjust=S1 70" give S1 and 70. Here too the argument is taken
        // whatever it starts with, which lets "--comment S1 -" through.
        if (info->second) {
            if (i + 1 >= arguments.size()) {
                parse.error = name + QStringLiteral(" needs two values (") + name + QLatin1Char(' ') +
                              QLatin1String(info->value) + QLatin1Char(' ') + QLatin1String(info->second) +
                              QLatin1Char(')');
                return parse;
            }
            second = arguments.at(++i);
        }
        // Remembered apart from options.student, which three other options fill as well;
        // command_error needs to know that --student itself was typed.
        student_given = student_given || name == QLatin1String("--student");
        // The three functions ignore names that are not their own and return an empty text for
        // them. The ok tests in between are needed: without them the empty text of the next call
        // would wipe out an error just found.
        parse.error = apply(options, name, value);
        if (parse.ok())
            parse.error = apply_lms(options, name, value);
        if (parse.ok())
            parse.error = apply_review(options, name, value, second);
        if (!parse.ok())
            return parse;
    }
    // These print something and exit, so they have to work without files or a course. Errors in
    // single options still come first, since the loop has returned by then. --print-scheme beside
    // a command goes on to command_error, which refuses it.
    if (options.help || options.version || (options.print_scheme && options.command == CliOptions::Command::Mark))
        return parse;
    parse.error = command_error(options, student_given);
    // Commands on stored results are fully checked by now. Going on would refuse most of them for
    // having no files.
    if (!parse.ok() || options.command != CliOptions::Command::Mark)
        return parse;
    // --similarity with a course and no files checks what is stored; of marking it takes the results'
    // database alone, and --save keeps the given texts.
    options.similarity_stored = options.similarity && options.files.isEmpty() && !options.course.isEmpty();
    // Holds for "--similarity --course C1" with no files. Without the course the run goes on to
    // the checks below and ends with "no files given".
    if (options.similarity_stored) {
        QStringList marking;
        // Only the first entry names the pair type; the bare braces after it take the type deduced
        // from that one, so one entry has to spell it out. --save, --json and the options that
        // tune the similarity check are not listed and so stay allowed. As in command_error, the
        // first entry that was given is the one named in the message.
        for (const auto& [set, option] : {std::pair<bool, const char*>{!options.csv.isEmpty(), "--csv"},
                                          {!options.receipts.isEmpty(), "--receipts"},
                                          {!options.lms_out.isEmpty(), "--lms-out"},
                                          {options.summary, "--summary"},
                                          {options.explain, "--explain"},
                                          {!options.scheme.isEmpty(), "--scheme"},
                                          {!options.rubric.isEmpty(), "--rubric"},
                                          {!options.lecturer.isEmpty(), "--lecturer"}}) {
            if (set)
                marking.append(QLatin1String(option));
        }
        if (!marking.isEmpty())
            parse.error = QStringLiteral("--similarity without files checks the stored results: ") + marking.first() +
                          QStringLiteral(" is for marking files");
        return parse;
    }
    // True when an option that only tunes the check was given. The message below repeats the same
    // tests in the same order to find which one to name, ending with --similarity-report as the
    // one left over, so a new option has to go into both places.
    const bool similarity_option = options.similarity_threshold >= 0 || !options.given_texts.isEmpty() ||
                                   options.similarity_all_courses || !options.similarity_report.isEmpty();
    // One chain, so the first problem in this order is reported and the rest are not looked at.
    // Having no files outranks the others: "--save" alone says "no files given" and not that it
    // needs a course. With files, --save and --receipts but no course, the message is the one for
    // --save.
    if (options.files.isEmpty())
        parse.error = QStringLiteral("no files given");
    else if (options.explain && options.json)
        parse.error = QStringLiteral("--explain is for the table; with --json each object carries its \"evidence\"");
    else if (!options.similarity && similarity_option)
        parse.error = (options.similarity_threshold >= 0 ? QStringLiteral("--similarity-threshold")
                       : !options.given_texts.isEmpty()  ? QStringLiteral("--given-text")
                       : options.similarity_all_courses  ? QStringLiteral("--similarity-all-courses")
                                                         : QStringLiteral("--similarity-report")) +
                      QStringLiteral(" is for --similarity");
    else if (options.similarity_all_courses && options.course.isEmpty())
        parse.error = QStringLiteral("--similarity-all-courses needs --course CODE: the class's own results are "
                                     "left out by it");
    else if (options.save && options.course.isEmpty())
        parse.error = QStringLiteral("--save needs --course CODE");
    else if (!options.assessment.isEmpty() && options.course.isEmpty())
        parse.error = QStringLiteral("--assessment needs --course CODE");
    else if (!options.receipts.isEmpty() && options.course.isEmpty())
        parse.error = QStringLiteral("--receipts needs --course CODE");
    else if (!options.receipts.isEmpty() && options.lecturer.isEmpty())
        parse.error = QStringLiteral("--receipts needs --lecturer NAME");
    // Run only if the chain found nothing, as its result replaces parse.error and an empty one
    // would erase the message.
    if (parse.ok())
        parse.error = lms_error(options);
    return parse;
}

// Gives the option that stands for a command: command_of compares names against it, and the
// messages quote it. The spelling has to match the row in the option tables, or the lookup accepts
// a name that no command answers to. The switch has no default, which lets the compiler warn when
// a new command lacks a case. Mark has no option of its own and leaves the switch for the empty
// text.
QString command_option(CliOptions::Command command)
{
    switch (command) {
    case CliOptions::Command::Mark:
        break;
    case CliOptions::Command::Adjust:
        return QStringLiteral("--adjust");
    case CliOptions::Command::Comment:
        return QStringLiteral("--comment");
    case CliOptions::Command::Review:
        return QStringLiteral("--review");
    case CliOptions::Command::Release:
        return QStringLiteral("--release");
    case CliOptions::Command::Withdraw:
        return QStringLiteral("--withdraw-release");
    case CliOptions::Command::History:
        return QStringLiteral("--history");
    case CliOptions::Command::Workflow:
        return QStringLiteral("--workflow");
    case CliOptions::Command::RemoveGivenText:
        return QStringLiteral("--remove-given-text");
    }
    return QString();
}

// Joins fixed prose with rows taken from the option tables. A new row shows up by itself, but a
// rule described in the prose has to be changed here by hand when the parser changes. The parts on
// similarity, LMS downloads and review each end with the heading of their table, so the table has
// to be appended straight after the prose.
QString usage_text()
{
    QString text = QStringLiteral("Usage: brinmoor-grade [--rubric TEXT] [--jobs N] [--json] FILE...\n"
                                  "       [--explain] [--summary] [--scheme FILE]\n"
                                  "       [--similarity [--similarity-threshold SHARE] [--given-text FILE]...\n"
                                  "         [--similarity-all-courses] [--similarity-report DIR]]\n"
                                  "       [--save --course CODE [--assessment TITLE]] [--csv PATH]\n"
                                  "       [--receipts DIR --course CODE --lecturer NAME]\n"
                                  "       [--lms-out DIR --course CODE --lecturer NAME [LMS options]]\n"
                                  "       brinmoor-grade [--scheme FILE] [--rubric TEXT] --print-scheme\n"
                                  "       brinmoor-grade --course CODE [--assessment TITLE] REVIEW (below)\n"
                                  "       brinmoor-grade --similarity --course CODE [--assessment TITLE] [...]\n"
                                  "Marks each DOCX or PDF submission by a marking scheme (by default the Brinmoor\n"
                                  "University rules) and prints the results in the order the files were given.\n"
                                  "A FILE may also be a folder, whose DOCX and PDF files are marked (sub-folders\n"
                                  "too, each folder's files in the file manager's order before its sub-folders;\n"
                                  "hidden files and Word's \"~$\" files left out), or a submissions zip (below).\n"
                                  "It can also store the results in the results database the window uses, and\n"
                                  "write the grade sheet and the receipts; class positions are worked out over\n"
                                  "the files given.\n\nOptions:\n");
    // The option is padded to 18 characters, the length of "--assessment TITLE", the longest here.
    // With two spaces on either side the help texts line up after 22 characters. leftJustified
    // does not cut a longer option; it would only push its own help text to the right.
    for (const OptionInfo& info : OPTIONS)
        text += QStringLiteral("  ") + option_usage(info).leftJustified(18) + QStringLiteral("  ") +
                QLatin1String(info.help) + QLatin1Char('\n');
    // parse_options keeps the promise made here for --print-scheme by returning before it asks for
    // files. The unnamed assessment is the empty title that apply accepts.
    text += QStringLiteral("\nAssessments and marking schemes: results are filed under a course and one of its\n"
                           "assessments (--assessment TITLE; without it, the course's unnamed assessment).\n"
                           "Marking a student again for the same assessment replaces that result; other\n"
                           "assessments keep theirs. The rules are the assessment's marking scheme: by\n"
                           "default \"Brinmoor standard\" (Times New Roman, 12pt, 1.5 lines, at least 500\n"
                           "words, the rubric's keywords, lists and cap rules), or the one in --scheme FILE,\n"
                           "a JSON document as the window's \"Edit Scheme...\" saves it. --print-scheme\n"
                           "prints the scheme the files would be marked by (the default, or --scheme's\n"
                           "after it has been checked, with --rubric's keywords) and exits. With --save and\n"
                           "no --scheme, an assessment saved before is marked by its own scheme; with\n"
                           "--scheme, the assessment takes that scheme from then on. A scheme that cannot\n"
                           "be used is refused with the key and the problem (status 2).\n");
    // The ten bands hold ten marks each but for the last, which also takes 100: a mark of 68
    // counts in the seventh, 60-69, and both 90 and 100 in the tenth.
    text += QStringLiteral("\nEvidence: under the default scheme the marks count only the typeface, size and\n"
                           "line spacing the text sets itself (a scheme with \"judge\": \"seen\" counts what a\n"
                           "reader sees). The evidence says what a reader sees and where it comes\n"
                           "from (the text, a paragraph or character style, the document defaults, the\n"
                           "theme), with the first paragraphs concerned, the keywords found and missing,\n"
                           "and a PDF's pages and words per page. It never changes a mark. --explain\n"
                           "prints it under each row of the table. With --json, each object gains a last\n"
                           "member \"evidence\" (\"kind\": \"docx\", \"pdf\", \"failure\" or \"unsupported\",\n"
                           "and what was found). --summary prints the class audit after the results:\n"
                           "where the grades fall, the criteria that cost marks and their commonest\n"
                           "causes, the files not marked, students with more than one file. With --json\n"
                           "it is one last object {\"summary\": {...}} with \"marked\", \"bands\" (ten\n"
                           "counts: 0-9 ... 90-100), \"mean\" and \"median\" (two decimals), \"highest\",\n"
                           "\"lowest\", \"criteria\" (each with \"category\", \"assessed\", \"lost\",\n"
                           "\"least_points\", \"most_points\", \"causes\": [{\"cause\", \"count\"}]),\n"
                           "\"unmarked\" ([{\"student\", \"file\", \"reason\"}]) and \"repeated\"\n"
                           "([{\"student\", \"files\"}]).\n");
    // The sample line shows percentages, while the option takes a share: 46 % is 0.46. One side
    // reaching the threshold is enough, so with 0.5 the pair shown at 46 % and 51 % is still
    // listed.
    text += QStringLiteral("\nSimilarity: --similarity compares the texts of the files that count (one per student,\n"
                           "marked) after the results, offline. Each text is normalised (case, punctuation,\n"
                           "white space, Unicode compatibility forms) and kept as fingerprints of its\n"
                           "four-word sequences (winnowed, one in every five at least); the text of the\n"
                           "--given-text files (a DOCX, a PDF or plain UTF-8 text) and whatever more than a\n"
                           "fifth of the class shares are left out. A pair is listed, strongest first, when\n"
                           "one side shares at least --similarity-threshold of its fingerprints with the\n"
                           "other, with both shares and the passages of matching words:\n"
                           "  S2017 and S2031 share 46 % / 51 % of their text, in 9 passages\n"
                           "With --json it is one last object {\"similarity\": [{\"a\", \"b\", \"share_a\",\n"
                           "\"share_b\", \"passages\"}]}; a pair with earlier work also has \"earlier\":\n"
                           "{\"course\", \"assessment\"}. Under each pair in the table, the start of each\n"
                           "passage (at most three). It says what is shared, not who copied; the lecturer\n"
                           "decides. It never changes a mark.\n"
                           "Earlier work: with --course, and a results database (--save, or one already\n"
                           "there), each file is also compared with the fingerprints stored with the\n"
                           "results of the course's other assessments (earlier years' essays;\n"
                           "--similarity-all-courses: of every course). The database keeps no text: the\n"
                           "passages of such a pair come from reading the earlier file again where it was\n"
                           "marked from; when it is gone or changed, the pair is listed with its shares and\n"
                           "no passages, and the output says so. --save keeps each file's fingerprints\n"
                           "with its result (a few KB), and the --given-text files for the assessment.\n"
                           "Without files, --similarity --course CODE [--assessment TITLE] checks the\n"
                           "stored results of the assessment (each file read again for its passages, its\n"
                           "stored fingerprints when it is gone) with the assessment's given texts.\n"
                           "--similarity-report DIR writes \"{A} and {B}.pdf\" for each pair listed: both\n"
                           "students and shares, the passages side by side, what the two files say of\n"
                           "themselves (document identifier, editing sessions, author, images); a file\n"
                           "there that this program did not write is never replaced.\n\nSimilarity options:\n");
    // These options are too long for the 18-character column, as "--similarity-threshold SHARE"
    // alone has 28, so listed_options puts each help text on a line of its own.
    text += listed_options(SIMILARITY_OPTIONS);
    // The scaling rule in numbers: a mark of 68 in a column with a maximum of 30 becomes 68 x 30 /
    // 100 = 20.4. The prose covers four LMSs, but one run takes the options of one; lms_error
    // refuses a mixture. The folder, course and lecturer that --lms-out needs are checked there
    // and in apply_lms.
    text += QStringLiteral("\nLMS downloads: a .zip among the files is read as the submissions download of\n"
                           "Moodle (\"Download all submissions\"), Canvas (\"Download Submissions\"), Blackboard\n"
                           "Learn (\"Assignment File Download\": a .txt per attempt) or Brightspace (a folder per\n"
                           "submission and index.html), told by its contents; each DOCX or PDF file in it is\n"
                           "marked under the LMS's own key (Moodle's participant id, Canvas's user id,\n"
                           "Blackboard's username from the attempt's .txt, Brightspace's display name),\n"
                           "shown with the student's name, and any other zip's files under their own names.\n"
                           "Of several Blackboard attempts or Brightspace submissions of one student the\n"
                           "latest is marked and the others are listed as skipped. --lms-out writes what the\n"
                           "LMS imports back:\n"
                           "  Moodle: moodle-grades.csv for \"Upload grading worksheet\" (the worksheet from\n"
                           "    --moodle-worksheet filled in, or a minimal one: then tick the importer's\n"
                           "    override box) and feedback-files.zip for \"Upload multiple feedback files in\n"
                           "    a zip\".\n"
                           "  Canvas: canvas-grades.csv for the gradebook's \"Import\" (the export from\n"
                           "    --canvas-gradebook with the --canvas-assignment column filled in, or a minimal\n"
                           "    file with that column) and reupload.zip for \"Re-Upload Submissions\".\n"
                           "  Blackboard: blackboard-grades.csv (or .xls) for the Grade Center's Work Offline\n"
                           "    upload: the download from --blackboard-grades (comma CSV, or the tab .xls kept\n"
                           "    in UTF-16) with the column of --blackboard-column's id filled by username, or\n"
                           "    a minimal file with that column's name and id. Feedback goes in only with a\n"
                           "    single-column download with its comments (\"Feedback to Learner\").\n"
                           "  Brightspace: brightspace-grades.csv for Grades > Enter Grades > Import: the\n"
                           "    export from --brightspace-grades (required: its names are matched to the\n"
                           "    download's, and unmatched or ambiguous names are listed and left out) with\n"
                           "    --brightspace-item's \"Points Grade\" column filled, or a minimal file when the\n"
                           "    export has no such column. Importing into a grade item linked to an\n"
                           "    assignment publishes the grades to the students at once.\n"
                           "  Blackboard and Brightspace take no feedback files in bulk: their receipts come\n"
                           "    as blackboard-receipts.zip ({username}_receipt.pdf) and\n"
                           "    brightspace-receipts.zip ({OrgDefinedId}_receipt.pdf), to attach by hand.\n"
                           "The receipts in the pack are those of --receipts, or written for the pack alone.\n"
                           "A file that could not be marked sends no grade: its student's cells are left as\n"
                           "downloaded (a minimal file has no row for them), the pack's not-marked.txt says\n"
                           "who, which file and why, to forward with a request to resubmit, and when no\n"
                           "file could be marked no pack is written. The marks are out of 100: a worksheet\n"
                           "whose \"Maximum Grade\", a gradebook whose \"Points Possible\", a Blackboard column\n"
                           "whose \"Total Pts\" or a Brightspace item whose \"MaxPoints\" is another number is\n"
                           "refused unless --scale-to-column-maximum, which writes each mark as\n"
                           "mark x maximum / 100, exactly, with the file's decimal mark: Moodle with at\n"
                           "least the worksheet's decimals and more where the value needs them,\n"
                           "rounded half up only past Moodle's fifth; the others with the decimals the\n"
                           "value needs, never rounded. The downloaded file must be a regular file of\n"
                           "at most 64 MiB.\n"
                           "Notes and the files written go to standard error. With --json, a file from a zip\n"
                           "is \"{zip}/{entry}\", and its object gains \"name\" and \"origin\" (the LMS, its ids,\n"
                           "the original file name, late or not).\n\nLMS options:\n");
    text += listed_options(LMS_OPTIONS);
    // Several rules in this part are enforced during parsing and have to change together with it:
    // the range of the mark in apply_review, and one command at a time, the needed reason and the
    // needed course there and in command_error. Those that depend on a result's state, such as
    // refusing to change a released one, cannot be checked from the options alone.
    text += QStringLiteral("\nReview and release: the program's marks are its proposal; the lecturer stands behind\n"
                           "every mark that goes to a student. These work on the results stored with --save, of\n"
                           "--course CODE and its --assessment (default: the unnamed one), one at a time:\n"
                           "  --adjust STUDENT MARK --reason TEXT   the final mark (0 to 100) and why; the\n"
                           "      machine's mark, breakdown and evidence stay beside it, and tables show\n"
                           "      \"68 (marked 60)\". Its own mark takes the adjustment away.\n"
                           "  --comment STUDENT TEXT   the comment to the student, plain text (\"\" takes it away;\n"
                           "      \"-\" reads it from standard input). It goes under the receipt's table and\n"
                           "      first into the return pack's feedback comment.\n"
                           "  --review STUDENT...   looked at and accepted as marked.\n"
                           "  --release [STUDENT...]   releases the students given, or every reviewed result,\n"
                           "      and turns the assessment's marking workflow on (--workflow on|off sets it).\n"
                           "  --withdraw-release STUDENT --reason TEXT   a released result changes only after\n"
                           "      this.\n"
                           "  --history [--student STUDENT]   prints every change of a mark, comment or state\n"
                           "      (when, before and after, why, the user), oldest first; with --json one object\n"
                           "      a line.\n"
                           "Each result is Marked (by the program), Reviewed (adjusted, commented or looked at)\n"
                           "or Released. An adjustment or a comment makes a Marked result Reviewed, and is\n"
                           "refused for a released one. With the workflow on, the receipts, the grade sheet and\n"
                           "the return pack of a --save run take the released results only; with\n"
                           "--include-unreleased the others too, and their receipts say \"Provisional\". --summary\n"
                           "then counts the results by state. Exports always give the final mark and the\n"
                           "comment. A student with no result, or an invalid mark, is refused (status 2).\n"
                           "Marking a student again with --save: the same file (by its SHA-256 and size) by the\n"
                           "same scheme keeps everything (\"unchanged\"); a changed file gets the new mark and\n"
                           "keeps its comment, and an adjusted or released result goes back to Marked with the\n"
                           "new machine mark, the adjustment kept in the history: the run lists those students.\n"
                           "\nReview options:\n");
    text += listed_options(REVIEW_OPTIONS);
    // The closing sentence ranks the statuses, as one run can meet several: a damaged file alone
    // gives 3, but with a receipt that could not be written as well the status is 1. 2 is not in
    // that ranking, since a usage error or a refused review is no outcome of marking.
    text += QStringLiteral("\nExit status: 0 when every file was marked; 1 when a zip or folder holds nothing\n"
                           "to mark or cannot be read, or a result, the grade sheet, a receipt or the return\n"
                           "pack cannot be written or stored; 2 for a usage error (a FILE that is no file,\n"
                           "folder or zip among them) or a review refused (a student with no result, an\n"
                           "invalid mark, a released result changed); 3 when a file could not be marked\n"
                           "(damaged, unsupported, unreadable: it is listed as \"Could not be marked\" and has\n"
                           "no mark in the grade sheet, its receipt or the return pack); 4 when a file could\n"
                           "not be read because the program is not installed completely (a part of it, such\n"
                           "as its PDF reader, is missing or broken), and nothing is stored for such a file.\n"
                           "The first of 1, 4 and 3 that applies is the status.\n");
    return text;
}
