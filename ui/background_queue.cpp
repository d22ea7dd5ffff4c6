#include "ui/background_queue.h"

BackgroundQueue::BackgroundQueue(QObject* parent)
    : QObject(parent)
{
}

BackgroundQueue::~BackgroundQueue()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
    // The outcomes it posted meanwhile go with this object (QObject drops its posted events).
}

void BackgroundQueue::drop_waiting()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    pending_ -= static_cast<int>(jobs_.size());
    jobs_.clear();
}

void BackgroundQueue::enqueue(std::function<void()> job)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    // Started with the first job: a page that never reads anything costs no thread.
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    wake_.notify_one();
}

void BackgroundQueue::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Jobs still waiting at the end are run: a save must not be lost with the window.
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}
