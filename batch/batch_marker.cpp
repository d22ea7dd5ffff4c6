#include "batch/batch_marker.h"

#include "grading/assignment_grader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

void mark_submissions(const QVector<SubmissionInput>& inputs, const MarkingScheme& scheme, int jobs,
                      const std::function<void(int, const GradingResult&)>& deliver)
{
    const int total = inputs.size();
    const int threads = std::min(std::max(jobs, 1), total);
    if (threads <= 1) {
        for (int i = 0; i < total; ++i)
            deliver(i, AssignmentGrader(inputs.at(i).path, scheme).analyze());
        return;
    }

    std::vector<std::optional<GradingResult>> done(static_cast<size_t>(total));
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    workers.reserve(size_t(threads));
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = next++; i < total; i = next++) {
                GradingResult result = AssignmentGrader(inputs.at(i).path, scheme).analyze();
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    done[size_t(i)] = std::move(result);
                }
                ready.notify_one();
            }
        });
    }
    for (int i = 0; i < total; ++i) {
        GradingResult result;
        {
            std::unique_lock<std::mutex> lock(mutex);
            ready.wait(lock, [&] { return done[size_t(i)].has_value(); });
            result = std::move(*done[size_t(i)]);
            done[size_t(i)].reset();
        }
        deliver(i, result);
    }
    for (std::thread& worker : workers)
        worker.join();
}
