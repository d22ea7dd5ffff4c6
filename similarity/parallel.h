#pragma once

#include "similarity/similarity_check.h"

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

// The threads a check runs on: the options' number, or every core, and never more than its jobs.
inline int thread_count(const SimilarityOptions& options, std::size_t jobs)
{
    int threads = options.threads;
    if (threads <= 0) {
        const unsigned cores = std::thread::hardware_concurrency();
        threads = cores > 0 ? static_cast<int>(cores) : 1;
    }
    return std::max(1, std::min(threads, static_cast<int>(std::max<std::size_t>(1, jobs))));
}

// job(t) for t in [0, threads), job(0) on the calling thread.
template <typename Job>
void run_parallel(int threads, Job job)
{
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t)
        workers.emplace_back(job, t);
    job(0);
    for (std::thread& w : workers)
        w.join();
}
