#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Progress reports of one transfer, made on the thread that called Download.
class DownloadProgress {
public:
    enum class Decision { Continue, Stop };

    virtual ~DownloadProgress() = default;
    // Data arrived: bytes so far and the announced total (0 when the server announced none).
    // Rate-limited to what a person can see; the last data report before the end is always made.
    virtual Decision OnData(std::uint64_t bytesSoFar, std::uint64_t expectedTotal) = 0;
    // Nothing arrived for a while (connecting, a server that thinks, a stall): asked as often as
    // data reports, so that a stop is heard when no data comes.
    virtual Decision OnQuiet() { return Decision::Continue; }
    // All data arrived and the target file is complete. Never made for a transfer that was
    // stopped, failed or refused.
    virtual void OnEndOfData() = 0;
};

enum class DownloadResult { Completed, Stopped, Failed };

struct DownloadOutcome {
    DownloadResult result = DownloadResult::Failed;
    long httpStatus = 0; // 0 when no answer came
    std::string error; // what went wrong, for a failed transfer
};

// A blocking HTTP GET of an address into a file. The target appears only when the whole answer
// arrived with a success status: an error answer, a cut or stalled connection or a stop leaves
// no target behind (and an older file at that path untouched). Safe to use from several
// threads at once, one transfer per call.
class UrlDownload {
public:
    virtual ~UrlDownload() = default;
    virtual DownloadOutcome Download(
        const std::string& address, const std::string& targetPath, DownloadProgress* progress)
        = 0;
};

} // namespace platform
