// The floor program: does the least any grader must do with each file given (see floor.h), so the
// command-line marker can be timed against it over the same folder.
//   grading_floor [--threads N] FILE...
// With --threads, N threads take the files in turn from one queue, as a marker on N cores would;
// 0 is a thread per CPU the process may use.
#include "floor.h"

#include <QDebug>
#include <QString>

#include <poppler-qt5.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

int allowed_cpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(1, CPU_COUNT(&set)) : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
    int first = 1;
    int threads = 1;
    if (argc > 2 && std::strcmp(argv[1], "--threads") == 0) {
        threads = std::atoi(argv[2]);
        if (threads <= 0)
            threads = allowed_cpus();
        first = 3;
    }
    std::atomic<int> next{first};
    std::atomic<long long> total{0};
    const auto work = [&] {
        long long sum = 0;
        for (int i = next++; i < argc; i = next++)
            sum += floor_file(QString::fromLocal8Bit(argv[i]));
        total += sum;
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& thread : pool)
        thread.join();
    std::printf("%lld\n", total.load());
    return 0;
}
