// What the similarity check costs. (1) Marking: the same 200 generated DOCX essays marked as
// brinmoor-grade marks them, with and without keeping the text and fingerprinting it, rounds
// interleaved on one pinned thread, the ratio the median of the rounds' pairs in CPU time (goal:
// at most 1.15). (2) The check: a class of 1,000 essays of 1,000 to 3,000 words with its copying
// planted, checked through the inverted index and by comparing every pair's fingerprints, on all
// cores and on one, in this one run (goal: the index on all cores under 1 s).
#include "essay_generator.h"
#include "planted_class.h"
#include "smoke.h"

#include "grading/assignment_grader.h"
#include "grading/docx_reader.h"
#include "similarity/similarity_check.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace {

const int ESSAYS = full_or_smoke(200, 3);
const int ROUNDS = full_or_smoke(11, 1);
const int CLASS = full_or_smoke(1000, 30);
const int CHECKS = full_or_smoke(5, 1);

double cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double wall_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double seconds_to_mark(const std::vector<QByteArray>& essays, bool fingerprint)
{
    const double start = cpu_seconds();
    std::size_t sum = 0;
    for (const QByteArray& essay : essays) {
        DocxReader reader = DocxReader::from_bytes(essay);
        QString text;
        sum += static_cast<std::size_t>(mark_docx(reader, default_scheme(), true, fingerprint ? &text : nullptr).grade);
        if (fingerprint)
            sum += fingerprint_text(QString(), text).prints.size();
    }
    const double took = cpu_seconds() - start;
    if (sum == 0)
        std::puts("");  // keeps the results live
    return took;
}

template <typename Check>
double median_wall(Check check)
{
    std::vector<double> times;
    for (int i = 0; i < CHECKS; ++i) {
        const double start = wall_seconds();
        check();
        times.push_back(wall_seconds() - start);
    }
    return median(times);
}

}  // namespace

int main()
{
    // (2) first, on all cores, before (1) pins the thread.
    const PlantedClass c = make_planted_class({CLASS, 1000, 3000, 7});
    double words = 0;
    for (const QString& t : c.texts)
        words += static_cast<double>(normalized_words(t).size());
    const double fingerprint_start = wall_seconds();
    std::vector<SimilarityText> texts(static_cast<std::size_t>(c.texts.size()));
    {
        const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < cores; ++t)
            workers.emplace_back([&, t] {
                for (std::size_t i = t; i < texts.size(); i += cores)
                    texts[i] = fingerprint_text(c.students.at(static_cast<int>(i)), c.texts.at(static_cast<int>(i)));
            });
        for (std::thread& w : workers)
            w.join();
    }
    const double fingerprinting = wall_seconds() - fingerprint_start;
    double prints = 0;
    for (const SimilarityText& t : texts)
        prints += static_cast<double>(t.prints.size());
    const std::vector<std::uint64_t> given = given_text_hashes(c.question);
    std::printf("%d essays, %.0f words on average, %.0f fingerprints each (%.1f KB as 8-byte hash and 4-byte "
                "position); fingerprinted in %.3f s on %u cores\n",
                CLASS, words / CLASS, prints / CLASS, prints / CLASS * 12 / 1024, fingerprinting,
                std::max(1U, std::thread::hardware_concurrency()));

    SimilarityOptions all_cores;
    SimilarityOptions one_core;
    one_core.threads = 1;
    std::size_t found = 0;
    const double index_all = median_wall([&] { found = check_similarity(texts, given, all_cores).pairs.size(); });
    const double pairs_all = median_wall([&] { check_similarity_all_pairs(texts, given, all_cores); });
    const double index_one = median_wall([&] { check_similarity(texts, given, one_core); });
    const double pairs_one = median_wall([&] { check_similarity_all_pairs(texts, given, one_core); });
    std::printf("check of %d essays (%zu pairs listed, passages included for the index), medians of %d:\n", CLASS,
                found, CHECKS);
    std::printf("  all cores: index %.3f s, every pair %.3f s: %.1f times faster\n", index_all, pairs_all,
                pairs_all / index_all);
    std::printf("  one core:  index %.3f s, every pair %.3f s: %.1f times faster\n", index_one, pairs_one,
                pairs_one / index_one);
    std::printf("index on all cores under 1 s: %s\n", index_all < 1.0 ? "met" : "NOT MET");

    // (1) on one pinned core.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                sched_setaffinity(0, sizeof one, &one);
                break;
            }
        }
    }
    std::vector<QByteArray> essays;
    for (int i = 0; i < ESSAYS; ++i)
        essays.push_back(make_essay_docx({1000 + (i * 37) % 2000, unsigned(300 + i), EssayTypeface(i % 3)}));
    seconds_to_mark(essays, true);  // warm-up
    std::vector<double> with;
    std::vector<double> without;
    std::vector<double> ratios;
    for (int round = 0; round < ROUNDS; ++round) {
        if (round % 2 == 0) {
            without.push_back(seconds_to_mark(essays, false));
            with.push_back(seconds_to_mark(essays, true));
        } else {
            with.push_back(seconds_to_mark(essays, true));
            without.push_back(seconds_to_mark(essays, false));
        }
        ratios.push_back(with.back() / without.back());
    }
    const double ratio = median(ratios);
    std::printf("marking %d DOCX essays of 1,000 to 3,000 words: %.3f s, with fingerprints %.3f s (CPU time, "
                "medians of %d rounds)\n",
                ESSAYS, median(without), median(with), ROUNDS);
    std::printf("ratio with/without: %.3f (goal <= 1.15) %s\n", ratio, ratio <= 1.15 ? "met" : "NOT MET");
    return 0;
}
