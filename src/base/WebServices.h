#pragma once

#include "base/WebServiceAddresses.h"

#include <string>
#include <string_view>

namespace app {

// The idle page the main browser shows while nothing plays.
inline std::string StatsAddress()
{
    return std::string(web::kStatsBase) + "/api/downloadstats.php";
}

// The resolver request for a video page address. Bytes a URL may not carry as they are (and
// "%" itself, and "#", which would end the request) go as %XX; the service decodes each %XX
// once, so it sees the address as the entry holds it. "&" and "?" go as they are.
std::string ResolverRequest(std::string_view serverBase, std::string_view pageAddress);

// The same request to this build's service.
inline std::string ResolverAddress(const std::string& pageAddress)
{
    return ResolverRequest(web::kServerBase, pageAddress);
}

} // namespace app
