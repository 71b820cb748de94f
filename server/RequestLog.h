#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace server {

struct LogRecord {
    std::chrono::system_clock::time_point time;
    std::string_view clientAddress;
    std::string_view method;
    std::string_view target;
    int status = 0;
    std::uint64_t bytesSent = 0; // body bytes
};

// "2024-05-01T12:00:00.123Z 127.0.0.1 GET /flv.php?param=... 200 42": one line per
// request, fields separated by single blanks. Method and target come from the client,
// so every byte that could split or forge a line or field is written as \xHH.
std::string FormatLogLine(const LogRecord& record);

// The log is written by all connection threads; each line goes out whole and at once, so
// that a reader (a terminal, a test, a log collector) sees it as soon as it is written.
// Written with the file's descriptor, past the stream's buffer.
class RequestLog {
public:
    explicit RequestLog(std::FILE* out);
    void Write(const LogRecord& record);

private:
    void WriteAll(std::string_view text);

    std::shared_mutex mutex_; // shared: a line written at once; alone: one in parts
    int fd_;
};

} // namespace server
