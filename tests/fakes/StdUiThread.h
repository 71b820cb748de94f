#pragma once

#include "platform/UiThread.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace fakes {

// A UI thread of its own, made of the standard library only: for the worker tests, which run
// under the thread sanitizer without Qt, and for the benchmarks and integration tests that
// drive the program's parts without a view.
class StdUiThread final : public platform::UiThread {
public:
    StdUiThread()
        : thread_([this] { Loop(); })
    {
    }
    // Refuses what is still waiting and joins the thread.
    ~StdUiThread() override
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        RefuseHandOvers();
        thread_.join();
    }
    StdUiThread(const StdUiThread&) = delete;
    StdUiThread& operator=(const StdUiThread&) = delete;

    [[nodiscard]] bool Invoke(std::function<void()> fn) override
    {
        if (OnUiThread()) {
            {
                const std::lock_guard lock(mutex_);
                if (refused_) {
                    return false;
                }
            }
            fn();
            return true;
        }
        Call call { &fn };
        std::unique_lock lock(mutex_);
        if (refused_) {
            return false;
        }
        waiting_.push_back(&call);
        changed_.notify_all();
        changed_.wait(lock, [&call] { return call.answered; });
        return call.ran;
    }

    // On the UI thread: runs the hand-overs waiting now. Elsewhere it does nothing.
    void ProcessMessages() override
    {
        if (!OnUiThread()) {
            return;
        }
        std::unique_lock lock(mutex_);
        for (auto pending = waiting_.size(); pending > 0 && !waiting_.empty(); --pending) {
            RunOne(lock);
        }
    }

    void RefuseHandOvers() override
    {
        const std::lock_guard lock(mutex_);
        refused_ = true;
        for (Call* call : waiting_) {
            call->answered = true;
        }
        waiting_.clear();
        changed_.notify_all();
    }

    bool OnUiThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    // Lives on the asking worker's stack while it waits.
    struct Call {
        std::function<void()>* fn;
        bool answered = false;
        bool ran = false;
    };

    void Loop()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (waiting_.empty()) {
                return;
            }
            RunOne(lock);
        }
    }

    // Runs one waiting call; the lock is released while fn runs.
    void RunOne(std::unique_lock<std::mutex>& lock)
    {
        Call* call = waiting_.front();
        waiting_.pop_front();
        lock.unlock();
        (*call->fn)();
        lock.lock();
        call->ran = true;
        call->answered = true;
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Call*> waiting_; // guarded by mutex_
    bool refused_ = false; // guarded by mutex_
    bool stopping_ = false; // guarded by mutex_
    std::thread thread_; // last: started once the members above exist
};

} // namespace fakes
