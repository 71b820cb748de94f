#pragma once

#include "platform/Result.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What a station said before its first byte of sound.
struct StationAnswer {
    std::string contentType; // as sent; empty when it named none
    std::size_t metaInterval = 0; // icy-metaint: sound bytes between metadata blocks; 0 none
    bool icyHeaders = false; // it sent icy-* headers (a radio server, whatever its type)
    std::string finalAddress; // after redirects
};

// One fetch of a station for the player, as the program sees it. Every call comes on the
// fetch's own thread, the last one being Ended.
class RelayedStation {
public:
    virtual ~RelayedStation() = default;
    // The station answered. true: its sound goes to the player through the relay; false: the
    // player is sent to answer.finalAddress instead and the fetch ends.
    virtual bool Answered(const StationAnswer& answer) = 0;
    // Bytes as the station sent them, metadata included; the sound to hand on is appended to
    // sound.
    virtual void Received(std::string_view bytes, std::string& sound) = 0;
    // The fetch is over: the player went, the program gave it up, or the station ended.
    virtual void Ended() = 0;
    // The program gives the fetch up; read at least every quarter of a second.
    virtual bool Abandoned() const = 0;
};

// What the relay asks of the program for each request, on the request's own thread.
class RelayRoutes {
public:
    virtual ~RelayRoutes() = default;
    struct Route {
        std::string address; // the station to fetch
        std::unique_ptr<RelayedStation> station;
    };
    // The station behind a GET of path with the query (percent-decoded), or nullopt for any
    // address the program never handed out.
    virtual std::optional<Route> Find(std::string_view path, std::string_view query) = 0;
};

// The relay's outside side: an HTTP server on the loopback address at a port the system picks,
// and one fetch of the station per request it admits, asking for the station's metadata.
class LoopbackRelay {
public:
    virtual ~LoopbackRelay() = default;
    // Starts serving; the system's text when it cannot listen.
    virtual Result Start(RelayRoutes& routes) = 0;
    // "http://127.0.0.1:PORT" once started.
    virtual std::string BaseAddress() const = 0;
    // Ends every fetch and the server; returns once no call into the routes runs any more.
    virtual void Stop() = 0;
};

} // namespace platform
