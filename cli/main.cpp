// brinmoor-grade: marks submission files from the command line with the same engine as the window.
// This is the engine's side, a module of its own: the program itself (launcher.cpp) answers --help
// and --version without it, and loads it for every other command.
#include "batch/batch_marker.h"
#include "batch/extraction_folders.h"
#include "batch/intake.h"
#include "batch/result_store.h"
#include "batch/return_pack.h"
#include "cli/cli_options.h"
#include "cli/pack_request.h"
#include "cli/result_format.h"
#include "cli/review_command.h"
#include "cli/scheme_option.h"
#include "cli/similarity_report.h"
#include "io/file_name_codec.h"
#include "logging/log.h"
#include "reports/class_audit.h"
#include "reports/class_exports.h"
#include "reports/program_files.h"
#include "storage/database_manager.h"
#include "submission/several_files.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Standard output, written as UTF-8; remembers the first failure so it can be reported.
class Output
{
public:
    void line(const QString& text)
    {
        const QByteArray bytes = text.toUtf8() + '\n';
        if (ok_ && std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()))
            fail();
    }
    // Flushes; false when anything written was lost.
    bool finish()
    {
        if (ok_ && (std::fflush(stdout) != 0 || std::ferror(stdout)))
            fail();
        return ok_;
    }
    QString error() const { return error_; }

private:
    void fail()
    {
        ok_ = false;
        error_ = QString::fromLocal8Bit(std::strerror(errno));
    }
    bool ok_ = true;
    QString error_;
};

// "Marked 12 of 200" on standard error, redrawn in place; only when that is a terminal.
class Progress
{
public:
    explicit Progress(int total)
        : total_(total)
        , shown_(isatty(STDERR_FILENO) == 1)
    {
    }
    void clear() const
    {
        if (shown_)
            std::fputs("\r\033[K", stderr);
    }
    void show(int done) const
    {
        if (shown_ && done < total_)
            std::fprintf(stderr, "\rMarked %d of %d", done, total_);
    }

private:
    int total_;
    bool shown_;
};

int fail_usage(const QString& message)
{
    std::fprintf(stderr, "brinmoor-grade: %s (see --help)\n", message.toLocal8Bit().constData());
    return EXIT_USAGE;
}

void report(const QString& message)
{
    std::fprintf(stderr, "brinmoor-grade: %s\n", message.toLocal8Bit().constData());
}

// The arguments as the system hands them over, decoded as Qt would.
QStringList decoded_arguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// An entry's name on one line of standard error, whatever bytes the zip gave it.
QString one_line(const QString& name)
{
    QString out = name;
    for (QChar& c : out) {
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    }
    return out;
}

// The files to mark, from files, folders and submissions zips; what their expansion says goes to
// standard error. Returns an exit status when nothing may be marked: 2 for a path that is nothing
// to mark (a usage error), 1 for a zip that cannot be read or a folder or zip without a document
// (the input failed, not the command line). Students refused because two students' files come
// under one key set `refused`: the rest is marked, and the run then fails.
int prepare_inputs(const CliOptions& options, SubmissionIntake& intake, QVector<SubmissionInput>& inputs,
                   QVector<ZipKind>& zip_kinds, bool& refused)
{
    for (const QString& argument : options.files) {
        const IntakeResult taken = intake.expand_inputs(argument);
        if (taken.problem == IntakeResult::Problem::NotFound)
            return fail_usage(taken.error);
        for (const SkippedEntry& skipped : taken.skipped) {
            // Folder-mode downloads hold a folder entry per participant: nothing worth a line.
            if (!skipped.entry_name.endsWith(QLatin1Char('/')))
                report(QStringLiteral("skipped ") + one_line(skipped.entry_name) + QStringLiteral(": ") +
                       skipped.reason);
        }
        for (const QString& note : taken.notes)
            report(one_line(note));
        if (taken.problem == IntakeResult::Problem::AlreadyAdded) {
            report(taken.error);  // its files are among the inputs once
            continue;
        }
        if (taken.problem != IntakeResult::Problem::None) {
            report(taken.error);
            return EXIT_FAILED;
        }
        for (const SubmissionInput& withdrawn : taken.withdrawn) {
            inputs.erase(std::remove_if(inputs.begin(), inputs.end(),
                                        [&](const SubmissionInput& input) { return input.path == withdrawn.path; }),
                         inputs.end());
        }
        for (const KeyConflict& conflict : taken.conflicts)
            report(one_line(conflict.message));
        refused = refused || !taken.conflicts.isEmpty();
        if (taken.zip) {
            zip_kinds.append({taken.zip_kind, taken.zip_description});
            for (const SeveralFiles& several : students_with_several_files(taken.inputs))
                report(taken.inputs.at(several.files.first()).display + QStringLiteral(" has more than one file in ") +
                       argument + QStringLiteral("; each is marked, and the one handed in last counts: ") +
                       one_line(taken.inputs.at(several.counts).file_name));
        }
        inputs += taken.inputs;
    }
    return 0;
}

