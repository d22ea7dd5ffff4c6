#pragma once

#include "app/export_actions.h"

#include <QThread>

#include <condition_variable>
#include <mutex>

// Holds the export's write on its thread until opened, and notes which thread that is. Standard
// locks, which ThreadSanitizer sees.
class WriteGate
{
public:
    WriteGate()
    {
        set_export_write_hook([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            writer_ = QThread::currentThread();
            entered_ = true;
            changed_.wait(lock, [this] { return open_; });
        });
    }
    ~WriteGate()
    {
        open();
        set_export_write_hook({});
    }
    WriteGate(const WriteGate&) = delete;
    WriteGate& operator=(const WriteGate&) = delete;

    bool entered()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return entered_;
    }
    QThread* writer()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return writer_;
    }
    void open()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
    QThread* writer_ = nullptr;
};
