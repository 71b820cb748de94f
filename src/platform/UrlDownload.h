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

// Why a transfer failed: what decides whether trying again can help.
enum class DownloadFailure {
    None,
    NoConnection, // the server could not be reached (refused, unknown host, reset)
    Cut, // the connection ended before the whole answer had come
    TimedOut, // no connection, or no data, within the time limits
    ServerAnswer, // an answer other than success; httpStatus says which
    LocalFile, // the target could not be written
    Refused, // an address or answer that is not followed (scheme, redirects)
};

struct DownloadOutcome {
    DownloadResult result = DownloadResult::Failed;
    long httpStatus = 0; // 0 when no answer came
    std::string error; // what went wrong, for a failed transfer
    DownloadFailure failure {};
    // The failure in a few words, for a status column: "404", "disk full", "timed out".
    std::string reason {};
};

// What happens to the data of a transfer that does not complete.
enum class PartFileUse {
    // Thrown away: the next transfer starts from the beginning.
    Discard,
    // Kept in the part file PartFilePath(target), which the next transfer into the same target
    // continues with a range request (or starts over where the server sends the whole answer).
    Resume,
};

// The part file a resumable transfer into target keeps: hidden, beside the target.
inline std::string PartFilePath(const std::string& targetPath)
{
    const auto slash = targetPath.find_last_of('/');
    const std::string::size_type nameStart = slash == std::string::npos ? 0 : slash + 1;
    return targetPath.substr(0, nameStart) + "." + targetPath.substr(nameStart) + ".part";
}

// A blocking HTTP GET of an address into a file. The target appears only when the whole answer
// arrived with a success status: an error answer, a cut or stalled connection or a stop leaves
// no target behind (and an older file at that path untouched). Safe to use from several
// threads at once, one transfer per call; a resumable transfer into a target that another one
// is writing fails at once.
class UrlDownload {
public:
    virtual ~UrlDownload() = default;
    virtual DownloadOutcome Download(const std::string& address, const std::string& targetPath,
        DownloadProgress* progress, PartFileUse part)
        = 0;
    DownloadOutcome Download(
        const std::string& address, const std::string& targetPath, DownloadProgress* progress)
    {
        return Download(address, targetPath, progress, PartFileUse::Discard);
    }
};

} // namespace platform
