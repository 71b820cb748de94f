#include "HttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace server {

namespace {

using Clock = std::chrono::steady_clock;

thread_local Exchange* t_exchange = nullptr;

// A request line longer than this is cut here and refused by httplib (its own limit is
// 8 KiB), so a client cannot make the line reader buffer without bound.
constexpr std::size_t kMaxRequestLine = 16 * 1024;
// Line and headers of a GET fit easily; a request that sends more is dropped.
constexpr std::uint64_t kMaxRequestBytes = 256 * 1024;
constexpr std::size_t kReadBufferSize = 2 * kMaxRequestLine;
// How often a connection that waits for its client looks whether the server is stopping.
constexpr std::chrono::milliseconds kStopCheckSlice { 100 };

int PollMs(Clock::time_point deadline)
{
    const auto left
        = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60'000));
}

using Stopping = std::function<bool()>;

// Waits for `events` until `deadline`, giving up early once the server is stopping so
// that a stalled client cannot hold up the end of the program.
bool WaitFor(int fd, short events, Clock::time_point deadline, const Stopping& stopping)
{
    for (;;) {
        const auto sliceEnd = std::min(deadline, Clock::now() + kStopCheckSlice);
        pollfd pfd { fd, events, 0 };
        const int ready = ::poll(&pfd, 1, PollMs(sliceEnd));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        if (stopping() || Clock::now() >= deadline) {
            return false;
        }
    }
}

void AddressText(const sockaddr_storage& address, std::string& ip, int& port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

// The parser sees the first "?" as the start of the query; later ones and blanks are
// escaped so that the line splits into exactly method, target and version.
std::string EscapeForParser(std::string_view target)
{
    std::string escaped;
    escaped.reserve(target.size() + 16);
    bool inQuery = false;
    for (const char c : target) {
        if (c == ' ') {
            escaped += "%20";
        } else if (c == '?' && inQuery) {
            escaped += "%3F";
        } else {
            inQuery = inQuery || c == '?';
            escaped += c;
        }
    }
    return escaped;
}

class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(int fd, std::chrono::milliseconds readTimeout,
        std::chrono::milliseconds writeTimeout, Stopping stopping)
        : fd_(fd)
        , stopping_(std::move(stopping))
        , readTimeout_(readTimeout)
        , writeTimeout_(writeTimeout)
        , buffer_(kReadBufferSize)
    {
    }

    std::string RemoteAddress() const
    {
        std::string ip;
        int port = 0;
        get_remote_ip_and_port(ip, port);
        return ip;
    }

    bool MustClose() const { return mustClose_; }

    // Waits for the first byte of the next request; false when the client stays silent
    // for `timeout` or the server is stopping.
    bool WaitForRequest(std::chrono::milliseconds timeout)
    {
        return begin_ < end_ || WaitFor(fd_, POLLIN, Clock::now() + timeout, stopping_);
    }

    // Reads the request line ahead of httplib, records it in `exchange` and hands the
    // parser a version it accepts.
    void BeginRequest(Exchange& exchange)
    {
        requestBytes_ = 0;
        pending_.clear();
        pendingOffset_ = 0;

        const auto deadline = Clock::now() + readTimeout_;
        std::size_t scanned = 0; // bytes after begin_ already searched for the line end
        const char* newline = nullptr;
        for (;;) {
            const std::size_t available = end_ - begin_;
            newline = static_cast<const char*>(
                std::memchr(buffer_.data() + begin_ + scanned, '\n', available - scanned));
            if (newline != nullptr || available >= kMaxRequestLine) {
                break;
            }
            scanned = available;
            if (Fill(deadline) <= 0) {
                return; // httplib reads what there is and refuses it
            }
        }

        std::string_view line;
        if (newline == nullptr) {
            line = std::string_view(buffer_.data() + begin_, kMaxRequestLine);
            begin_ += kMaxRequestLine;
            // An empty header block after the cut line; the rest of it is never read.
            mustClose_ = true;
        } else {
            const std::size_t length
                = static_cast<std::size_t>(newline - (buffer_.data() + begin_)) + 1;
            line = std::string_view(buffer_.data() + begin_, length);
            begin_ += length;
        }
        std::string_view content = line;
        while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) {
            content.remove_suffix(1);
        }

        const auto firstBlank = content.find(' ');
        const auto lastBlank = content.rfind(' ');
        if (firstBlank == std::string_view::npos) {
            exchange.method = content;
        } else {
            exchange.method = content.substr(0, firstBlank);
            const auto targetEnd = lastBlank > firstBlank ? lastBlank : content.size();
            exchange.target = content.substr(firstBlank + 1, targetEnd - firstBlank - 1);
        }

        if (newline == nullptr) {
            pending_ = std::string(content) + "\r\n\r\n";
        } else if (firstBlank != std::string_view::npos && lastBlank > firstBlank) {
            pending_ = exchange.method + ' ' + EscapeForParser(exchange.target) + ' '
                + std::string(content.substr(lastBlank + 1)) + "\r\n";
        } else {
            pending_ = line;
        }
    }

    bool is_readable() const override
    {
        return pendingOffset_ < pending_.size() || begin_ < end_
            || WaitFor(fd_, POLLIN, Clock::now() + readTimeout_, stopping_);
    }

    bool is_writable() const override
    {
        return WaitFor(fd_, POLLOUT, Clock::now() + writeTimeout_, stopping_);
    }

