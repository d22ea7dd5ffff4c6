// What evidence costs a whole marking, on each source: the same 200 generated essays (the three typeface kinds of
// the demo class), and the documents LibreOffice wrote, marked with and without evidence, rounds interleaved on one
// pinned core, the ratio taken in this one run as the median of the rounds' pairs, in CPU time of this thread (time the
// core gave other processes does not count); and the heap that 1,000 results hold with evidence and without. Goals: a
// ratio of at most 1.10, less than 50 MB more for 1,000 results.
#include "essay_generator.h"
#include "smoke.h"

#include "grading/assignment_grader.h"
#include "grading/docx_reader.h"

#include <QFile>
#include <QVector>

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

const int ESSAYS = full_or_smoke(200, 3);
const int ROUNDS = full_or_smoke(15, 1);
const int RESULTS = full_or_smoke(1000, 10);
const QStringList KEYWORDS{QStringLiteral("analysis"), QStringLiteral("evidence"), QStringLiteral("method")};

// Pins the process to the last CPU it may run on (the first takes most interrupts), so both modes
// meet the same core and caches.
int pin_to_one_core()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return -1;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        return sched_setaffinity(0, sizeof one, &one) == 0 ? cpu : -1;
    }
    return -1;
}

GradingResult mark(const QByteArray& essay, bool evidence)
{
    DocxReader reader = DocxReader::from_bytes(essay);
    MarkingScheme scheme;
    scheme.content.keywords = KEYWORDS;
    return mark_docx(reader, scheme, evidence);
}

double cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double seconds_to_mark(const std::vector<QByteArray>& essays, bool evidence)
{
    const double start = cpu_seconds();
    int sum = 0;
    for (const QByteArray& essay : essays)
        sum += mark(essay, evidence).grade;
    const double took = cpu_seconds() - start;
    if (sum < 0)
        std::puts("");  // keeps the results live
    return took;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

size_t heap_in_use()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// The heap 1,000 results of the essays hold, evidence or not.
double megabytes_for_1000(const std::vector<QByteArray>& essays, bool evidence)
{
    const size_t before = heap_in_use();
    QVector<GradingResult> results;
    results.reserve(RESULTS);
    for (int i = 0; i < RESULTS; ++i)
        results.append(mark(essays[size_t(i) % essays.size()], evidence));
    const size_t after = heap_in_use();
    return double(after - before) / 1e6;
}

// Marks `files` with and without evidence in interleaved rounds; prints and returns the median ratio.
double compare(const char* source, const std::vector<QByteArray>& files)
{
    seconds_to_mark(files, true);  // warm-up: caches, allocator, libxml2's dictionary
    std::vector<double> with;
    std::vector<double> without;
    std::vector<double> ratios;
    for (int round = 0; round < ROUNDS; ++round) {
        // Alternating which goes first cancels a drift of the machine over the run.
        if (round % 2 == 0) {
            without.push_back(seconds_to_mark(files, false));
            with.push_back(seconds_to_mark(files, true));
        } else {
            with.push_back(seconds_to_mark(files, true));
            without.push_back(seconds_to_mark(files, false));
        }
        ratios.push_back(with.back() / without.back());
    }
    const double ratio = median(ratios);
    std::printf("%s: marking %zu files: %.3f s without evidence, %.3f s with (CPU time, medians of %d rounds)\n",
                source, files.size(), median(without), median(with), ROUNDS);
    const double fastest_without = *std::min_element(without.begin(), without.end());
    const double fastest_with = *std::min_element(with.begin(), with.end());
    std::printf("  fastest rounds: %.3f s without, %.3f s with: %.3f\n", fastest_without, fastest_with,
                fastest_with / fastest_without);
    std::printf("  ratio with/without: %.3f (goal <= 1.10) %s\n", ratio, ratio <= 1.10 ? "met" : "NOT MET");
    return ratio;
}

// The documents LibreOffice wrote (tests/fixtures/docx), each repeated to about the generated
// essays' total of work, the 100,000-word one least.
std::vector<QByteArray> libreoffice_files()
{
    std::vector<QByteArray> files;
    for (const char* name : {"essay_word_processor.docx", "lists_word_processor.docx", "stories_word_processor.docx",
                             "long_essay_word_processor.docx"}) {
        QFile file(QStringLiteral(BRINMOOR_FIXTURES_DIR "/docx/") + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", name);
        const QByteArray bytes = file.readAll();
        const int copies = QByteArray(name).startsWith("long") ? full_or_smoke(4, 1) : full_or_smoke(100, 1);
        for (int i = 0; i < copies; ++i)
            files.push_back(bytes);
    }
    return files;
}

}  // namespace

// With "with" or "without", only marks the essays three times that way: for counting what each
// costs in instructions (perf stat), which other processes cannot disturb.
int main(int argc, char** argv)
{
    const int cpu = pin_to_one_core();
    std::vector<QByteArray> essays;
    qint64 bytes = 0;
    for (int i = 0; i < ESSAYS; ++i) {
        essays.push_back(make_essay_docx({2000 + (i * 37) % 2000, unsigned(100 + i), EssayTypeface(i % 3)}));
        bytes += essays.back().size();
    }
    std::printf("%d essays of 2,000 to 4,000 words (%.1f MB of DOCX), %s\n", ESSAYS, double(bytes) / 1e6,
                cpu >= 0 ? qPrintable(QStringLiteral("pinned to CPU %1").arg(cpu)) : "not pinned");

    if (argc == 2) {
        const bool evidence = QByteArray(argv[1]) == "with";
        for (int i = 0; i < 3; ++i)
            std::printf("%s evidence: %.3f s\n", evidence ? "with" : "without", seconds_to_mark(essays, evidence));
        return 0;
    }
    double worst = 0;
    for (const auto& [source, files] :
         {std::make_pair("generated (Word-like)", essays), std::make_pair("LibreOffice", libreoffice_files())})
        worst = std::max(worst, compare(source, files));
    std::printf("worst ratio over the sources: %.3f (goal <= 1.10) %s\n", worst, worst <= 1.10 ? "met" : "NOT MET");

    const double plain = megabytes_for_1000(essays, false);
    const double full = megabytes_for_1000(essays, true);
    std::printf("heap of %d results: %.2f MB without evidence, %.2f MB with: %.2f MB more (goal < 50) %s\n", RESULTS,
                plain, full, full - plain, full - plain < 50 ? "met" : "NOT MET");
    return 0;
}
