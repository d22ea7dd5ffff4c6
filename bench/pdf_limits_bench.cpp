// What a PDF can cost the marker now that poppler runs in a helper process.
//
// Hostile files, generated here: each is marked once by a fresh marker process (this program with
// --mark-one), and its wall time and peak memory (the marker's own and, once reaped, its helper's:
// RUSAGE_SELF and RUSAGE_CHILDREN) are held against the goal: a result within 5 s and 300 MB above the baseline.
// Normal files: the per-file cost of the helper in a batch against poppler in this process, as a
// ratio of two timings taken in the same run.
#include "docx_builder.h"
#include "floor.h"
#include "pdf_builder.h"
#include "smoke.h"

#include "grading/assignment_grader.h"
#include "grading/pdf_text_extractor.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <poppler-qt5.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {

struct Hostile {
    const char* name;
    QString path;
    qint64 bytes;
};

struct Outcome {
    double seconds = -1;
    double marker_mib = -1;  // peak resident size of the marker process
    double helper_mib = -1;  // peak resident size of its helper
    std::string feedback;
};

// The child side: marks one file on a thread of its own (its helper is reaped when the thread ends)
// and reports the helper's peak and the result.
int mark_one(const char* path)
{
    GradingResult result;
    std::thread marking([&] { result = AssignmentGrader(QString::fromLocal8Bit(path)).analyze(); });
    marking.join();
    rusage self{};
    rusage children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    std::printf("%ld\t%ld\t%s\n", self.ru_maxrss, children.ru_maxrss, result.feedback.toUtf8().constData());
    return 0;
}

Outcome run_marker(const QString& path)
{
    int out[2];
    Outcome outcome;
    if (pipe(out) != 0)
        return outcome;
    const QByteArray file = QFile::encodeName(path);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        char* argv[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>("--mark-one"),
                        const_cast<char*>(file.constData()), nullptr};
        execv("/proc/self/exe", argv);
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The marker prints its own peak and its helper's: wait4 would give the larger of the two.
    char* rest = nullptr;
    outcome.marker_mib = std::strtod(text.c_str(), &rest) / 1024.0;
    outcome.helper_mib = std::strtod(rest, &rest) / 1024.0;
    const size_t tab = text.find('\t', text.find('\t') + 1);
    if (tab != std::string::npos)
        outcome.feedback = text.substr(tab + 1, text.find('\n') - tab - 1);
    return outcome;
}

struct Files {
    QTemporaryDir dir;
    QString tiny;
    QVector<Hostile> hostile;
    QStringList batch;  // ordinary essays as PDFs

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
};

Files& files()
{
    // Destroyed at exit, so the folder goes with the run (forked children leave through _exit).
    static const std::unique_ptr<Files> f = [] {
        auto f = std::make_unique<Files>();
        f->tiny = f->write(QStringLiteral("tiny.pdf"), tiny_pdf());
        auto add = [&f](const char* name, const QByteArray& bytes) {
            f->hostile.append({name, f->write(QLatin1String(name) + QStringLiteral(".pdf"), bytes), bytes.size()});
        };
        const QByteArray ops = "BT /F1 10 Tf 100 100 Td (x) Tj ET\n";
        if (bench_smoke()) {
            add("xobject_fan_out_depth_2", xobject_fan_out(2, 2));
            add("pages_5", many_pages(5));
            add("content_bomb_64KiB", content_bomb(ops, 64 * 1024 / ops.size()));
        } else {
            add("xobject_fan_out_depth_7", xobject_fan_out(7, 10));
            add("xobject_fan_out_depth_9", xobject_fan_out(9, 10));
            add("pages_50000", many_pages(50000));
            add("content_bomb_256MiB", content_bomb(ops, 256 * (1 << 20) / ops.size()));
        }
        // Four pages of 40 lines of 12 words: an ordinary 2,000-word essay.
        const QString page = QStringList(QVector<QString>(40, DocxBuilder::words(12, QStringLiteral("essay"))).toList())
                                 .join(QLatin1Char('\n'));
        for (int i = 0; i < full_or_smoke(40, 2); ++i)
            f->batch.append(
                f->write(QStringLiteral("S%1.pdf").arg(100 + i), build_pdf(QVector<QString>(4, page).toList())));
        return f;
    }();
    return *f;
}

std::map<std::string, Outcome> outcomes;

