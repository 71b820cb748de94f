#include "RequestLog.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace server {

namespace {

// Targets reach 8 KiB; the log keeps the beginning, which is what identifies a request.
constexpr std::size_t kMaxLoggedText = 2048;

void AppendEscaped(std::string& line, std::string_view text)
{
    if (text.empty()) {
        line += '-';
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    const bool cut = text.size() > kMaxLoggedText;
    for (const char c : text.substr(0, kMaxLoggedText)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f || c == '\\') {
            line += "\\x";
            line += kHex[byte >> 4];
            line += kHex[byte & 0x0f];
        } else {
            line += c;
        }
    }
    if (cut) {
        line += "...";
    }
}

// With the calendar of <chrono>, not gmtime_r: that takes the C library's time zone lock, which
// every connection thread would queue for.
std::string IsoTime(std::chrono::system_clock::time_point time)
{
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date { day };
    const std::chrono::hh_mm_ss clock { std::chrono::floor<std::chrono::milliseconds>(time - day) };
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
        static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
        static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
        static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()),
        static_cast<int>(clock.subseconds().count()));
    return text;
}

} // namespace

std::string FormatLogLine(const LogRecord& record)
{
    std::string line = IsoTime(record.time);
    line += ' ';
    AppendEscaped(line, record.clientAddress);
    line += ' ';
    AppendEscaped(line, record.method);
    line += ' ';
    AppendEscaped(line, record.target);
    line += ' ';
    line += std::to_string(record.status);
    line += ' ';
    line += std::to_string(record.bytesSent);
    line += '\n';
    return line;
}

RequestLog::RequestLog(std::FILE* out)
    : fd_(::fileno(out))
{
    // Whatever was printed before the first request goes first.
    std::fflush(out);
}

void RequestLog::Write(const LogRecord& record)
{
    const std::string line = FormatLogLine(record);
    // One write per line, straight to the file: a line of up to PIPE_BUF bytes arrives whole
    // in a pipe (and in a file, whose position the kernel moves for each write at once), so
    // such lines need no lock of ours and every connection thread writes its own. A longer
    // one may arrive in parts and takes the lock alone.
    if (line.size() <= PIPE_BUF) {
        const std::shared_lock lock(mutex_);
        WriteAll(line);
    } else {
        const std::unique_lock lock(mutex_);
        WriteAll(line);
    }
}

void RequestLog::WriteAll(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return; // nowhere to log to: the requests are still answered
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace server
