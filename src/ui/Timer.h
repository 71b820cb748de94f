#pragma once

#include "base/Signal.h"
#include "ui/Controls.h"

#include <functional>

namespace ui {

// A timer as the forms use it: on while Enabled, ticking every IntervalMs. The view drives it
// with a real timer; tests call Tick.
class Timer {
public:
    Timer(Form& owner, int intervalMs, bool enabled = false)
        : intervalMs_(intervalMs)
        , enabled_(enabled)
    {
        owner.AddTimer(*this);
    }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    bool Enabled() const { return enabled_; }
    int IntervalMs() const { return intervalMs_; }
    // Ticks kept to the millisecond, for a timer that must not skip a second of the clock.
    bool Precise() const { return precise_; }
    void SetPrecise(bool precise) { precise_ = precise; }
    void SetEnabled(bool enabled)
    {
        if (enabled != enabled_) {
            enabled_ = enabled;
            Changed.Emit();
        }
    }
    void SetIntervalMs(int intervalMs)
    {
        if (intervalMs != intervalMs_) {
            intervalMs_ = intervalMs;
            Changed.Emit();
        }
    }
    // A held timer lets its ticks pass unheard, for as long as the program must not change
    // state (an update check); it stays enabled.
    void SetHeld(bool held) { held_ = held; }
    bool Held() const { return held_; }
    void Tick()
    {
        if (enabled_ && !held_ && OnTimer) {
            OnTimer();
        }
    }

    std::function<void()> OnTimer;
    Signal<> Changed;

private:
    int intervalMs_;
    bool enabled_;
    bool held_ = false;
    bool precise_ = false;
};

} // namespace ui
