#pragma once

#include "platform/UiThread.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ui {

// A UI thread of its own, made of the standard library only: for the worker tests, which run
// under the thread sanitizer without Qt.
class StdUiThread final : public platform::UiThread {
public:
    StdUiThread();
    // Refuses what is still waiting and joins the thread.
    ~StdUiThread() override;
    StdUiThread(const StdUiThread&) = delete;
    StdUiThread& operator=(const StdUiThread&) = delete;

    [[nodiscard]] bool Invoke(std::function<void()> fn) override;
    // On the UI thread: runs the hand-overs waiting now. Elsewhere it does nothing.
    void ProcessMessages() override;
    void RefuseHandOvers() override;

    bool OnUiThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    // Lives on the asking worker's stack while it waits.
    struct Call {
        std::function<void()>* fn;
        bool answered = false;
        bool ran = false;
    };
    void Loop();
    // Runs one waiting call; the lock is released while fn runs.
    void RunOne(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Call*> waiting_; // guarded by mutex_
    bool refused_ = false; // guarded by mutex_
    bool stopping_ = false; // guarded by mutex_
    std::thread thread_; // last: started once the members above exist
};

} // namespace ui
