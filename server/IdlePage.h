#pragma once

#include "DownloadStats.h"
#include "UpdateFolder.h"

#include <string>
#include <vector>

namespace server {

// The page the program's player area shows while nothing plays: the program's name and the
// service's download statistics (the update files offered and how often each went out, the
// video addresses looked up) as of the request. It stands still: no animation, script or
// reload, so an idle program costs no CPU. Entirely self-contained (no fonts, scripts or
// pictures fetched from anywhere), dark to sit in the black skinned frame, and readable from
// about 350 x 280 to 640 x 500 pixels.
std::string IdlePageHtml(
    const DownloadStats::Snapshot& stats, const std::vector<UpdateFolder::Entry>& offered);

} // namespace server