// --lms-out: the return pack, after the other outputs; its notes and files go to standard error.
bool write_pack(const CliOptions& options, LmsKind kind, const MarkedBatch& batch, const ExportWorkflow& workflow)
{
    ReturnPackRequest request = pack_request(options, kind);
    request.workflow = workflow;
    const ReturnPackReport pack = write_return_pack(request, batch);
    if (!pack.error.isEmpty()) {
        report(QStringLiteral("the return pack was not written: ") + pack.error);
        return false;
    }
    for (const QString& note : pack.notes)
        report(note);
    for (const QString& student : pack.not_marked)
        report(QStringLiteral("not marked, no grade sent: ") + one_line(student));
    for (const QString& file : pack.files)
        report(QStringLiteral("wrote ") + file);
    return true;
}

// The scheme the files are marked by: --scheme's, else the stored assessment's when results are
// stored, else the default; --rubric's words as its keywords. With --save the assessment takes it
// from now on, and `workflow` says whether it uses the marking workflow. 0, or the exit status to
// end with.
int choose_scheme(const CliOptions& options, MarkingScheme& scheme, bool& workflow)
{
    std::optional<Assessment> stored;
    if (options.save) {
        try {
            stored = DatabaseManager::get_assessment(options.course, options.assessment);
        } catch (const DatabaseError& error) {
            report(QStringLiteral("cannot store results: ") + error.text);
            return EXIT_FAILED;
        }
    }
    workflow = stored && stored->workflow;
    const SchemeChoice choice = chosen_scheme(options, stored ? stored->scheme : default_scheme());
    if (!choice.error.isEmpty())
        return fail_usage(choice.error);
    scheme = choice.scheme;
    if (!options.save || (stored && scheme_sha256(stored->scheme) == scheme_sha256(scheme)))
        return 0;
    try {
        DatabaseManager::save_assessment({options.course, options.assessment, scheme});
    } catch (const DatabaseError& error) {
        report(QStringLiteral("cannot store results: ") + error.text);
        return EXIT_FAILED;
    }
    if (stored && stored->scheme.name != scheme.name)
        report(QStringLiteral("the assessment is now marked by the scheme '") + scheme.name +
               QStringLiteral("' instead of '") + stored->scheme.name +
               QStringLiteral("'; its results marked before keep theirs until their files are marked again"));
    return 0;
}

// The given texts of --given-text, read before anything is opened or stored. 0, or the exit status.
int read_given_texts(const CliOptions& options, QStringList& texts)
{
    for (const QString& path : options.given_texts) {
        QString error;
        texts.append(read_given_text(path, error));
        if (!error.isEmpty())
            return fail_usage(QStringLiteral("--given-text: ") + error);
    }
    return 0;
}

// With --save, the --given-text files are kept for the assessment, by their file names. False
// when the database refused.
bool keep_given_texts(const CliOptions& options, const QStringList& texts)
{
    try {
        for (int i = 0; i < texts.size(); ++i)
            DatabaseManager::add_given_text(options.course, options.assessment,
                                            QFileInfo(options.given_texts.at(i)).fileName(), texts.at(i));
    } catch (const DatabaseError& error) {
        report(QStringLiteral("the given texts were not stored: ") + error.text);
        return false;
    }
    return true;
}

// Which stored work a class is compared with: with --course, the course's other assessments
// (every course's with --similarity-all-courses) when there is a results database.
EarlierWork earlier_work(const CliOptions& options, bool database)
{
    if (options.course.isEmpty() || !database)
        return EarlierWork::None;
    return options.similarity_all_courses ? EarlierWork::AllCourses : EarlierWork::SameCourse;
}

