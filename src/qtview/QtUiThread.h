#pragma once

#include "platform/UiThread.h"

#include <QObject>

#include <functional>
#include <mutex>

namespace qtview {

// The hand-over through Qt's event loop. Made on the UI thread.
class QtUiThread final : public platform::UiThread {
public:
    QtUiThread() = default;
    QtUiThread(const QtUiThread&) = delete;
    QtUiThread& operator=(const QtUiThread&) = delete;

    [[nodiscard]] bool Invoke(std::function<void()> fn) override;
    void ProcessMessages() override;
    void KeepPaintingUntil(const std::function<bool()>& done) override;
    void RefuseHandOvers() override;
    bool QuitRequested() const override { return quitRequested_; }
    // A wait in progress sees QuitRequested.
    void RequestQuit() override;

private:
    // Lives on the UI thread: the queued calls are delivered to it there.
    QObject context_;
    std::mutex mutex_;
    bool refused_ = false; // guarded by mutex_
    int waiting_ = 0; // hand-overs posted and not yet answered; guarded by mutex_
    bool quitRequested_ = false; // UI thread
};

} // namespace qtview
