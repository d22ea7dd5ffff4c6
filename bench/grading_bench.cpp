// Marking speed against the floor (floor.h), on documents made like real submissions. Each
// figure is printed at the end as a ratio of two timings taken in the same run.
#include "docx_builder.h"
#include "essay_generator.h"
#include "floor.h"
#include "smoke.h"

#include "grading/assignment_grader.h"

// The reader keeps the styles parts it has read; where it does, the cold cases forget them first.
#if __has_include("grading/docx_styles_cache.h")
#include "grading/docx_styles_cache.h"
void forget_styles()
{
    docx::StylesCache::shared().clear();
}
#else
void forget_styles() {}
#endif

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <poppler-qt5.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

const QString RUBRIC = QStringLiteral("economic development policy sustainable framework evidence assessment "
                                      "globalisation");
const int ESSAYS = full_or_smoke(9, 2);
const int FOLDER_DOCX = full_or_smoke(150, 3);
const int FOLDER_PDF = full_or_smoke(40, 2);
const int FOLDER_OTHER = full_or_smoke(10, 2);
const int CLASS_SIZE = full_or_smoke(20, 2);
// Where a class's styles parts come from: one template for all (the generator's part, or one
// setting 160 styles), or each essay's own.
const char* const CLASSES[] = {"shared", "shared_template", "own", "own_template"};

struct Fixtures {
    QTemporaryDir dir;
    QStringList essays;
    QString long_docx;
    QString pdf;
    QStringList folder;
    std::map<std::string, QStringList> classes;
    QString lo_essay;
    QString lo_long;

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
};

// A PDF of one essay's text, about 45 lines of 12 words a page.
QByteArray essay_pdf(const EssayOptions& options)
{
    const QStringList words = make_essay_text(options).split(QRegularExpression(QStringLiteral("\\s+")));
    QStringList pages;
    QString page;
    for (int i = 0; i < words.size(); ++i) {
        page += words.at(i);
        page += (i + 1) % 12 == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
        if ((i + 1) % (12 * 45) == 0) {
            pages.append(page);
            page.clear();
        }
    }
    if (!page.isEmpty())
        pages.append(page);
    return build_pdf(pages);
}

Fixtures& fixtures()
{
    // Destroyed at exit, so the folder goes with the run (forked children leave through _exit).
    static const std::unique_ptr<Fixtures> f = [] {
        auto f = std::make_unique<Fixtures>();
        for (int i = 0; i < ESSAYS; ++i) {
            const EssayOptions options{2600 + 100 * i, unsigned(i + 1)};
            f->essays.append(f->write(QStringLiteral("essay%1.docx").arg(i), make_essay_docx(options)));
        }
        f->long_docx = f->write(QStringLiteral("long.docx"), make_essay_docx({full_or_smoke(100000, 3000), 99}));
        f->pdf = QStringLiteral(BRINMOOR_FIXTURES_DIR "/pdf/essay_20_pages.pdf");
        for (const char* name : CLASSES) {
            const std::string kind(name);
            for (int i = 0; i < CLASS_SIZE; ++i) {
                EssayOptions options{2000 + (i * 53) % 2000, unsigned(500 + i)};
                options.own_styles = kind.compare(0, 3, "own") == 0;
                options.template_styles = kind.find("template") != std::string::npos ? 160 : 0;
                f->classes[kind].append(
                    f->write(QStringLiteral("%1_%2.docx").arg(QLatin1String(name)).arg(i), make_essay_docx(options)));
            }
        }
        f->lo_essay = QStringLiteral(BRINMOOR_FIXTURES_DIR "/docx/essay_word_processor.docx");
        f->lo_long = QStringLiteral(BRINMOOR_FIXTURES_DIR "/docx/long_essay_word_processor.docx");
        for (int i = 0; i < FOLDER_DOCX; ++i) {
            const EssayOptions options{2000 + (i * 37) % 2000, unsigned(100 + i)};
            f->folder.append(f->write(QStringLiteral("S%1.docx").arg(1000 + i), make_essay_docx(options)));
        }
        for (int i = 0; i < FOLDER_PDF; ++i) {
            const EssayOptions options{2000 + (i * 53) % 1500, unsigned(300 + i)};
            f->folder.append(f->write(QStringLiteral("S%1.pdf").arg(2000 + i), essay_pdf(options)));
        }
        for (int i = 0; i < FOLDER_OTHER; ++i) {
            const QString name =
                QStringLiteral("S%1.%2").arg(3000 + i).arg(i % 2 ? QStringLiteral("txt") : QStringLiteral("docx"));
            f->folder.append(f->write(name, QByteArray("not what its name says ") + QByteArray::number(i)));
        }
        return f;
    }();
    return *f;
}

// With `cold`, every mark reads the styles part as if for the first time.
void mark(benchmark::State& state, const QString& path, const QString& rubric, bool cold = false)
{
    for (auto _ : state) {
        if (cold)
            forget_styles();
        const GradingResult result = AssignmentGrader(path, rubric).analyze();
        if (result.feedback.startsWith(QLatin1String("Error")))
            state.SkipWithError(qPrintable(result.feedback));
        benchmark::DoNotOptimize(result.grade);
    }
}

