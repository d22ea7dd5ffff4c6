// brinmoor-grade: marks submission files from the command line with the same engine as the window.
#include "cli/batch_marker.h"
#include "cli/cli_options.h"
#include "cli/result_format.h"

#include "grading/file_naming.h"

#include <QCoreApplication>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

}  // namespace

int main(int argc, char** argv)
{
    const QCoreApplication app(argc, argv);  // decodes the arguments as the system does
    const CliParse parse =
        parse_options(QCoreApplication::arguments().mid(1), std::max(1, QThread::idealThreadCount()));
    if (!parse.ok())
        return fail_usage(parse.error);
    const CliOptions& options = parse.options;

    Output out;
    if (options.help) {
        out.line(usage_text().chopped(1));
    } else if (options.version) {
        out.line(QStringLiteral("brinmoor-grade " BRINMOOR_VERSION));
    } else {
        int width = 7;  // "STUDENT"
        for (const QString& file : options.files)
            width = std::max(width, int(student_identifier(file).size()));
        if (!options.json)
            out.line(table_header(width));
        const Progress progress(options.files.size());
        progress.show(0);
        mark_files(options.files, options.rubric, options.jobs, [&](int index, const GradingResult& result) {
            progress.clear();
            const QString& file = options.files.at(index);
            out.line(options.json ? json_line(file, result) : table_row(file, result, width));
            progress.show(index + 1);
        });
    }
    if (!out.finish()) {
        std::fprintf(stderr, "brinmoor-grade: cannot write the results: %s\n", out.error().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
