#include "HttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace server {

namespace {

using Clock = std::chrono::steady_clock;

thread_local Exchange* t_exchange = nullptr;
// Set by a connection that ends to free its thread for a waiting one.
thread_local bool t_leftForWaiter = false;

// A request line longer than this is cut here and refused by httplib (its own limit is
// 8 KiB), so a client cannot make the line reader buffer without bound.
constexpr std::size_t kMaxRequestLine = 16 * 1024;
// Line and headers of a GET fit easily; a request that sends more is dropped.
constexpr std::uint64_t kMaxRequestBytes = 256 * 1024;
constexpr std::size_t kReadBufferSize = 2 * kMaxRequestLine;
// How often a connection that waits for its client looks whether the server is stopping.
constexpr std::chrono::milliseconds kStopCheckSlice { 100 };
// Writes up to this size (httplib's header block, a short body) wait and go out with what
// follows them: an answer is one segment and one system call, not two.
constexpr std::size_t kCoalesceBytes = 16 * 1024;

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

    // Sends what small writes left waiting; false when the client does not take it. Called
    // before the connection waits for its client or closes, so no answer waits on its own.
    bool Flush() const
    {
        const bool sent = SendAll(out_.data(), out_.size(), nullptr, 0);
        out_.clear();
        return sent;
    }

    bool MustClose() const { return mustClose_; }

    // Waits for the first byte of the next request; false when the client stays silent
    // for `timeout` or `giveUp` says so (checked while it is silent).
    bool WaitForRequest(std::chrono::milliseconds timeout, const Stopping& giveUp)
    {
        if (!Flush()) {
            return false;
        }
        if (begin_ < end_) {
            return true;
        }
        // A busy client has usually sent its next request already.
        const ssize_t got = ReceiveNow();
        if (got >= 0) {
            return got > 0;
        }
        return WaitFor(fd_, POLLIN, Clock::now() + timeout, giveUp);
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
        if (pendingOffset_ < pending_.size() || begin_ < end_) {
            return true;
        }
        // httplib only asks this before reading, but an answer must never wait on a read.
        return Flush() && WaitFor(fd_, POLLIN, Clock::now() + readTimeout_, stopping_);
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

    // Takes all of it or fails: httplib sends the header block with one unchecked write.
    ssize_t write(const char* ptr, size_t size) override
    {
        if (out_.size() + size <= kCoalesceBytes) {
            out_.append(ptr, size);
            return static_cast<ssize_t>(size);
        }
        const bool sent = SendAll(out_.data(), out_.size(), ptr, size);
        out_.clear();
        return sent ? static_cast<ssize_t>(size) : -1;
    }

    // Asked for each request; the addresses of a connection do not change.
    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        if (!remote_) {
            remote_ = SocketAddress(::getpeername);
        }
        ip = remote_->ip;
        port = remote_->port;
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        if (!local_) {
            local_ = SocketAddress(::getsockname);
        }
        ip = local_->ip;
        port = local_->port;
    }

    socket_t socket() const override { return fd_; }

private:
    struct Address {
        std::string ip;
        int port = 0;
    };

    Address SocketAddress(int (*query)(int, sockaddr*, socklen_t*)) const
    {
        Address result;
        sockaddr_storage address {};
        socklen_t length = sizeof address;
        if (query(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            AddressText(address, result.ip, result.port);
        }
        return result;
    }

    // Sends `first` and then `second`, whole, with as few system calls as the socket allows.
    bool SendAll(
        const char* first, std::size_t firstSize, const char* second, std::size_t secondSize) const
    {
        iovec parts[2] { { const_cast<char*>(first), firstSize },
            { const_cast<char*>(second), secondSize } };
        iovec* next = parts;
        std::size_t left = 2;
        for (;;) {
            while (left > 0 && next->iov_len == 0) {
                ++next;
                --left;
            }
            if (left == 0) {
                return true;
            }
            msghdr message {};
            message.msg_iov = next;
            message.msg_iovlen = left;
            const ssize_t n = ::sendmsg(fd_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EINTR
                    || ((errno == EAGAIN || errno == EWOULDBLOCK)
                        && WaitFor(fd_, POLLOUT, Clock::now() + writeTimeout_, stopping_))) {
                    continue;
                }
                return false;
            }
            for (auto sent = static_cast<std::size_t>(n); sent > 0;) {
                const std::size_t taken = std::min(sent, next->iov_len);
                next->iov_base = static_cast<char*>(next->iov_base) + taken;
                next->iov_len -= taken;
                sent -= taken;
                if (next->iov_len == 0) {
                    ++next;
                    --left;
                }
            }
        }
    }

    // Makes room at the end of the buffer.
    void Compact()
    {
        if (begin_ == end_) {
            begin_ = end_ = 0;
        } else if (end_ == buffer_.size()) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
    }

