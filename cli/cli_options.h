#pragma once

#include <QString>
#include <QStringList>

// The exit statuses, as --help states them.
enum ExitStatus {
    EXIT_MARKED = 0,
    EXIT_FAILED = 1,  // an input could not be read, or an output not written or stored
    EXIT_USAGE = 2,
    EXIT_NOT_MARKED = 3,     // a file could not be marked (damaged, unsupported, unreadable)
    EXIT_NOT_INSTALLED = 4,  // a file could not be read for a reason of the installation, not of the file
};

// What the command line asks for. New options get a field here and a line in parse_options.
struct CliOptions {
    QString rubric;
    int jobs = 0;  // threads; 0 until parsed (usable_cpu_count() of batch/batch_marker.h by default)
    bool json = false;
    bool explain = false;  // each file's evidence after its table row
    bool summary = false;  // the class audit of the batch after the results
    // The similarity check of the batch's files after the results; it never changes a mark.
    bool similarity = false;
    double similarity_threshold = -1;  // 0 to 1; below 0 until given: the check's default
    QStringList given_texts;           // --given-text files, in order; with --save stored for the assessment
    // Earlier work: with --course, each file is also compared with the stored fingerprints of the
    // course's other assessments; with this, of every course's.
    bool similarity_all_courses = false;
    QString similarity_report;  // --similarity-report DIR: a PDF per pair, or empty
    // --similarity with --course and no files: the check of the assessment's stored results.
    bool similarity_stored = false;
    bool save = false;          // store every result in the results database under `course`
    QString course;             // trimmed
    QString csv;                // the grade sheet's path, or empty
    QString receipts;           // the receipts' folder, or empty
    QString lecturer;           // printed on receipts as given
    QString assessment;         // the assessment's title, trimmed; empty: the course's unnamed assessment
    QString scheme;             // the marking scheme's JSON file, or empty
    bool print_scheme = false;  // print the scheme the files would be marked by, and exit
    QStringList files;          // as given, in order
    // The return pack for the LMS a submissions zip came from.
    QString lms_out;           // its folder, or empty
    QString moodle_worksheet;  // the downloaded grading worksheet to fill, or empty
    bool moodle_feedback = false;
    QString canvas_gradebook;        // the gradebook export to fill, or empty
    QString canvas_assignment_name;  // from --canvas-assignment "Title (id)"
    QString canvas_assignment_id;
    QString blackboard_grades;       // the Grade Center download to fill, or empty
    QString blackboard_column_name;  // from --blackboard-column "NAME |ID"
    QString blackboard_column_id;
    QString brightspace_grades;     // the grades export the students are matched against
    QString brightspace_item;       // the grade item, as in "{item} Points Grade"
    bool scale_to_maximum = false;  // marks written out of the column's maximum, not refused
    // With --save, the exports take results not released all the same (the workflow on).
    bool include_unreleased = false;

    // What the run does: mark files (the default), or change or list the stored results of the
    // course's assessment.
    enum class Command {
        Mark,
        Adjust,           // --adjust STUDENT MARK --reason TEXT
        Comment,          // --comment STUDENT TEXT
        Review,           // --review STUDENT...
        Release,          // --release [STUDENT...]
        Withdraw,         // --withdraw-release STUDENT --reason TEXT
        History,          // --history [--student STUDENT]
        Workflow,         // --workflow on|off
        RemoveGivenText,  // --remove-given-text NAME
    };
    Command command = Command::Mark;
    QString student;          // --adjust, --comment, --withdraw-release; --student of --history
    int final_mark = -1;      // --adjust's MARK, 0 to 100
    QString reason;           // --reason
    QString comment;          // --comment's TEXT; "-": standard input
    bool workflow = false;    // --workflow on
    QStringList students;     // --review's and --release's; empty for --release: every reviewed result
    QString given_text_name;  // --remove-given-text's NAME, as it was kept ("question.docx")

    bool help = false;
    bool version = false;
};

struct CliParse {
    CliOptions options;
    QString error;  // one line, empty when the command line is valid

    bool ok() const { return error.isEmpty(); }
};

// Parses the arguments after the program name. `--opt VALUE` and `--opt=VALUE` both work, and
// everything after `--` is a file.
CliParse parse_options(const QStringList& arguments, int default_jobs);

// The text --help prints.
QString usage_text();

// The option that gives a command ("--adjust"); empty for Mark.
QString command_option(CliOptions::Command command);
