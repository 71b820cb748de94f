#pragma once

#include "platform/Clock.h"

#include <ctime>
#include <locale.h>

namespace platform {

// The clock text of a time under a locale: its long time format when that is a 24-hour one,
// else hours, minutes and seconds in the 24-hour form.
std::string ClockTextIn(locale_t locale, const std::tm& time);

// Formats with the user's LC_TIME, which the program entry takes from the environment.
class LinuxClock : public Clock {
public:
    std::string TimeText() override;
    std::string DateText() override;
    int MinuteOfHour() override;
};

} // namespace platform
