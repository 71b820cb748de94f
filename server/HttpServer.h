#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace server {

// One request as this connection received it. The log line is written from it because
// httplib's parsed request keeps neither the raw target nor, for a request it refuses
// early, the client's address. Owned by the connection's thread.
struct Exchange {
    std::string clientAddress;
    std::string method; // as received
    std::string target; // as received: not decoded, not re-encoded
    bool streamed = false; // the body came from a file stream
    std::uint64_t streamedBytes = 0;
};

// The exchange being answered on the calling thread; nullptr outside a connection.
Exchange* CurrentExchange();

// An httplib::Server that keeps the request target exactly as the client sent it.
//
// The program sends page addresses unencoded, so a target may hold a second "?" or a
// blank, and httplib's request-line parser refuses both. Each request line is therefore
// read here first: those characters are escaped for the parser, and the original target
// is put back into the request before routing. Handlers read it from Request::target.
//
// Each connection holds one of kWorkerThreads while it lasts. A connection kept alive gives its
// thread up as soon as another connection waits for one: an idle one closes, a busy one closes
// after its answer (which then says "Connection: close"). So idle clients never starve a new
// one, however many there are.
class HttpServer : public httplib::Server {
public:
    HttpServer();

    // Enough that the program's five parallel downloads per user and many small requests are
    // served at once; the work is waiting on sockets and files, not computing.
    static constexpr std::size_t kWorkerThreads = 64;
    // A stalled reader is dropped after this long.
    static constexpr std::chrono::seconds kWriteTimeout { 30 };
    // How long a kept-alive connection may stay silent while no one waits for its thread.
    static constexpr std::chrono::seconds kKeepAliveTimeout { 5 };
    static constexpr std::size_t kKeepAliveMaxRequests = 1000;

private:
    class WorkerPool;

    bool process_and_close_socket(socket_t sock) override;
    bool ShuttingDown() const;
    // True once for each connection that is to leave because another one waits for a thread.
    bool ClaimThreadForWaiter();

    // Connections accepted and not finished: running on a worker or queued for one.
    std::atomic<std::size_t> connections_ = 0;
    // Connections that claimed to leave for a waiting one and have not finished yet.
    std::atomic<std::size_t> leaving_ = 0;
};

} // namespace server