// The pairs as the table or --json shows them, then the reports of --similarity-report. False when
// a report was not written.
bool show_similarity(const CliOptions& options, const ClassSimilarity& check, Output& out, bool blank_line_first)
{
    if (options.json) {
        out.line(similarity_json(check));
    } else {
        if (blank_line_first)
            out.line(QString());
        for (const QString& line : similarity_lines(check))
            out.line(line);
    }
    if (options.similarity_report.isEmpty())
        return true;
    return write_pair_reports(
        check, options.similarity_report, [](const QString& line) { report(line); },
        [](const QString& line) { report(line); });
}

SimilarityOptions similarity_options_of(const CliOptions& options)
{
    SimilarityOptions similarity;
    if (options.similarity_threshold >= 0)
        similarity.threshold = options.similarity_threshold;
    similarity.threads = options.jobs;
    return similarity;
}

// --similarity --course CODE with no files: the check of the assessment's stored results.
int check_stored(const CliOptions& options, Output& out)
{
    QStringList given;
    if (const int status = read_given_texts(options, given))
        return status;
    if (options.save && !keep_given_texts(options, given))
        return EXIT_FAILED;
    ClassSimilarity check;
    try {
        if (!DatabaseManager::get_assessment(options.course, options.assessment)) {
            report(QStringLiteral("no results are stored for ") + options.course +
                   (options.assessment.isEmpty() ? QString()
                                                 : QStringLiteral(" “") + options.assessment + QStringLiteral("”")));
            return EXIT_FAILED;
        }
        check = check_stored_assessment(options.course, options.assessment, earlier_work(options, true),
                                        similarity_options_of(options), given);
    } catch (const DatabaseError& error) {
        report(QStringLiteral("the similarity check could not read the results: ") + error.text);
        return EXIT_FAILED;
    }
    return show_similarity(options, check, out, false) ? EXIT_MARKED : EXIT_FAILED;
}

// All of standard input, as UTF-8: the text of `--comment STUDENT -`.
QString standard_input()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(in.readAll());
}

// "3 files unchanged ...: S1, S2, S3" and who was left out of the exports, on standard error.
void report_review(const QStringList& unchanged, const QStringList& reset, const QStringList& not_released,
                   bool exported)
{
    if (!unchanged.isEmpty())
        report((unchanged.size() == 1 ? QStringLiteral("1 file unchanged since it was stored: its final mark, comment "
                                                       "and state are kept (")
                                      : QString::number(unchanged.size()) +
                                            QStringLiteral(" files unchanged since they were stored: their final "
                                                           "marks, comments and states are kept (")) +
               unchanged.join(QStringLiteral(", ")) + QLatin1Char(')'));
    const QString changed = reset_students_text(reset);
    if (!changed.isEmpty())
        report(changed);
    if (exported && !not_released.isEmpty())
        report(QString::number(not_released.size()) +
               (not_released.size() == 1 ? QStringLiteral(" result is not released and was left out of the exports: ")
                                         : QStringLiteral(" results are not released and were left out of the "
                                                          "exports: ")) +
               not_released.join(QStringLiteral(", ")) + QStringLiteral(" (--include-unreleased takes them too)"));
}

}  // namespace

