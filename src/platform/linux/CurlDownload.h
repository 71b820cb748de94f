#pragma once

#include "platform/UrlDownload.h"

#include <chrono>

namespace platform {

// libcurl's easy interface, one handle per call, on the caller's thread. The answer streams
// into a hidden part file beside the target, which is renamed over the target only once the
// whole answer arrived with a 2xx status. A discarded part file has a name of its own and every
// other ending removes it; a resumable one (PartFilePath) is locked while it is written, kept
// whatever happens, and continued with "Range: bytes=SIZE-".
class CurlDownload : public UrlDownload {
public:
    // stallTime: a transfer that receives no data for this long fails (it must be positive).
    explicit CurlDownload(std::chrono::seconds stallTime = std::chrono::seconds(60),
        std::chrono::seconds connectTimeout = std::chrono::seconds(30));

    using UrlDownload::Download;
    DownloadOutcome Download(const std::string& address, const std::string& targetPath,
        DownloadProgress* progress, PartFileUse part) override;

private:
    std::chrono::seconds stallTime_;
    std::chrono::seconds connectTimeout_;
};

} // namespace platform
