#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>
#include <unordered_map>

namespace server {

// The mapping file: one mapping per line, the page address, a TAB, the file address.
// Lines end in LF or CR LF; blank lines and lines starting with "#" are skipped. The file
// is read again whenever it changes, so it can be edited while the server runs.
class MappingFile {
public:
    explicit MappingFile(std::filesystem::path path);
    std::optional<std::string> Lookup(std::string_view pageAddress);

private:
    struct Stamp {
        std::uintmax_t device = 0;
        std::uintmax_t inode = 0;
        std::intmax_t sizeBytes = 0;
        std::intmax_t modifiedNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    void Reload(const Stamp& stamp);

    std::filesystem::path path_;
    std::mutex mutex_; // guards what follows: requests look up from several threads
    std::optional<Stamp> loaded_;
    std::intmax_t loadedAtNs_ = 0; // wall-clock time of the last read
    std::unordered_map<std::string, std::string> mappings_;
};

struct ResolverAnswer {
    enum class Kind {
        Resolved,
        Unknown, // no backend knows the address
        Failed, // yt-dlp could not resolve it
        TimedOut,
        Busy, // too many resolutions running
    };
    Kind kind = Kind::Unknown;
    std::string fileAddress;
};

// The answer body the program reads: "200" CR LF address CR LF, or one line with another
// code and a reason. Refusals are answered with HTTP 200 all the same, as the program
// decides on this first line alone.
std::string AnswerText(const ResolverAnswer& answer);

// Page address to file address: the mapping file first, then yt-dlp when there is one.
class Resolver {
public:
    Resolver(std::optional<std::filesystem::path> mappingFile,
        std::optional<std::filesystem::path> ytDlp, std::chrono::seconds timeout);
    ResolverAnswer Resolve(std::string_view pageAddress);

private:
    ResolverAnswer RunYtDlp(std::string_view pageAddress);

    std::optional<MappingFile> mapping_;
    std::optional<std::filesystem::path> ytDlp_;
    std::chrono::seconds timeout_;
    // Each yt-dlp run is a heavy process; a burst of requests must not start dozens.
    std::counting_semaphore<> ytDlpSlots_ { 4 };
};

} // namespace server
