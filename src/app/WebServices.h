#pragma once

#include "app/WebServiceAddresses.h"

#include <string>

namespace app {

// The idle page the main browser shows while nothing plays.
inline std::string StatsAddress()
{
    return std::string(web::kStatsBase) + "/api/downloadstats.php";
}

// The resolver request for a video page address, which goes out unencoded.
inline std::string ResolverAddress(const std::string& pageAddress)
{
    return std::string(web::kServerBase) + "/flv.php?param=" + pageAddress;
}

} // namespace app
