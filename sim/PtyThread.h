#pragma once

#include "sim/PtyLine.h"

#include <ctime>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <utility>

namespace quillset::sim {

// The start and stop of a simulator's thread: the line it serves, the pipe that wakes it and
// the flags its owner's callers and the thread itself read under the owner's mutex.
class PtyThread {
public:
    // The owner stops the thread before its state goes: the thread works on that state.
    explicit PtyThread(std::mutex& mutex) : mutex_(mutex) {}
    PtyThread(const PtyThread&) = delete;
    PtyThread& operator=(const PtyThread&) = delete;

    // Opens a fresh line, runs prepare under the mutex and starts run on the thread. True at
    // once when the thread runs already; false when no line can be had.
    bool Start(const std::function<void()>& prepare, std::function<void()> run) {
        if (thread_.joinable())
            return true;
        if (!wake.Open() || !line.Open())
            return false;
        {
            const std::lock_guard lock(mutex_);
            running_ = true;
            stopping_ = false;
            prepare();
        }
        thread_ = std::thread(std::move(run));
        return true;
    }

    // Asks the thread to end, waits for it and runs cleanup under the mutex; the line is closed
    // before cleanup runs. Nothing when no thread runs.
    void Stop(const std::function<void()>& cleanup) {
        if (!thread_.joinable())
            return;
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake.Signal();
        thread_.join();
        const std::lock_guard lock(mutex_);
        running_ = false;
        line.Close();
        cleanup();
    }

    // The processor time the thread has used so far; 0 when it does not run.
    double CpuSeconds() {
        clockid_t clock{};
        timespec used{};
        if (!thread_.joinable() || pthread_getcpuclockid(thread_.native_handle(), &clock) != 0 ||
            clock_gettime(clock, &used) != 0)
            return 0;
        return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
    }

    // Under the mutex: between Start and the end of Stop, for the owner's callers.
    bool Running() const { return running_; }
    // Under the mutex: the thread is to return, for the thread's loop.
    bool Stopping() const { return stopping_; }

    // The thread's own while it runs; the owner's before Start and after Stop.
    PtyLine line;
    WakePipe wake;

private:
    std::mutex& mutex_;
    std::thread thread_;
    bool running_ = false;
    bool stopping_ = false;
};

} // namespace quillset::sim
