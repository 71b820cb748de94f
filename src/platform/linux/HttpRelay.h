#pragma once

#include "platform/LoopbackRelay.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace platform {

// The relay's server is cpp-httplib on 127.0.0.1 (a port the system picks); each admitted
// request fetches its station with libcurl's multi interface on the request's own thread, so
// the answer's headers are known before the player's answer starts, and the fetch ends when
// the player goes (a failed write), the program gives it up or the server stops.
class HttpRelay final : public LoopbackRelay {
public:
    HttpRelay();
    ~HttpRelay() override;
    HttpRelay(const HttpRelay&) = delete;
    HttpRelay& operator=(const HttpRelay&) = delete;

    Result Start(RelayRoutes& routes) override;
    std::string BaseAddress() const override { return base_; }
    void Stop() override;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread listener_;
    std::string base_;
    std::string host_; // "127.0.0.1:PORT", the only Host header served
    std::atomic<bool> stopping_ = false;
};

} // namespace platform