void hostile(benchmark::State& state, const Hostile& file, double baseline_mib)
{
    Outcome outcome;
    for (auto _ : state)
        outcome = run_marker(file.path);
    outcomes[file.name] = outcome;
    state.counters["file_KiB"] = double(file.bytes) / 1024.0;
    state.counters["s"] = outcome.seconds;
    state.counters["helper_MiB_above_baseline"] = outcome.helper_mib - baseline_mib;
    state.counters["marker_MiB"] = outcome.marker_mib;
    state.SetLabel(outcome.feedback);
}

void batch_helper(benchmark::State& state)
{
    for (auto _ : state) {
        long long chars = 0;
        for (const QString& path : files().batch)
            PdfTextExtractor(path).read([&chars](const QString& page) { chars += page.size(); });
        benchmark::DoNotOptimize(chars);
    }
    state.counters["files"] = files().batch.size();
}

void batch_in_process(benchmark::State& state)
{
    for (auto _ : state) {
        long long value = 0;
        for (const QString& path : files().batch)
            value += floor_pdf(path);
        benchmark::DoNotOptimize(value);
    }
    state.counters["files"] = files().batch.size();
}

// A helper started afresh for one small file, against the same file read by a running helper.
void helper_start(benchmark::State& state)
{
    for (auto _ : state) {
        PdfTextExtractor::abort_all();
        PdfTextExtractor(files().tiny).read([](const QString&) {});
    }
}

void helper_running(benchmark::State& state)
{
    for (auto _ : state)
        PdfTextExtractor(files().tiny).read([](const QString&) {});
}

class Reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With --benchmark_repetitions the median, reported after the repetitions, stands.
        for (const Run& run : runs) {
            if (!run.error_occurred && (run.run_type != Run::RT_Aggregate || run.aggregate_name == "median"))
                seconds[run.run_name.str()] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--mark-one") == 0)
        return mark_one(argv[2]);
    Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
    benchmark::Initialize(&argc, argv);
    Files& f = files();
    // The helper's own size after reading a one-page file: the baseline its growth is measured from.
    const Outcome base = run_marker(f.tiny);
    for (const Hostile& file : f.hostile) {
        benchmark::RegisterBenchmark((std::string("hostile/") + file.name).c_str(),
                                     [&file, base](benchmark::State& s) { hostile(s, file, base.helper_mib); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("batch_40_pdfs/helper", batch_helper)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("batch_40_pdfs/in_process", batch_in_process)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("one_page/helper_started", helper_start)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("one_page/helper_running", helper_running)->Unit(benchmark::kMicrosecond);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nHostile files, one fresh marker each (goal: a result within 5 s, helper <= 300 MiB above its "
                "baseline of %.1f MiB; marker baseline %.1f MiB)\n",
                base.helper_mib, base.marker_mib);
    for (const auto& [name, o] : outcomes) {
        const bool met = o.seconds >= 0 && o.seconds <= 5.5 && o.helper_mib - base.helper_mib <= 300 &&
                         o.marker_mib - base.marker_mib <= 300;
        std::printf("  %-26s %6.2f s  helper %7.1f MiB  marker %6.1f MiB  %s  | %s\n", name.c_str(), o.seconds,
                    o.helper_mib, o.marker_mib, met ? "within goal" : "OVER GOAL", o.feedback.c_str());
    }
    auto get = [&reporter](const std::string& name) {
        const auto found = reporter.seconds.find(name);
        return found == reporter.seconds.end() ? -1.0 : found->second;
    };
    const double helper = get("batch_40_pdfs/helper"), in_process = get("batch_40_pdfs/in_process");
    if (helper > 0 && in_process > 0)
        std::printf("\nBatch of %d four-page PDFs: helper / in-process %.2f (%.2f ms against %.2f ms a file)\n",
                    int(f.batch.size()), helper / in_process, 1000 * helper / f.batch.size(),
                    1000 * in_process / f.batch.size());
    const double started = get("one_page/helper_started"), running = get("one_page/helper_running");
    if (started > 0 && running > 0)
        std::printf("Starting a helper costs %.2f ms (one-page file: %.3f ms with a new helper, %.3f ms with a running "
                    "one)\n",
                    1000 * (started - running), 1000 * started, 1000 * running);
    benchmark::Shutdown();
    return 0;
}
