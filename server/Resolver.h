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

// A page address is short; the request line allows 8 KiB in all.
inline constexpr std::size_t kMaxAddressLength = 4096;

struct ResolverAnswer {
    enum class Kind {
        Resolved,
        // Refusals: the address can never be had, and the program drops its entry.
        EmptyAddress,
        AddressTooLong,
        MalformedAddress, // control characters
        Unknown, // no backend can know the address (not a web address)
        NoProgressiveFormat, // yt-dlp knows the page, but not as one file over http(s)
        // Try later: the program keeps its entry and asks again.
        NoBackend, // a web address the mapping lacks, and no yt-dlp to ask
        Failed, // yt-dlp failed otherwise (network, extractor, start, output)
        TimedOut,
        Busy, // no free yt-dlp slot within the time limit
    };
    Kind kind = Kind::Unknown;
    std::string fileAddress;
};

// The answer body: "200" CR LF address CR LF, or one line with another code and a reason.
std::string AnswerText(const ResolverAnswer& answer);

// The program reads the body of a 2xx answer only, and drops the entry on any first line
// other than "200": so a refusal goes in-band with HTTP 200, and anything that may pass with
// time is HTTP 503, which leaves the entry queued.
int HttpStatus(const ResolverAnswer& answer);

// A page address as the player sends it in high-quality mode ends in the quality suffix: the
// page itself, and whether the best file is wanted rather than the usual one.
struct PageRequest {
    std::string_view page;
    bool best = false;
};
PageRequest SplitQuality(std::string_view pageAddress);

// The yt-dlp format: the best progressive file, or the usual one (format 18) where the site
// has it, else the best.
std::string YtDlpFormat(bool best);

// Page address to file address: the mapping file first, then yt-dlp when there is one. A page
// address with the player's quality suffix is looked up without it.
class Resolver {
public:
    Resolver(std::optional<std::filesystem::path> mappingFile,
        std::optional<std::filesystem::path> ytDlp, std::chrono::seconds timeout);
    // `pageAddress` as the entry holds it (the request's encoding already undone).
    ResolverAnswer Resolve(std::string_view pageAddress);

private:
    ResolverAnswer RunYtDlp(std::string_view pageAddress, bool best);

    std::optional<MappingFile> mapping_;
    std::optional<std::filesystem::path> ytDlp_;
    std::chrono::seconds timeout_;
    // Each yt-dlp run is a heavy process; a burst of requests must not start dozens. Five
    // lets the program's largest number of parallel downloads resolve at once.
    std::counting_semaphore<> ytDlpSlots_ { 5 };
};

} // namespace server
