#pragma once

#include <httplib.h>

#include <chrono>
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
class HttpServer : public httplib::Server {
public:
    HttpServer();

    // Connections are held for keep-alive; a stalled reader is dropped after this long.
    static constexpr std::chrono::seconds kWriteTimeout { 30 };

private:
    bool process_and_close_socket(socket_t sock) override;
    bool ShuttingDown() const;
};

} // namespace server
