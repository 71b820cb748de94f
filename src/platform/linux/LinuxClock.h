#pragma once

#include "platform/Clock.h"

namespace platform {

// Formats with the user's LC_TIME, which the program entry takes from the environment.
class LinuxClock : public Clock {
public:
    std::string TimeText() override;
    std::string DateText() override;
    int MinuteOfHour() override;
};

} // namespace platform
