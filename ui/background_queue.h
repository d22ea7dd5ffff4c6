#pragma once

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

// A thread of its own for the window's slow work (the database, a zip), so that the GUI thread
// never waits on it: jobs run one after another in the order posted, and each job's outcome is
// handed to its `done` on the thread that made the queue, in the same order. A job must not touch
// widgets or anything the GUI thread changes; it gets values and returns one.
class BackgroundQueue : public QObject
{
public:
    explicit BackgroundQueue(QObject* parent = nullptr);
    // Waits for the job being run and the jobs still waiting (drop_waiting() first to skip them);
    // outcomes not yet handed over are dropped with the queue.
    ~BackgroundQueue() override;
    BackgroundQueue(const BackgroundQueue&) = delete;
    BackgroundQueue& operator=(const BackgroundQueue&) = delete;

    // Runs `work()` on the queue's thread, then `done(outcome)` on this object's thread. Both are
    // copied; the outcome need only be movable.
    template <class Work, class Done>
    void post(Work work, Done done)
    {
        using Outcome = decltype(work());
        ++pending_;
        enqueue([this, work = std::move(work), done = std::move(done)]() mutable {
            auto outcome = std::make_shared<Outcome>(work());
            hand_over([done = std::move(done), outcome]() mutable { done(std::move(*outcome)); });
        });
    }

    // Jobs posted whose outcome has not been handed over yet.
    int pending() const { return pending_; }

    // Forgets the jobs that have not started; their `done` is never called.
    void drop_waiting();

private:
    void enqueue(std::function<void()> job);
    void run();
    // From the queue's thread: `delivery` is run on this object's thread, after those before it.
    // It crosses under mutex_ rather than inside Qt's event, so that ThreadSanitizer, which cannot
    // see Qt's locks, sees the outcome written before it is read.
    void hand_over(std::function<void()> delivery);
    void deliver_next();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::deque<std::function<void()>> deliveries_;
    bool stopping_ = false;
    int pending_ = 0;  // on this object's thread only
    std::thread thread_;
};
