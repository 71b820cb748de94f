#include "platform/linux/LinuxClock.h"

#include <ctime>
#include <langinfo.h>
#include <string_view>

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

} // namespace

namespace {

// The recording window reads hours and minutes at fixed places of the clock text; a 12-hour
// text ("02:05:09 PM") would put other things there, so such locales get the 24-hour form.
const char* ClockFormat(std::string_view localeTimeFormat)
{
    for (const std::string_view piece : { "%I", "%l", "%p", "%P", "%r" }) {
        if (localeTimeFormat.find(piece) != std::string_view::npos) {
            return "%H:%M:%S";
        }
    }
    return "%X";
}

} // namespace

std::string ClockTextIn(locale_t locale, const std::tm& time)
{
    char buffer[128];
    const std::size_t n = ::strftime_l(
        buffer, sizeof buffer, ClockFormat(::nl_langinfo_l(T_FMT, locale)), &time, locale);
    return std::string(buffer, n);
}

std::string LinuxClock::TimeText()
{
    return Format(ClockFormat(::nl_langinfo(T_FMT)));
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
