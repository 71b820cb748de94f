#pragma once

// A small HTTP server on a free loopback port that answers well or misbehaves on purpose:
//
//   /file/N            N pattern bytes with Content-Length
//   /chunked/N         N pattern bytes, chunked, no length announced
//   /paced/N           N bytes with Content-Length, in 4 KiB pieces with a short pause between
//   /status/S          status S with an HTML error body
//   /cut/N             announces N bytes, sends half, closes the connection
//   /chunked-cut/N     chunked, sends half, closes without the last chunk
//   /stall/N           announces N bytes, sends a few, then sends nothing until the server ends
//   /redirect/K        K redirects in a row, then /file/1000
//   /redirect-to-file  a redirect to a file:// address
//   /bare-redirect     status 302 with a body and no Location
//
// and, where a transfer tries again, the first request to each of these differs from the rest:
//
//   /cut-once/N        announces N bytes, sends 40 % and closes; later ones send the file and
//                      honour Range
//   /cut-once-whole/N  the same, but later ones ignore Range: the whole file, status 200
//   /hold/N            announces N bytes, sends 40 %, then nothing until the server ends; later
//                      ones as /cut-once
//   /ranges/N          the file every time, Range honoured (counted as those above)
//   /whole/N           the file every time, Range ignored: chunked, status 200 (counted too)
#include <httplib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testserver {

// The byte at a position of every answer; depends on the position so a lost, doubled or
// reordered piece shows.
inline char PatternByte(std::size_t position)
{
    return static_cast<char>((position % 251) ^ (position >> 16));
}

inline std::string Pattern(std::size_t offset, std::size_t length)
{
    std::string data(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        data[i] = PatternByte(offset + i);
    }
    return data;
}

class FaultServer {
public:
    static constexpr std::size_t kPacedPiece = 4096;

