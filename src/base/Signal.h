#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace ui {

// A minimal change signal. The Qt view subscribes one slot per control; tests may add their own.
template <class... Args> class Signal {
public:
    using Slot = std::function<void(Args...)>;

    void Connect(Slot slot) { slots_.push_back(std::move(slot)); }
    void DisconnectAll() { slots_.clear(); }

    void Emit(Args... args) const
    {
        for (const auto& slot : slots_) {
            slot(args...);
        }
    }

private:
    std::vector<Slot> slots_;
};

} // namespace ui
