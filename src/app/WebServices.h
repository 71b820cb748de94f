#pragma once

#include "app/WebServiceAddresses.h"
#include "downloads/mVideoSource.h"

#include <string>

namespace app {

// The idle page the main browser shows while nothing plays.
inline std::string StatsAddress()
{
    return std::string(web::kStatsBase) + "/api/downloadstats.php";
}

// The resolver request for a video page address; see downloads::ResolverRequest.
inline std::string ResolverAddress(const std::string& pageAddress)
{
    return downloads::ResolverRequest(web::kServerBase, pageAddress);
}

} // namespace app