    FaultServer()
    {
        server_.new_task_queue = [] { return new httplib::ThreadPool(24); };
        server_.Get(R"(/file/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            SendPattern(res, std::stoul(req.matches[1]), Ending::Whole);
        });
        server_.Get(R"(/cut/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            SendPattern(res, std::stoul(req.matches[1]), Ending::CutHalfway);
        });
        server_.Get(R"(/chunked/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            SendChunked(res, std::stoul(req.matches[1]), Ending::Whole);
        });
        server_.Get(
            R"(/chunked-cut/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
                SendChunked(res, std::stoul(req.matches[1]), Ending::CutHalfway);
            });
        server_.Get(R"(/paced/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content_provider(std::stoul(req.matches[1]), "application/octet-stream",
                [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    const std::size_t n = std::min(length, kPacedPiece);
                    return sink.write(Pattern(offset, n).data(), n);
                });
        });
        server_.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content(
                "<html><body>error " + std::string(req.matches[1]) + "</body></html>", "text/html");
        });
        server_.Get(R"(/stall/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            res.set_content_provider(std::stoul(req.matches[1]), "application/octet-stream",
                [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset == 0) {
                        return sink.write(Pattern(0, 1000).data(), 1000);
                    }
                    std::unique_lock lock(mutex_);
                    released_.wait(lock, [this] { return ending_; });
                    return false;
                });
        });
        server_.Get(R"(/redirect/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const int left = std::stoi(req.matches[1]);
            res.set_redirect(left > 1 ? "/redirect/" + std::to_string(left - 1) : "/file/1000");
        });
        server_.Get("/redirect-to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/passwd");
        });
        server_.Get("/bare-redirect", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_content("moved somewhere", "text/plain");
        });
        server_.Get(R"(/(cut-once|cut-once-whole|hold|ranges|whole)/(\d+))",
            [this](const httplib::Request& req, httplib::Response& res) { SendOnce(req, res); });
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ > 0) {
            thread_ = std::thread([this] { server_.listen_after_bind(); });
            // stop() before the accept loop runs would be lost, and the destructor would wait
            // forever.
            while (!server_.is_running()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    ~FaultServer()
    {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        released_.notify_all();
        server_.stop();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    bool Listening() const { return port_ > 0; }
    // What the routes that answer their first request differently have sent, and the Range
    // header of each request they had ("" for none), in order.
    std::size_t BytesSent() const { return sent_; }
    std::vector<std::string> RangesAsked()
    {
        std::lock_guard lock(mutex_);
        return rangesAsked_;
    }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    enum class Ending { Whole, CutHalfway };
    static constexpr std::size_t kPiece = 64 * 1024;

    static void SendPattern(httplib::Response& res, std::size_t size, Ending ending)
    {
        if (size == 0) {
            res.set_content("", "application/octet-stream"); // a provider needs a length > 0
            return;
        }
        res.set_content_provider(size, "application/octet-stream",
            [size, ending](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                if (ending == Ending::CutHalfway && offset >= size / 2) {
                    return false;
                }
                const std::size_t n = std::min(length, kPiece);
                return sink.write(Pattern(offset, n).data(), n);
            });
    }

    void SendOnce(const httplib::Request& req, httplib::Response& res)
    {
        const std::string kind = req.matches[1];
        const std::size_t size = std::stoul(req.matches[2]);
        bool first = false;
        {
            std::lock_guard lock(mutex_);
            first = asked_.insert(req.path).second && kind != "ranges" && kind != "whole";
            rangesAsked_.push_back(req.get_header_value("Range"));
        }
        if (kind == "whole" || (!first && kind == "cut-once-whole")) {
            // A chunked answer, which the library never cuts to a range.
            res.status = 200;
            res.set_chunked_content_provider("application/octet-stream",
                [this, size](std::size_t offset, httplib::DataSink& sink) {
                    if (offset >= size) {
                        sink.done();
                        return true;
                    }
                    const std::size_t n = std::min(size - offset, kPiece);
                    sent_ += n;
                    return sink.write(Pattern(offset, n).data(), n);
                });
            return;
        }
        const std::size_t end = first ? size * 2 / 5 : size;
        const bool hold = first && kind == "hold";
        res.set_content_provider(size, "application/octet-stream",
            [this, end, hold](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                if (offset >= end) {
                    if (hold) {
                        std::unique_lock lock(mutex_);
                        released_.wait(lock, [this] { return ending_; });
                    }
                    return false;
                }
                const std::size_t n = std::min({ length, kPiece, end - offset });
                sent_ += n;
                return sink.write(Pattern(offset, n).data(), n);
            });
    }

    static void SendChunked(httplib::Response& res, std::size_t size, Ending ending)
    {
        res.set_chunked_content_provider("application/octet-stream",
            [size, ending](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= size) {
                    sink.done();
                    return true;
                }
                if (ending == Ending::CutHalfway && offset >= size / 2) {
                    return false;
                }
                const std::size_t n = std::min(size - offset, kPiece);
                return sink.write(Pattern(offset, n).data(), n);
            });
    }

    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool ending_ = false;
    std::set<std::string> asked_; // guarded by mutex_
    std::vector<std::string> rangesAsked_; // guarded by mutex_
    std::atomic<std::size_t> sent_ = 0;
};

// A loopback socket on a port of its own (a free one for 0); listening, it takes connections
// and never answers (the kernel completes them from the backlog, so a request goes out and the
// line stays quiet from the start); bound only, it refuses them and nobody else takes the port.
class LoopbackPort {
public:
    enum class Kind { Refusing, Silent };
    LoopbackPort(Kind kind, int port)
        : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (kind == Kind::Silent) {
            bound_ = bound_ && ::listen(fd_, 4) == 0;
        }
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackPort() { ::close(fd_); }
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;
    bool Bound() const { return bound_; }
    int Port() const { return port_; }

private:
    int fd_;
    bool bound_ = false;
    int port_ = 0;
};

class RefusingPort : public LoopbackPort {
public:
    explicit RefusingPort(int port = 0)
        : LoopbackPort(Kind::Refusing, port)
    {
    }
};

class SilentPort : public LoopbackPort {
public:
    explicit SilentPort(int port = 0)
        : LoopbackPort(Kind::Silent, port)
    {
    }
};

} // namespace testserver
