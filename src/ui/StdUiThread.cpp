/*
 * Runs functions handed over by other threads one at a time on a thread of its own, while each
 * caller waits. Invoke queues a pointer to a Call on its stack, Loop or ProcessMessages takes it
 * through RunOne, and answered releases the caller.
 */
#include "ui/StdUiThread.h"

namespace ui {

StdUiThread::StdUiThread()
    : thread_([this] { Loop(); })
{
}

StdUiThread::~StdUiThread()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Its notify also wakes Loop, which finds stopping_ set and nothing waiting and returns, so
    // the join can end.
    RefuseHandOvers();
    thread_.join();
}

bool StdUiThread::Invoke(std::function<void()> fn)
{
    // Queueing from the UI thread would make it wait for itself, so fn runs directly.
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

void StdUiThread::ProcessMessages()
{
    if (!OnUiThread()) {
        return;
    }
    std::unique_lock lock(mutex_);
    // The count is fixed at the start, so calls arriving meanwhile cannot prolong this loop.
    for (auto pending = waiting_.size(); pending > 0 && !waiting_.empty(); --pending) {
        RunOne(lock);
    }
}

void StdUiThread::RefuseHandOvers()
{
    const std::lock_guard lock(mutex_);
    refused_ = true;
    for (Call* call : waiting_) {
        call->answered = true;
    }
    waiting_.clear();
    changed_.notify_all();
}

void StdUiThread::Loop()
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

void StdUiThread::RunOne(std::unique_lock<std::mutex>& lock)
{
    Call* call = waiting_.front();
    waiting_.pop_front();
    // Unlocked, fn may itself call Invoke or ProcessMessages.
    lock.unlock();
    (*call->fn)();
    lock.lock();
    call->ran = true;
    call->answered = true;
    changed_.notify_all();
}

} // namespace ui