    ssize_t read(char* ptr, size_t size) override
    {
        if (pendingOffset_ < pending_.size()) {
            const std::size_t n = std::min(size, pending_.size() - pendingOffset_);
            std::memcpy(ptr, pending_.data() + pendingOffset_, n);
            pendingOffset_ += n;
            return static_cast<ssize_t>(n);
        }
        if (requestBytes_ >= kMaxRequestBytes) {
            mustClose_ = true;
            return -1;
        }
        if (begin_ == end_) {
            const ssize_t got = Fill(Clock::now() + readTimeout_);
            if (got <= 0) {
                return got;
            }
        }
        const std::size_t n = std::min(
            { size, end_ - begin_, static_cast<std::size_t>(kMaxRequestBytes - requestBytes_) });
        std::memcpy(ptr, buffer_.data() + begin_, n);
        begin_ += n;
        requestBytes_ += n;
        return static_cast<ssize_t>(n);
    }

    // Writes all of it: httplib sends the header block with one unchecked write.
    ssize_t write(const char* ptr, size_t size) override
    {
        std::size_t done = 0;
        while (done < size) {
            if (!WaitFor(fd_, POLLOUT, Clock::now() + writeTimeout_, stopping_)) {
                return -1;
            }
            const ssize_t n = ::send(fd_, ptr + done, size - done, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
                    continue;
                }
                return -1;
            }
            done += static_cast<std::size_t>(n);
        }
        return static_cast<ssize_t>(done);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage address {};
        socklen_t length = sizeof address;
        if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            AddressText(address, ip, port);
        }
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage address {};
        socklen_t length = sizeof address;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            AddressText(address, ip, port);
        }
    }

    socket_t socket() const override { return fd_; }

private:
    // One receive into the buffer: bytes received, 0 at the end of the stream, -1 on an
    // error or when nothing arrives before `deadline`.
    ssize_t Fill(Clock::time_point deadline)
    {
        if (begin_ == end_) {
            begin_ = end_ = 0;
        } else if (end_ == buffer_.size()) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        for (;;) {
            if (!WaitFor(fd_, POLLIN, deadline, stopping_)) {
                return -1;
            }
            const ssize_t n = ::recv(fd_, buffer_.data() + end_, buffer_.size() - end_, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
                continue;
            }
            if (n > 0) {
                end_ += static_cast<std::size_t>(n);
            }
            return n;
        }
    }

    int fd_;
    Stopping stopping_;
    std::chrono::milliseconds readTimeout_;
    std::chrono::milliseconds writeTimeout_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::string pending_; // the request line as the parser is to see it
    std::size_t pendingOffset_ = 0;
    std::uint64_t requestBytes_ = 0;
    bool mustClose_ = false;
};

class ExchangeScope {
public:
    explicit ExchangeScope(Exchange& exchange) { t_exchange = &exchange; }
    ~ExchangeScope() { t_exchange = nullptr; }
    ExchangeScope(const ExchangeScope&) = delete;
    ExchangeScope& operator=(const ExchangeScope&) = delete;
};

// Closes after the client has had the answer: closing with unread request bytes
// pending would reset the connection and could destroy an answer still in flight.
void CloseGracefully(int fd)
{
    ::shutdown(fd, SHUT_WR);
    const auto deadline = Clock::now() + std::chrono::milliseconds(200);
    char scratch[16 * 1024];
    std::size_t drained = 0;
    const Stopping never = [] { return false; };
    while (drained < kMaxRequestBytes && WaitFor(fd, POLLIN, deadline, never)) {
        const ssize_t n = ::recv(fd, scratch, sizeof scratch, 0);
        if (n <= 0) {
            break;
        }
        drained += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

} // namespace

Exchange* CurrentExchange()
{
    return t_exchange;
}

HttpServer::HttpServer()
{
    // Every connection holds a thread while it lasts, keep-alive included; enough of them
    // that several large downloads leave room for the program's small requests.
    const std::size_t threads = std::max<std::size_t>(32, 4 * std::thread::hardware_concurrency());
    new_task_queue = [threads] { return new httplib::ThreadPool(threads); };

    // Only SO_REUSEADDR: with SO_REUSEPORT a second server on the same port would start
    // without complaint and take half of the requests.
    set_socket_options([](socket_t sock) {
        const int on = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    set_keep_alive_max_count(20);
    set_write_timeout(kWriteTimeout.count(), 0);
    set_payload_max_length(64 * 1024);
}

bool HttpServer::ShuttingDown() const
{
    return svr_sock_ == INVALID_SOCKET;
}

bool HttpServer::process_and_close_socket(socket_t sock)
{
    const auto readTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::seconds(read_timeout_sec_) + std::chrono::microseconds(read_timeout_usec_));
    ConnectionStream stream(sock, readTimeout, kWriteTimeout, [this] { return ShuttingDown(); });
    const std::string client = stream.RemoteAddress();
    Exchange exchange;
    const ExchangeScope scope(exchange);

    for (auto left = keep_alive_max_count_; left > 0; --left) {
        if (!stream.WaitForRequest(std::chrono::seconds(keep_alive_timeout_sec_))) {
            break;
        }
        exchange = Exchange {};
        exchange.clientAddress = client;
        stream.BeginRequest(exchange);
        const bool lastOne = left == 1 || stream.MustClose() || ShuttingDown();
        bool connectionClosed = false;
        const bool answered = process_request(stream, lastOne, connectionClosed,
            [&exchange](httplib::Request& request) { request.target = exchange.target; });
        if (!answered || connectionClosed || lastOne || stream.MustClose()) {
            break;
        }
    }
    CloseGracefully(sock);
    return true;
}

} // namespace server
