#pragma once

#include <string>

namespace platform {

// The local time and date.
class Clock {
public:
    virtual ~Clock() = default;
    // HH:MM:SS, 24-hour, two digits each (14:05:09), in every locale: the recording window
    // compares it with typed times and names files by it.
    virtual std::string TimeText() = 0;
    virtual std::string DateText() = 0; // the user's short date format
    virtual int MinuteOfHour() = 0;
};

} // namespace platform
