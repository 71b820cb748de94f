#include "Server.h"

#include "DownloadStats.h"
#include "IdlePage.h"
#include "RequestLog.h"
#include "Resolver.h"
#include "UpdateFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace server {

namespace {

using httplib::Request;
using httplib::Response;
using HandlerResponse = httplib::Server::HandlerResponse;

// Large enough that five parallel downloads keep the loopback busy, small enough that
// they cost a few MiB however big the files are.
constexpr std::size_t kStreamChunkBytes = 512 * 1024;
// A short hint for a client that honours it; the program retries on its own schedule.
constexpr const char* kRetryAfterSeconds = "10";

constexpr const char* kPlainText = "text/plain; charset=utf-8";

// An update file opened for one response; closed when the response is done with it.
class OpenFile {
public:
    explicit OpenFile(int fd)
        : fd_(fd)
    {
    }
    ~OpenFile() { ::close(fd_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int Fd() const { return fd_; }
    // At least `size` bytes. The first piece asked for is the largest, so a small file gets
    // a buffer of its own size, not a whole chunk that would be mapped and unmapped again for
    // each answer; HEAD reads nothing and gets none.
    char* Buffer(std::size_t size)
    {
        if (bufferSize_ < size) {
            buffer_ = std::make_unique_for_overwrite<char[]>(size);
            bufferSize_ = size;
        }
        return buffer_.get();
    }

private:
    int fd_;
    std::unique_ptr<char[]> buffer_;
    std::size_t bufferSize_ = 0;
};

const char* ReasonText(int status)
{
    switch (status) {
    case 400:
        return "bad request";
    case 404:
        return "not found";
    case 413:
        return "request too large";
    case 414:
        return "request target too long";
    case 416:
        return "range not satisfiable";
    default:
        return "error";
    }
}

void Refuse(Response& res, int status, std::string_view reason)
{
    res.status = status;
    res.set_content(std::to_string(status) + " " + std::string(reason) + "\r\n", kPlainText);
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The client writes as %XX only what libcurl would refuse or cut ("%" itself, blanks and
// controls, bytes above 0x7e, "#"); each %XX is decoded once, so the result is the address
// exactly as the entry holds it. A "%" without two hex digits is the address's own, and "+"
// is not a blank here.
std::string DecodePercentOnce(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0
            && HexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// The address follows the first "param=" that starts a parameter and runs to the end of
// the target: "&", "?" and "=" go unencoded, so everything after it belongs to it.
std::optional<std::string_view> ParamAddress(std::string_view target)
{
    const auto question = target.find('?');
    if (question == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view query = target.substr(question + 1);
    constexpr std::string_view kParam = "param=";
    for (std::size_t start = 0;;) {
        if (query.substr(start, kParam.size()) == kParam) {
            return query.substr(start + kParam.size());
        }
        const auto ampersand = query.find('&', start);
        if (ampersand == std::string_view::npos) {
            return std::nullopt;
        }
        start = ampersand + 1;
    }
}

void AnswerResolver(Resolver& resolver, const Request& req, Response& res)
{
    const auto address = ParamAddress(req.target);
    if (!address) {
        return Refuse(res, 400, "missing param");
    }
    const ResolverAnswer answer = resolver.Resolve(DecodePercentOnce(*address));
    res.status = HttpStatus(answer);
    if (res.status == 503) {
        res.set_header("Retry-After", kRetryAfterSeconds);
    }
    res.set_header("Cache-Control", "no-store");
    // The player asks from its local page: a public answer that any page may read.
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_content(AnswerText(answer), kPlainText);
}

void AnswerUpdateFile(const UpdateFolder& updateFolder, const Request& req, Response& res)
{
    // req.path is percent-decoded once by httplib; Resolve checks the decoded name.
    const auto real
        = updateFolder.Resolve(std::string_view(req.path).substr(kUpdateFilePrefix.size()));
    const int fd = real ? ::open(real->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW) : -1;
    if (fd < 0) {
        return Refuse(res, 404, "not found");
    }
    auto file = std::make_shared<OpenFile>(fd);
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return Refuse(res, 404, "not found");
    }
    const auto sizeBytes = static_cast<std::size_t>(info.st_size);
    // Public files, which the player's page scripts (hls.js) may also fetch.
    res.set_header("Access-Control-Allow-Origin", "*");
    if (sizeBytes == 0) {
        res.set_content("", "application/octet-stream");
        return;
    }

    Exchange* exchange = CurrentExchange();
    if (exchange != nullptr) {
        exchange->streamed = true;
    }
    // httplib asks for the next piece at `offset` (also for a Range request); each call
    // reads one chunk, so memory stays at one chunk per download.
    res.set_content_provider(sizeBytes, "application/octet-stream",
        [file, exchange](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            const std::size_t want = std::min(length, kStreamChunkBytes);
            char* buffer = file->Buffer(want);
            ssize_t got = 0;
            do {
                got = ::pread(file->Fd(), buffer, want, static_cast<off_t>(offset));
            } while (got < 0 && errno == EINTR);
            // A file cut short under us ends the transfer: a short body with the announced
            // length would pass for a complete one.
            if (got <= 0) {
                return false;
            }
            if (!sink.write(buffer, static_cast<std::size_t>(got))) {
                return false;
            }
            if (exchange != nullptr) {
                exchange->streamedBytes += static_cast<std::uint64_t>(got);
            }
            return true;
        });
}

} // namespace

void InstallServices(HttpServer& http, const UpdateFolder& updateFolder, Resolver& resolver,
    RequestLog& log, DownloadStats& stats)
{
    // One dispatcher instead of httplib's regular-expression routes: paths come from the
    // client, are up to 8 KiB long, and must match exactly.
    http.set_pre_routing_handler([&updateFolder, &resolver, &stats](
                                     const Request& req, Response& res) {
        if (req.method != "GET" && req.method != "HEAD") {
            return HandlerResponse::Unhandled;
        }
        const std::string_view path = req.path;
        if (path == kIdlePagePath) {
            res.set_header("Cache-Control", "no-cache");
            res.set_content(
                IdlePageHtml(stats.Read(), updateFolder.List()), "text/html; charset=utf-8");
        } else if (path == kResolverPath) {
            AnswerResolver(resolver, req, res);
        } else if (path == kUpdateListPath) {
            res.set_header("Cache-Control", "no-store");
            res.set_content(updateFolder.ListAnswer(), kPlainText);
        } else if (path.starts_with(kUpdateFilePrefix) && path.size() > kUpdateFilePrefix.size()) {
            AnswerUpdateFile(updateFolder, req, res);
        } else {
            return HandlerResponse::Unhandled; // httplib answers 404
        }
        return HandlerResponse::Handled;
    });

    const httplib::Server::HandlerWithResponse errorBody = [](const Request&, Response& res) {
        if (res.body.empty() && !res.content_provider_) {
            res.set_content(
                std::to_string(res.status) + " " + ReasonText(res.status) + "\r\n", kPlainText);
        }
        return HandlerResponse::Handled;
    };
    http.set_error_handler(errorBody);

    http.set_logger([&log, &stats](const Request& req, const Response& res) {
        const Exchange* exchange = CurrentExchange();
        LogRecord record;
        record.time = std::chrono::system_clock::now();
        record.clientAddress
            = exchange != nullptr ? std::string_view(exchange->clientAddress) : req.remote_addr;
        record.method = exchange != nullptr ? std::string_view(exchange->method) : req.method;
        record.target = exchange != nullptr ? std::string_view(exchange->target) : req.target;
        record.status = res.status;
        if (exchange != nullptr && exchange->streamed) {
            record.bytesSent = exchange->streamedBytes;
        } else if (req.method != "HEAD") {
            record.bytesSent = res.body.size();
        }
        log.Write(record);
        stats.Count(req.method, req.path, res.status, record.bytesSent);
    });
}

} // namespace server