// The engine's main, in the module the front program (cli/launcher.cpp) loads.
extern "C" __attribute__((visibility("default"))) int brinmoor_grade_main(int argc, char** argv)
{
    // A reader that goes away (`| head`) must not kill the run before every result is stored:
    // writes then fail with EPIPE, which Output reports at the end.
    std::signal(SIGPIPE, SIG_IGN);
    // libzip turns every archive entry's time into local time, and with TZ unset the C library looks
    // at /etc/localtime again each time. Naming that same default zone (which Qt reads as unset too)
    // has it read once; a zone the user chose is left alone. Before any thread starts.
    ::setenv("TZ", ":/etc/localtime", 0);
    use_lossless_file_names();
    // What a run that was killed left of its zips' files; then this run's go with it, even on Ctrl-C.
    remove_abandoned_extractions();
    const RemoveExtractionsOnSignal remove_on_signal;
    const CliParse parse = parse_options(decoded_arguments(argc, argv), usable_cpu_count());
    if (!parse.ok())
        return fail_usage(parse.error);
    const CliOptions& options = parse.options;
    set_log_stream(stderr);  // standard output carries the results alone

    // The same database as the window's, resolved as the window does: before the application object
    // exists, since Qt then appends the executable's name to the data location.
    // Unlike the window, never fall back to the working directory: results stored where nobody
    // looks for them are as good as lost.
    const bool reviewing = options.command != CliOptions::Command::Mark && !options.help && !options.version;
    const bool stored_check = options.similarity_stored && !options.help && !options.version;
    if (options.save || reviewing || stored_check) {
        QString error;
        if (!DatabaseManager::resolve_db_path_strictly(&error)) {
            report(QStringLiteral("cannot store results: ") + error);
            return EXIT_FAILED;
        }
    }
    // Earlier work without --save: only a database that is there already.
    bool database = options.save;
    if (options.similarity && !options.course.isEmpty() && !options.save && !stored_check && !options.help &&
        !options.version) {
        QString error;
        database = DatabaseManager::resolve_db_path_strictly(&error) && QFileInfo(DatabaseManager::DB_PATH).isFile();
    }
    const QCoreApplication app(argc, argv);

    Output out;
    bool failed = false;
    bool not_installed = false;
    bool not_marked = false;
    if (options.help) {
        out.line(usage_text().chopped(1));
    } else if (reviewing) {
        const int status = run_review_command(
            options, [&](const QString& line) { out.line(line); }, [](const QString& message) { report(message); },
            standard_input);
        if (!out.finish()) {
            report(QStringLiteral("cannot write the results: ") + out.error());
            return EXIT_FAILED;
        }
        return status;
    } else if (stored_check) {
        const int status = check_stored(options, out);
        if (!out.finish()) {
            report(QStringLiteral("cannot write the results: ") + out.error());
            return EXIT_FAILED;
        }
        return status;
    } else if (options.version) {
        out.line(QStringLiteral("brinmoor-grade " BRINMOOR_VERSION));
    } else if (options.print_scheme) {
        const SchemeChoice choice = chosen_scheme(options);
        if (!choice.error.isEmpty())
            return fail_usage(choice.error);
        out.line(QString::fromUtf8(scheme_json(choice.scheme)).chopped(1));
    } else {
        // A scheme file that cannot be used is refused before anything is opened or stored.
        if (const SchemeChoice choice = chosen_scheme(options); !choice.error.isEmpty())
            return fail_usage(choice.error);
        // The given texts are read first: one that cannot be read is refused before anything is opened or
        // stored.
        QStringList given_texts;
        if (const int status = read_given_texts(options, given_texts))
            return status;
        // Refuse before marking, not after, when the results have nowhere to go.
        if (options.save) {
            const QString error = open_results_database();
            if (!error.isEmpty()) {
                report(QStringLiteral("cannot store results: ") + error);
                return EXIT_FAILED;
            }
        }
        MarkingScheme scheme;
        bool workflow = false;
        if (const int status = choose_scheme(options, scheme, workflow))
            return status;
        const ExportWorkflow exports{workflow, options.include_unreleased};
        SubmissionIntake intake;  // the zips' extracted files live as long as the run
        QVector<SubmissionInput> inputs;
        QVector<ZipKind> zip_kinds;
        bool refused = false;
        if (const int status = prepare_inputs(options, intake, inputs, zip_kinds, refused))
            return status;
        failed = refused;
        LmsKind pack_kind = LmsKind::None;
        if (!options.lms_out.isEmpty()) {
            QString error;
            pack_kind = lms_pack_kind(options, zip_kinds, inputs, error);
            if (!error.isEmpty())
                return fail_usage(error);
        }
        int width = 7;  // "STUDENT"
        for (const SubmissionInput& input : inputs)
            width = std::max(width, int(input.display.size()));
        if (!options.json)
            out.line(table_header(width));
        const Progress progress(inputs.size());
        progress.show(0);
        MarkedBatch batch;
        batch.reserve(inputs.size());
        // Only each student's file that counts is stored: another of their files passing through
        // the database would look like a changed file and reset the review of the one that counts.
        CountingStore counting(inputs);
        QStringList unchanged;
        QStringList reset;
        const SimilarityOptions similarity_options = similarity_options_of(options);
        // Stored results keep their files' fingerprints, for later checks and later years.
        const bool fingerprint = options.similarity || options.save;
        SimilarityRun similarity(inputs.size(), similarity_options, options.similarity, options.save);
        const auto deliver = [&](int index, const MarkedSubmission& delivered) {
            progress.clear();
            batch.append(delivered);
            MarkedSubmission& marked = batch.last();
            const GradingResult& result = marked.result;
            marked.result.course_code = options.course;
            marked.result.assessment = options.assessment;
            not_installed = not_installed || !is_stored(marked.result);
            not_marked = not_marked || !marked.result.marked();
            if (options.save && counting.takes(marked)) {
                const StoreOutcome stored =
                    store_marked(marked, options.assessment, scheme, DatabaseManager::BUSY_TIMEOUT_MS,
                                 fingerprint ? similarity.take_fingerprints(index) : StoredFingerprints());
                if (!stored.error.isEmpty()) {
                    report(QStringLiteral("the result of ") + marked.input.student +
                           QStringLiteral(" was not stored: ") + stored.error);
                    failed = true;
                } else if (stored.stored) {
                    // The exports take the lecturer's part as it is stored now.
                    marked.review = stored.marked.review;
                    marked.file = stored.marked.file;
                    if (stored.remark.kind == Remark::Kind::Unchanged)
                        unchanged.append(marked.input.student);
                    else if (stored.remark.kind == Remark::Kind::ChangedAndReset)
                        reset.append(marked.input.student);
                }
            }
            if (options.json) {
                out.line(with_review(with_evidence(json_line(marked.input, result), result), marked, workflow));
            } else {
                out.line(table_row(marked, width));
                if (options.explain) {
                    for (const QString& line : explanation_lines(result))
                        out.line(line);
                }
            }
            progress.show(batch.size());
        };
        if (fingerprint)
            mark_batch(inputs, scheme, options.jobs, deliver,
                       [&](int index, const QString& text) { similarity.read_text(index, text); });
        else
            mark_batch(inputs, scheme, options.jobs, deliver);
        if (options.summary) {
            const ClassAudit audit = class_audit(batch, AuditFileNames::AsGiven, workflow);
            if (options.json) {
                out.line(audit_json(audit));
            } else {
                if (!options.explain)
                    out.line(QString());
                const QString text = class_audit_text(audit);
                out.line(text.endsWith(QLatin1Char('\n')) ? text.chopped(1) : text);
            }
        }
        if (options.save && !given_texts.isEmpty() && !keep_given_texts(options, given_texts))
            failed = true;
        if (options.similarity) {
            try {
                const ClassSimilarity check = similarity.check(batch, given_texts, options.course, options.assessment,
                                                               earlier_work(options, database));
                if (!show_similarity(options, check, out, true))
                    failed = true;
            } catch (const DatabaseError& error) {
                report(QStringLiteral("the similarity check could not read the stored work: ") + error.text);
                failed = true;
            }
        }
        if (!options.csv.isEmpty() && would_replace_a_document(options.csv)) {
            report(QStringLiteral("the grade sheet was not written: ") + options.csv +
                   QStringLiteral(" is a document this program did not write"));
            failed = true;
        } else if (!options.csv.isEmpty()) {
            try {
                save_class_grade_sheet(options.csv, batch, exports);
            } catch (const GradeSheetError& error) {
                report(QStringLiteral("the grade sheet was not written: ") + error.text);
                failed = true;
            }
        }
        bool receipts_written = true;
        if (!options.receipts.isEmpty()) {
            QStringList errors;
            try {
                for (const ReceiptFailure& failure :
                     write_class_receipts(options.receipts, options.lecturer, batch, exports))
                    errors.append(QStringLiteral("the receipt of ") + failure.student +
                                  QStringLiteral(" was not written: ") + failure.reason);
            } catch (const ReceiptFolderError& error) {
                errors.append(error.text);
            }
            for (const QString& error : errors)
                report(error);
            receipts_written = errors.isEmpty();
            failed = failed || !receipts_written;
        }
        if (!options.lms_out.isEmpty()) {
            if (!receipts_written) {
                report(QStringLiteral("the return pack was not written: not every receipt was written"));
                failed = true;
            } else if (!write_pack(options, pack_kind, batch, exports)) {
                failed = true;
            }
        }
        QStringList not_released;
        for (const int i : counting_files(batch)) {
            if (!leaves_program(batch.at(i), exports))
                not_released.append(batch.at(i).input.student);
        }
        report_review(unchanged, reset, not_released,
                      !options.csv.isEmpty() || !options.receipts.isEmpty() || !options.lms_out.isEmpty());
    }
    if (!out.finish()) {
        report(QStringLiteral("cannot write the results: ") + out.error());
        return EXIT_FAILED;
    }
    if (failed)
        return EXIT_FAILED;
    if (not_installed) {
        report(QStringLiteral("some files could not be read because the program is not installed completely; "
                              "nothing was stored for them"));
        return EXIT_NOT_INSTALLED;
    }
    if (failed)
        return EXIT_FAILED;
    return not_marked ? EXIT_NOT_MARKED : EXIT_MARKED;
}
