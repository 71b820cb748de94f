#pragma once

#include "platform/UiThread.h"

#include <functional>

namespace fakes {

// A hand-over driven by the test, on one thread: Invoke runs fn at once until hand-overs are
// refused; ProcessMessages runs the test's hook.
class FakeUiThread final : public platform::UiThread {
public:
    [[nodiscard]] bool Invoke(std::function<void()> fn) override
    {
        ++invoked;
        if (refused) {
            return false;
        }
        fn();
        return true;
    }
    void ProcessMessages() override
    {
        ++processed;
        if (onProcessMessages) {
            onProcessMessages();
        }
    }
    bool QuitRequested() const override { return quitRequested; }
    void RequestQuit() override { quitRequested = true; }
    void RefuseHandOvers() override
    {
        refused = true;
        if (onRefuse) {
            onRefuse();
        }
    }

    bool refused = false;
    bool quitRequested = false;
    int invoked = 0;
    int processed = 0;
    std::function<void()> onProcessMessages;
    std::function<void()> onRefuse;
};

} // namespace fakes
