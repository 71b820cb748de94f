/*
 * Keeps running totals of answered GET requests, split by path into resolver lookups and update
 * files. Count and Read share one mutex, so connection threads may call them at the same time.
 */
#include "DownloadStats.h"

#include "Server.h"

namespace server {

DownloadStats::DownloadStats()
{
    figures_.since = std::chrono::system_clock::now();
}

void DownloadStats::Count(
    std::string_view method, std::string_view path, int status, std::uint64_t bytesSent)
{
    if (method != "GET") {
        return;
    }
    const std::lock_guard lock(mutex_);
    if (path == kResolverPath) {
        ++figures_.resolverLookups;
    } else if (path.starts_with(kUpdateFilePrefix) && (status == 200 || status == 206)) {
        // A 200 of 1000 bytes followed by a 206 of 300 gives 1300 bytes but one download.
        figures_.updateBytes += bytesSent;
        // Only files that exist answer 200, so the names stay those of the update folder.
        if (status == 200) {
            ++figures_.updateDownloads;
            const std::string_view name = path.substr(kUpdateFilePrefix.size());
            // The map's transparent comparison finds a string_view directly; a string is built
            // only for a new name.
            auto it = figures_.downloadsByName.find(name);
            if (it == figures_.downloadsByName.end()) {
                it = figures_.downloadsByName.emplace(std::string(name), 0).first;
            }
            ++it->second;
        }
    }
}

DownloadStats::Snapshot DownloadStats::Read() const
{
    const std::lock_guard lock(mutex_);
    return figures_;
}

} // namespace server