    // One receive of what has arrived, without waiting: bytes received, 0 at the end of the
    // stream, -1 when nothing is there (or on an error, which the next wait and receive
    // report again).
    ssize_t ReceiveNow()
    {
        Compact();
        ssize_t n = 0;
        do {
            n = ::recv(fd_, buffer_.data() + end_, buffer_.size() - end_, MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n > 0) {
            end_ += static_cast<std::size_t>(n);
        }
        return n;
    }

    // One receive into the buffer: bytes received, 0 at the end of the stream, -1 on an
    // error or when nothing arrives before `deadline`.
    ssize_t Fill(Clock::time_point deadline)
    {
        for (;;) {
            const ssize_t n = ReceiveNow();
            if (n >= 0) {
                return n;
            }
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !Flush()
                || !WaitFor(fd_, POLLIN, deadline, stopping_)) {
                return -1;
            }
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
    mutable std::string out_; // small writes not sent yet
    mutable std::optional<Address> remote_;
    mutable std::optional<Address> local_;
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

// Closes a connection that is between requests: nothing of a request is unread, so there is
// nothing to wait for. Bytes that came in the meantime are read so that the client gets an
// orderly end rather than a reset.
void CloseIdle(int fd)
{
    char scratch[16 * 1024];
    while (::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT) > 0) { }
    ::close(fd);
}

} // namespace

Exchange* CurrentExchange()
{
    return t_exchange;
}

// httplib's pool, counting the connections handed to it so that a kept-alive one can tell
// whether another waits for its thread.
class HttpServer::WorkerPool final : public httplib::TaskQueue {
public:
    explicit WorkerPool(HttpServer& server)
        : server_(server)
        , pool_(kWorkerThreads)
    {
    }

    void enqueue(std::function<void()> fn) override
    {
        ++server_.connections_;
        pool_.enqueue([&server = server_, fn = std::move(fn)] {
            fn();
            // The count of those in the system first: lowering `leaving_` first would, for a
            // moment, make one more connection leave than there are waiting.
            --server.connections_;
            if (t_leftForWaiter) {
                t_leftForWaiter = false;
                --server.leaving_;
            }
        });
    }

    void shutdown() override { pool_.shutdown(); }

private:
    HttpServer& server_;
    httplib::ThreadPool pool_;
};

HttpServer::HttpServer()
{
    new_task_queue = [this] { return new WorkerPool(*this); };

    // Only SO_REUSEADDR: with SO_REUSEPORT a second server on the same port would start
    // without complaint and take half of the requests.
    set_socket_options([](socket_t sock) {
        const int on = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    // Small answers go out at once instead of waiting for the client's delayed acknowledgement
    // of the header block (some 40 ms per answer on a kept-alive connection). Set on the
    // listening socket, which accepted ones inherit, and on each accepted one below.
    set_tcp_nodelay(true);
    set_keep_alive_max_count(kKeepAliveMaxRequests);
    set_keep_alive_timeout(kKeepAliveTimeout.count());
    set_write_timeout(kWriteTimeout.count(), 0);
    set_payload_max_length(64 * 1024);
}

bool HttpServer::ShuttingDown() const
{
    return svr_sock_ == INVALID_SOCKET;
}

bool HttpServer::ClaimThreadForWaiter()
{
    std::size_t leaving = leaving_.load();
    for (;;) {
        if (connections_.load() <= kWorkerThreads + leaving) {
            return false; // everyone has a thread, or enough are leaving for the rest
        }
        if (leaving_.compare_exchange_weak(leaving, leaving + 1)) {
            t_leftForWaiter = true;
            return true;
        }
    }
}

bool HttpServer::process_and_close_socket(socket_t sock)
{
    const int on = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const auto readTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::seconds(read_timeout_sec_) + std::chrono::microseconds(read_timeout_usec_));
    ConnectionStream stream(sock, readTimeout, kWriteTimeout, [this] { return ShuttingDown(); });
    const std::string client = stream.RemoteAddress();
    Exchange exchange;
    const ExchangeScope scope(exchange);

    // A silent client between requests is closed on like a timed-out one (HTTP lets a server
    // close an idle connection at any time); one that is answered hears "Connection: close".
    // A new connection has waited for its thread and keeps it for its first request.
    const Stopping stopping = [this] { return ShuttingDown(); };
    const Stopping idleMustGo = [this] { return ShuttingDown() || ClaimThreadForWaiter(); };
    bool betweenRequests = false;
    for (auto left = keep_alive_max_count_; left > 0; --left) {
        const bool first = left == keep_alive_max_count_;
        if (!stream.WaitForRequest(
                std::chrono::seconds(keep_alive_timeout_sec_), first ? stopping : idleMustGo)) {
            betweenRequests = true;
            break;
        }
        exchange = Exchange {};
        exchange.clientAddress = client;
        stream.BeginRequest(exchange);
        const bool lastOne
            = left == 1 || stream.MustClose() || ShuttingDown() || ClaimThreadForWaiter();
        bool connectionClosed = false;
        const bool answered = process_request(stream, lastOne, connectionClosed,
            [&exchange](httplib::Request& request) { request.target = exchange.target; });
        if (!answered || connectionClosed || lastOne || stream.MustClose()) {
            break;
        }
    }
    if (betweenRequests) {
        CloseIdle(sock);
    } else {
        stream.Flush();
        CloseGracefully(sock);
    }
    return true;
}

} // namespace server
