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

} // namespace

std::string LinuxClock::TimeText()
{
    return Format("%X");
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
