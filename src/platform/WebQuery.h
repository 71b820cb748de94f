#pragma once

#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>

namespace platform {

// What a web query asks of the transfer besides its address.
struct WebQueryLimits {
    // The whole answer, connecting included, must have come within this time.
    std::chrono::milliseconds timeout { 10000 };
    // An answer larger than this is refused rather than kept in memory.
    std::size_t maxBytes = 4u << 20;
    std::string userAgent = "Zintaro";
};

struct WebAnswer {
    enum class Way {
        Ok, // a 2xx answer, whole, within the limits
        NoConnection, // refused, unknown host, reset, cut
        TimedOut,
        ServerAnswer, // an answer other than 2xx; status says which
        TooLarge,
        Refused, // an address or a redirect that is not http(s)
        Stopped,
    };
    Way way = Way::NoConnection;
    long status = 0; // 0 when no answer came
    std::string body; // the answer for Ok
    std::string error; // what went wrong, in the transfer's words
};

// A blocking HTTP GET of a small answer into memory, following redirects within http(s). Safe
// to use from several threads at once, one query per call; a stop through the token ends the
// query within a fraction of a second.
class WebQuery {
public:
    virtual ~WebQuery() = default;
    virtual WebAnswer Get(
        const std::string& address, const WebQueryLimits& limits, std::stop_token stop)
        = 0;
};

} // namespace platform
