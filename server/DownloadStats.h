#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace server {

// What the service has handed out since it started: the figures of the idle page. Counted by
// every connection thread after its answer, read by the one answering the idle page.
class DownloadStats {
public:
    struct Snapshot {
        std::chrono::system_clock::time_point since;
        std::uint64_t updateDownloads = 0; // complete GETs of update files
        std::uint64_t updateBytes = 0; // body bytes of update files sent, partial answers too
        std::uint64_t resolverLookups = 0;
        std::map<std::string, std::uint64_t, std::less<>> downloadsByName;
    };

    DownloadStats();

    // One answered request: `path` is the decoded path, `status` the HTTP status.
    void Count(std::string_view method, std::string_view path, int status, std::uint64_t bytesSent);
    Snapshot Read() const;

private:
    mutable std::mutex mutex_;
    Snapshot figures_;
};

} // namespace server
