#include "batch/batch_marker.h"

#include "grading/assignment_grader.h"

#include <QThread>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Runs `mark` over `total` inputs on up to `jobs` threads and delivers in input order, until
// `stopped` says so.
template <typename Result, typename Mark, typename Deliver, typename Stopped>
void run_in_order(int total, int jobs, const Mark& mark, const Deliver& deliver, const Stopped& stopped)
{
    const int threads = std::min(std::max(jobs, 1), total);
    if (threads <= 1) {
        for (int i = 0; i < total && !stopped(); ++i) {
            Result result = mark(i);
            if (stopped())
                return;
            deliver(i, result);
        }
        return;
    }

    std::vector<std::optional<Result>> done(static_cast<size_t>(total));
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<int> next{0};
    int quit = 0;  // threads that have taken their last input; under `mutex`
    std::vector<std::thread> workers;
    workers.reserve(size_t(threads));
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = next++; i < total && !stopped(); i = next++) {
                Result result = mark(i);
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    done[size_t(i)] = std::move(result);
                }
                ready.notify_one();
            }
            {
                const std::lock_guard<std::mutex> lock(mutex);
                ++quit;
            }
            ready.notify_one();
        });
    }
    for (int i = 0; i < total && !stopped(); ++i) {
        std::optional<Result> result;
        {
            std::unique_lock<std::mutex> lock(mutex);
            ready.wait(lock, [&] { return done[size_t(i)].has_value() || quit == threads; });
            // Every thread gone with this input not marked: they were stopped.
            if (!done[size_t(i)])
                break;
            result = std::move(done[size_t(i)]);
            done[size_t(i)].reset();
        }
        // A result marked after the stop may be the stop itself (its read cut short), not the file's.
        if (stopped())
            break;
        deliver(i, *result);
    }
    for (std::thread& worker : workers)
        worker.join();
}

bool never()
{
    return false;
}

}  // namespace

void mark_submissions(const QVector<SubmissionInput>& inputs, const MarkingScheme& scheme, int jobs,
                      const std::function<void(int, const GradingResult&)>& deliver)
{
    run_in_order<GradingResult>(
        inputs.size(), jobs, [&](int i) { return AssignmentGrader(inputs.at(i).path, scheme).analyze(); }, deliver,
        never);
}

MarkedSubmission mark_one(const SubmissionInput& input, const MarkingScheme& scheme)
{
    return mark_one(input, scheme, nullptr);
}

MarkedSubmission mark_one(const SubmissionInput& input, const MarkingScheme& scheme, QString* plain_text)
{
    MarkedSubmission marked;
    marked.input = input;
    const FileDigest before = digest_file(input.path);
    AssignmentGrader grader(input.path, scheme);
    grader.plain_text = plain_text;
    marked.result = grader.analyze();
    if (before.known() && digest_file(input.path) == before)
        marked.file = before;
    return marked;
}

void mark_batch(const QVector<SubmissionInput>& inputs, const MarkingScheme& scheme, int jobs,
                const std::function<void(int, const MarkedSubmission&)>& deliver)
{
    run_in_order<MarkedSubmission>(
        inputs.size(), jobs, [&](int i) { return mark_one(inputs.at(i), scheme); }, deliver, never);
}

void mark_batch(const QVector<SubmissionInput>& inputs, const MarkingScheme& scheme, int jobs,
                const std::function<void(int, const MarkedSubmission&)>& deliver,
                const std::function<void(int, const QString&)>& read_text)
{
    mark_batch(inputs, scheme, jobs, deliver, read_text, never);
}

void mark_batch(const QVector<SubmissionInput>& inputs, const MarkingScheme& scheme, int jobs,
                const std::function<void(int, const MarkedSubmission&)>& deliver,
                const std::function<void(int, const QString&)>& read_text, const std::function<bool()>& stopped)
{
    const auto stop = [&] { return stopped && stopped(); };
    if (!read_text) {
        run_in_order<MarkedSubmission>(
            inputs.size(), jobs, [&](int i) { return mark_one(inputs.at(i), scheme); }, deliver, stop);
        return;
    }
    run_in_order<MarkedSubmission>(
        inputs.size(), jobs,
        [&](int i) {
            QString text;
            MarkedSubmission marked = mark_one(inputs.at(i), scheme, &text);
            read_text(i, text);
            return marked;
        },
        deliver, stop);
}

int usable_cpu_count()
{
    // QThread::idealThreadCount() counts every CPU of the machine, even under taskset or a
    // container's CPU set; more threads than CPUs allowed only contend.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return std::max(1, CPU_COUNT(&allowed));
    return std::max(1, QThread::idealThreadCount());
}
