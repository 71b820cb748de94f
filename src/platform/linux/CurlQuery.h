#pragma once

#include "platform/WebQuery.h"

namespace platform {

// libcurl's easy interface, one handle per query, on the caller's thread.
class CurlQuery final : public WebQuery {
public:
    WebAnswer Get(
        const std::string& address, const WebQueryLimits& limits, std::stop_token stop) override;
};

} // namespace platform
