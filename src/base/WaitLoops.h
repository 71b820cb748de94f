#pragma once

#include "base/Signal.h"
#include "platform/Dialogs.h"

#include <optional>
#include <string>

namespace app {

// Knows whether the UI thread is inside a wait that processes window messages: a modal
// message box or file dialog, the recording converter's wait, the update check. Requests from
// outside the windows (the desktop's media keys) delivered there must wait for its end, as the
// user's clicks do. UI thread only.
class WaitLoops {
public:
    void Enter() { ++depth_; }
    void Leave()
    {
        if (--depth_ == 0) {
            Ended.Emit();
        }
    }
    bool Waiting() const { return depth_ > 0; }
    // The outermost wait has returned (the caller is still in the handler that waited).
    ui::Signal<> Ended;

    class Scope {
    public:
        explicit Scope(WaitLoops& waits)
            : waits_(waits)
        {
            waits_.Enter();
        }
        ~Scope() { waits_.Leave(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        WaitLoops& waits_;
    };

private:
    int depth_ = 0;
};

// The program's dialogs, each counted as a wait while it is open.
class WaitCountingDialogs final : public platform::Dialogs {
public:
    WaitCountingDialogs(platform::Dialogs& dialogs, WaitLoops& waits)
        : dialogs_(dialogs)
        , waits_(waits)
    {
    }
    void ShowMessage(const std::string& text) override
    {
        const WaitLoops::Scope wait(waits_);
        dialogs_.ShowMessage(text);
    }
    std::optional<std::string> OpenFile(const std::string& filter) override
    {
        const WaitLoops::Scope wait(waits_);
        return dialogs_.OpenFile(filter);
    }

private:
    platform::Dialogs& dialogs_;
    WaitLoops& waits_;
};

} // namespace app
