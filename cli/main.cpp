// brinmoor-grade: marks submission files from the command line with the same engine as the window.
#include "cli/batch_marker.h"
#include "cli/batch_outputs.h"
#include "cli/cli_options.h"
#include "cli/lms_inputs.h"
#include "cli/result_format.h"

#include "grading/file_name_codec.h"
#include "grading/file_naming.h"
#include "logging/log.h"
#include "storage/database_manager.h"

#include <QCoreApplication>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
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
    return 2;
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

// The files to mark, with submissions zips expanded; what the expansion says goes to standard
// error. Returns an exit status when nothing may be marked: 1 for a zip that cannot be read (the
// input failed, not the command line), 2 when --lms-out does not fit the inputs.
int prepare_inputs(const CliOptions& options, ExpandedInputs& inputs, LmsKind& pack_kind)
{
    inputs = expand_inputs(options.files);
    for (const QString& message : inputs.messages)
        report(message);
    if (!inputs.error.isEmpty()) {
        report(inputs.error);
        return 1;
    }
    if (!options.lms_out.isEmpty()) {
        QString error;
        pack_kind = lms_pack_kind(options, inputs, error);
        if (!error.isEmpty())
            return fail_usage(error);
    }
    return 0;
}

// --lms-out: the return pack, after the other outputs; its notes and files go to standard error.
bool write_pack(const CliOptions& options, LmsKind kind, const QVector<MarkedFile>& batch, const ExpandedInputs& inputs)
{
    LmsPackRequest request;
    request.kind = kind;
    request.folder = options.lms_out;
    request.receipts = options.receipts;
    request.course = options.course;
    request.lecturer = options.lecturer;
    request.moodle.worksheet_path = options.moodle_worksheet;
    request.moodle.include_feedback = options.moodle_feedback;
    request.canvas.gradebook_path = options.canvas_gradebook;
    request.canvas.assignment_name = options.canvas_assignment_name;
    request.canvas.assignment_id = options.canvas_assignment_id;
    QVector<SubmissionOrigin> origins;
    for (const InputFile& input : inputs.files)
        origins.append(input.origin);
    const LmsPackReport pack = write_lms_pack(request, batch, origins);
    if (!pack.error.isEmpty()) {
        report(QStringLiteral("the return pack was not written: %1").arg(pack.error));
        return false;
    }
    for (const QString& note : pack.notes)
        report(note);
    for (const QString& file : pack.files)
        report(QStringLiteral("wrote %1").arg(file));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // A reader that goes away (`| head`) must not kill the run before every result is stored:
    // writes then fail with EPIPE, which Output reports at the end.
    std::signal(SIGPIPE, SIG_IGN);
    use_lossless_file_names();
    const CliParse parse = parse_options(decoded_arguments(argc, argv), usable_cpu_count());
    if (!parse.ok())
        return fail_usage(parse.error);
    const CliOptions& options = parse.options;
    set_log_stream(stderr);  // standard output carries the results alone

    // The same database as the window's, resolved as the window does: before the application object
    // exists, since Qt then appends the executable's name to the data location.
    // Unlike the window, never fall back to the working directory: results stored where nobody
    // looks for them are as good as lost.
    if (options.save) {
        QString error;
        if (!DatabaseManager::resolve_db_path_strictly(&error)) {
            report(QStringLiteral("cannot store results: ") + error);
            return 1;
        }
    }
    const QCoreApplication app(argc, argv);

    Output out;
    bool failed = false;
    if (options.help) {
        out.line(usage_text().chopped(1));
    } else if (options.version) {
        out.line(QStringLiteral("brinmoor-grade " BRINMOOR_VERSION));
    } else {
        // Refuse before marking, not after, when the results have nowhere to go.
        if (options.save) {
            const QString error = open_results_database();
            if (!error.isEmpty()) {
                report(QStringLiteral("cannot store results: ") + error);
                return 1;
            }
        }
        ExpandedInputs inputs;
        LmsKind pack_kind = LmsKind::None;
        if (const int status = prepare_inputs(options, inputs, pack_kind))
            return status;
        QStringList paths;
        int width = 7;  // "STUDENT"
        for (const InputFile& input : inputs.files) {
            paths.append(input.path);
            width = std::max(width, int(input.display.size()));
        }
        if (!options.json)
            out.line(table_header(width));
        const Progress progress(paths.size());
        progress.show(0);
        QVector<MarkedFile> batch;
        batch.reserve(paths.size());
        mark_files(paths, options.rubric, options.jobs, [&](int index, const GradingResult& result) {
            progress.clear();
            const InputFile& input = inputs.files.at(size_t(index));
            batch.append({input.shown, input.student, result});
            // Stored in input order, as the window's run stores them, so a repeated identifier keeps the later result.
            if (options.save) {
                const QString error = store_result(options.course, batch.last());
                if (!error.isEmpty()) {
                    report(QStringLiteral("the result of %1 was not stored: %2").arg(batch.last().student, error));
                    failed = true;
                }
            }
            if (options.json) {
                out.line(with_evidence(input_json_line(input, result), result));
            } else {
                out.line(input_table_row(input, result, width));
                if (options.explain) {
                    for (const QString& line : explanation_lines(result))
                        out.line(line);
                }
            }
            progress.show(index + 1);
        });
        if (options.summary) {
            QVector<AuditEntry> entries;
            entries.reserve(batch.size());
            for (const MarkedFile& marked : batch)
                entries.append({marked.student, marked.file, marked.result});
            const ClassAudit audit = class_audit(entries);
            if (options.json) {
                out.line(audit_json(audit));
            } else {
                if (!options.explain)
                    out.line(QString());
                const QString text = class_audit_text(audit);
                out.line(text.endsWith(QLatin1Char('\n')) ? text.chopped(1) : text);
            }
        }
        if (!options.csv.isEmpty()) {
            const QString error = write_batch_grade_sheet(options.csv, batch);
            if (!error.isEmpty()) {
                report(QStringLiteral("the grade sheet was not written: ") + error);
                failed = true;
            }
        }
        bool receipts_written = true;
        if (!options.receipts.isEmpty()) {
            for (const QString& error :
                 write_batch_receipts(options.receipts, options.course, options.lecturer, batch)) {
                report(error);
                failed = true;
                receipts_written = false;
            }
        }
        if (!options.lms_out.isEmpty()) {
            if (!receipts_written) {
                report(QStringLiteral("the return pack was not written: not every receipt was written"));
                failed = true;
            } else if (!write_pack(options, pack_kind, batch, inputs)) {
                failed = true;
            }
        }
    }
    if (!out.finish()) {
        report(QStringLiteral("cannot write the results: ") + out.error());
        return 1;
    }
    return failed ? 1 : 0;
}
