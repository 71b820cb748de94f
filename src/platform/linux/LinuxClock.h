#pragma once

#include "platform/Clock.h"

#include <ctime>
#include <locale.h>

namespace platform {

// The clock text of a time under a locale: hours, minutes and seconds in the 24-hour form, two
// ASCII digits each, whatever the locale's own time format.
std::string ClockTextIn(locale_t locale, const std::tm& time);

// The date with the user's LC_TIME, which the program entry takes from the environment; the
// clock text as ClockTextIn.
class LinuxClock : public Clock {
public:
    std::string TimeText() override;
    std::string DateText() override;
    int MinuteOfHour() override;
};

} // namespace platform