void floor(benchmark::State& state, long long (*work)(const QString&), const QString& path)
{
    for (auto _ : state) {
        const long long value = work(path);
        if (value < 0)
            state.SkipWithError("floor cannot read the file");
        benchmark::DoNotOptimize(value);
    }
}

// A class marked in turn; `cold` starts each round with no styles part read, as a run does.
void mark_class(benchmark::State& state, const QStringList& paths, bool cold)
{
    for (auto _ : state) {
        if (cold)
            forget_styles();
        int sum = 0;
        for (const QString& path : paths) {
            const GradingResult result = AssignmentGrader(path, RUBRIC).analyze();
            if (result.feedback.startsWith(QLatin1String("Error")))
                state.SkipWithError(qPrintable(result.feedback));
            sum += result.grade;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void floor_class(benchmark::State& state, const QStringList& paths)
{
    for (auto _ : state) {
        long long sum = 0;
        for (const QString& path : paths) {
            const long long value = floor_docx(path);
            if (value < 0)
                state.SkipWithError("floor cannot read the file");
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
}

long long read_status_kb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stoll(line.substr(prefix.size()));
    }
    return -1;
}

// Peak resident memory above the process's baseline while marking `path` once, in MiB. Measured
// in a fresh child so that nothing this process allocated before hides or inflates the figure.
double peak_mib_above_baseline(const QString& path)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak to the current size
        const long long before = read_status_kb("VmRSS");
        const GradingResult result = AssignmentGrader(path, RUBRIC).analyze();
        const long long peak = read_status_kb("VmHWM");
        const double mib = result.grade >= 0 ? double(peak - before) / 1024.0 : -1;
        if (write(fds[1], &mib, sizeof mib) != sizeof mib)
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    double mib = -1;
    if (read(fds[0], &mib, sizeof mib) != sizeof mib)
        mib = -1;
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return mib;
}

void run_processes(benchmark::State& state, const QVector<QStringList>& argument_lists, const QString& program)
{
    for (auto _ : state) {
        std::vector<std::unique_ptr<QProcess>> processes;
        for (const QStringList& arguments : argument_lists) {
            auto process = std::make_unique<QProcess>();
            process->setStandardOutputFile(QProcess::nullDevice());
            process->start(program, arguments);
            processes.push_back(std::move(process));
        }
        for (auto& process : processes) {
            // The folder holds files that are not what their names say: brinmoor-grade then exits 3.
            const int EXIT_NOT_MARKED = 3;
            if (!process->waitForFinished(-1) || (process->exitCode() != 0 && process->exitCode() != EXIT_NOT_MARKED))
                state.SkipWithError("a process failed");
        }
    }
}

int cores()
{
    return std::max(1, QThread::idealThreadCount());
}

void register_benchmarks()
{
    Fixtures& f = fixtures();
    for (int i = 0; i < f.essays.size(); ++i) {
        const QString path = f.essays.at(i);
        benchmark::RegisterBenchmark(QStringLiteral("essay_floor/%1").arg(i).toUtf8().constData(),
                                     [path](benchmark::State& s) { floor(s, floor_docx, path); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(QStringLiteral("essay_parser_only/%1").arg(i).toUtf8().constData(),
                                     [path](benchmark::State& s) { floor(s, parser_only_docx, path); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(QStringLiteral("essay_mark/%1").arg(i).toUtf8().constData(),
                                     [path](benchmark::State& s) { mark(s, path, RUBRIC); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(QStringLiteral("essay_mark_cold/%1").arg(i).toUtf8().constData(),
                                     [path](benchmark::State& s) { mark(s, path, RUBRIC, true); })
            ->Unit(benchmark::kMicrosecond);
    }
    for (const char* name : CLASSES) {
        const QStringList paths = f.classes[name];
        const bool own = std::string(name).compare(0, 3, "own") == 0;
        benchmark::RegisterBenchmark((std::string("class_floor/") + name).c_str(), [paths](benchmark::State& s) {
            floor_class(s, paths);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("class_mark/") + name).c_str(), [paths, own](benchmark::State& s) {
            mark_class(s, paths, own);
        })->Unit(benchmark::kMillisecond);
    }
    for (const auto& [label, path] :
         {std::make_pair(std::string("lo_essay"), f.lo_essay), std::make_pair(std::string("lo_long"), f.lo_long)}) {
        const QString file = path;
        benchmark::RegisterBenchmark((label + "_floor").c_str(), [file](benchmark::State& s) {
            floor(s, floor_docx, file);
        })->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((label + "_mark").c_str(), [file](benchmark::State& s) {
            mark(s, file, RUBRIC);
        })->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((label + "_mark_cold").c_str(), [file](benchmark::State& s) {
            mark(s, file, RUBRIC, true);
        })->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("long_floor", [&f](benchmark::State& s) {
        floor(s, floor_docx, f.long_docx);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("long_parser_only", [&f](benchmark::State& s) {
        floor(s, parser_only_docx, f.long_docx);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("long_mark", [&f](benchmark::State& s) {
        mark(s, f.long_docx, RUBRIC);
        s.counters["peak_MiB_above_baseline"] = peak_mib_above_baseline(f.long_docx);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pdf_poppler", [&f](benchmark::State& s) {
        floor(s, floor_pdf, f.pdf);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pdf_mark", [&f](benchmark::State& s) {
        mark(s, f.pdf, QString());
    })->Unit(benchmark::kMillisecond);

    const QString grade = QStringLiteral(BRINMOOR_GRADE_EXE);
    const QString floor_program = QStringLiteral(BRINMOOR_FLOOR_EXE);
    const int n = cores();
    QVector<QStringList> shares(n);
    for (int i = 0; i < f.folder.size(); ++i)
        shares[i % n].append(f.folder.at(i));
    benchmark::RegisterBenchmark("folder_floor_parallel",
                                 [=](benchmark::State& s) { run_processes(s, shares, floor_program); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (const int jobs : {1, n}) {
        const QStringList arguments = QStringList{QStringLiteral("--jobs"), QString::number(jobs),
                                                  QStringLiteral("--json"), QStringLiteral("--rubric"), RUBRIC} +
                                      f.folder;
        benchmark::RegisterBenchmark(QStringLiteral("folder_cli/jobs:%1").arg(jobs).toUtf8().constData(),
                                     [=](benchmark::State& s) { run_processes(s, {arguments}, grade); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

// Keeps every run's time per iteration, so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With --benchmark_repetitions the median, reported after the repetitions, stands.
        for (const Run& run : runs) {
            if (run.error_occurred || (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median"))
                continue;
            // CPU time where one thread does the work, so that time the core gave other processes
            // does not count; the whole-process runs are timed on the wall.
            const double time = run.run_name.str().find("real_time") != std::string::npos ? run.GetAdjustedRealTime()
                                                                                          : run.GetAdjustedCPUTime();
            seconds[run.run_name.str()] = time / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }

    void print_ratios() const
    {
        auto get = [this](const std::string& name) {
            const auto found = seconds.find(name);
            return found == seconds.end() ? -1.0 : found->second;
        };
        auto essay_median = [&](const char* label, const std::string& a, const char* target) {
            std::vector<double> ratios;
            for (int i = 0; i < ESSAYS; ++i) {
                const double floor_s = get("essay_floor/" + std::to_string(i));
                const double a_s = get(a + std::to_string(i));
                if (floor_s > 0 && a_s > 0)
                    ratios.push_back(a_s / floor_s);
            }
            if (ratios.empty())
                return;
            std::sort(ratios.begin(), ratios.end());
            std::printf("  %s, median of %zu essays: %.2f (%s)  [min %.2f, max %.2f]\n", label, ratios.size(),
                        ratios[ratios.size() / 2], target, ratios.front(), ratios.back());
        };
        std::printf("\nRatios (target in brackets)\n");
        essay_median("essay DOCX, marking / floor", "essay_mark/", "<= 3.5");
        essay_median("essay DOCX, marking with no styles part read before / floor", "essay_mark_cold/", "<= 3.5");
        essay_median("essay DOCX, libxml2 alone on the same parts / floor", "essay_parser_only/", "for information");
        auto ratio = [&](const char* label, const std::string& a, const std::string& b, const char* target) {
            if (get(a) > 0 && get(b) > 0)
                std::printf("  %s: %.2f (%s)\n", label, get(a) / get(b), target);
        };
        ratio("100,000-word DOCX, marking / floor", "long_mark", "long_floor", "<= 3.5");
        for (const char* name : CLASSES)
            ratio((std::string("class of ") + std::to_string(CLASS_SIZE) + ", styles " + name + ", marking / floor")
                      .c_str(),
                  std::string("class_mark/") + name, std::string("class_floor/") + name,
                  std::string(name).compare(0, 3, "own") == 0 ? "no more than before" : "<= 3");
        ratio("LibreOffice essay, marking / floor", "lo_essay_mark", "lo_essay_floor", "<= 3.5");
        ratio("LibreOffice essay, marking cold / floor", "lo_essay_mark_cold", "lo_essay_floor", "<= 3.5");
        ratio("LibreOffice 100,000 words, marking / floor", "lo_long_mark", "lo_long_floor", "<= 3.5");
        ratio("LibreOffice 100,000 words, marking cold / floor", "lo_long_mark_cold", "lo_long_floor", "<= 3.5");
        ratio("100,000-word DOCX, libxml2 alone / floor", "long_parser_only", "long_floor", "for information");
        ratio("20-page PDF, marking / poppler extraction", "pdf_mark", "pdf_poppler", "<= 1.10");
        const std::string all = "folder_cli/jobs:" + std::to_string(cores()) + "/real_time";
        ratio("200-file folder, CLI on all cores / floor programs in parallel", all, "folder_floor_parallel/real_time",
              "<= 2");
        ratio("200-file folder, CLI --jobs 1 / floor programs in parallel", "folder_cli/jobs:1/real_time",
              "folder_floor_parallel/real_time", "for information");
    }

    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv)
{
    // Poppler's complaints about the broken files go nowhere.
    Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
    benchmark::Initialize(&argc, argv);
    register_benchmarks();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
