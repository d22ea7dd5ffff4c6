#include "ui/background_queue.h"

#include <QMetaObject>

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
    // The outcomes it handed over meanwhile go with this object (QObject drops its posted events).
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

void BackgroundQueue::hand_over(std::function<void()> delivery)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        deliveries_.push_back(std::move(delivery));
    }
    QMetaObject::invokeMethod(
        this, [this] { deliver_next(); }, Qt::QueuedConnection);
}

void BackgroundQueue::deliver_next()
{
    std::function<void()> delivery;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (deliveries_.empty())
            return;
        delivery = std::move(deliveries_.front());
        deliveries_.pop_front();
    }
    --pending_;
    delivery();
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
