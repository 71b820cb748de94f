#include "platform/linux/LinuxClock.h"

#include <ctime>

namespace platform {
namespace {

std::tm Now()
{
    const std::time_t t = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&t, &local);
    return local;
}

std::string Format(const char* format)
{
    const std::tm local = Now();
    char buffer[128];
    const std::size_t n = std::strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, n);
}

// The recording window compares the clock with typed times and names files by hours and
// minutes at fixed places, so the clock text is always 24-hour, two ASCII digits each. A
// locale's own %X is that form in some places only: others write "14.05.09", "kl. 14.05",
// " 9:05:09", "14時05分09秒", other digits or a 12-hour time, and would never match.
constexpr const char* kClockFormat = "%H:%M:%S";

} // namespace

std::string ClockTextIn(locale_t locale, const std::tm& time)
{
    char buffer[16];
    const std::size_t n = ::strftime_l(buffer, sizeof buffer, kClockFormat, &time, locale);
    return std::string(buffer, n);
}

std::string LinuxClock::TimeText()
{
    return Format(kClockFormat);
}

std::string LinuxClock::DateText()
{
    return Format("%x");
}

int LinuxClock::MinuteOfHour()
{
    return Now().tm_min;
}

} // namespace platform
