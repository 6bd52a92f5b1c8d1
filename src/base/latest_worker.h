#pragma once
// A thread of its own that runs the newest job it is given: a job given while
// another one still waits takes that one's place, so that only the last of
// many quick requests is worked on. The job and what it holds pass from the
// giving thread to the worker under the standard library's lock, which every
// thread checker understands.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace mf {

class LatestWorker {
public:
    LatestWorker() = default;
    LatestWorker(const LatestWorker&) = delete;
    LatestWorker& operator=(const LatestWorker&) = delete;

    // A waiting job is dropped; the running one is finished first.
    ~LatestWorker() {
        std::function<void()> dropped;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
            dropped = std::exchange(next_, nullptr);
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    // Runs `job` in the worker's thread (started with the first job), after
    // the running one; a job still waiting is dropped in its favour.
    void post(std::function<void()> job) {
        std::function<void()> dropped;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            dropped = std::exchange(next_, std::move(job));
            if (!thread_.joinable())
                thread_ = std::thread([this] { run(); });
        }
        wake_.notify_all();
    }

    // Returns once no job waits or runs.
    void wait_idle() {
        std::unique_lock<std::mutex> hold(lock_);
        idle_.wait(hold, [this] { return !next_ && !running_; });
    }

private:
    void run() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [this] { return stop_ || next_; });
            if (stop_)
                return;
            std::function<void()> job = std::exchange(next_, nullptr);
            running_ = true;
            hold.unlock();
            job();
            job = nullptr; // what it holds goes here, not under the lock
            hold.lock();
            running_ = false;
            idle_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_; // a job came, or the worker is to stop
    std::condition_variable idle_; // a job ended
    std::function<void()> next_;
    bool running_ = false;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace mf
