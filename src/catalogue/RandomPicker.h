#pragma once

#include <cstdint>

namespace catalogue {

// The shuffle's generator: a fixed start, never seeded from the clock, so that the minute of
// the hour is what varies the picks between runs.
class RandomPicker {
public:
    // A number from 0 to n - 1.
    std::uint32_t Draw(std::uint32_t n)
    {
        state_ = state_ * 134775813u + 1u;
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state_) * n) >> 32);
    }
    std::uint32_t State() const { return state_; }

private:
    std::uint32_t state_ = 0;
};

} // namespace catalogue
