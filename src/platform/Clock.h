#pragma once

#include <string>

namespace platform {

// The local time as the user's locale writes it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::string TimeText() = 0; // long time format
    virtual std::string DateText() = 0; // short date format
    virtual int MinuteOfHour() = 0;
};

} // namespace platform
