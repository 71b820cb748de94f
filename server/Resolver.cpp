#include "Resolver.h"

#include "catalogue/PlaybackPage.h"
#include "platform/linux/LinuxChildProcesses.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace server {

namespace {

// A mapping file is a short hand-written list; anything far larger is a mistake.
constexpr std::intmax_t kMaxMappingFileBytes = 16 * 1024 * 1024;
// yt-dlp prints one address per format; a few KiB is plenty, more is a misbehaving tool.
constexpr std::size_t kMaxYtDlpOutputBytes = 64 * 1024;
// Its verdict is the last line of standard error, after any number of warnings.
constexpr std::size_t kYtDlpErrorTailBytes = 16 * 1024;
// One file over plain http(s): "protocol^=http" would also take "http_dash_segments", and
// an HLS or DASH manifest would be fetched and kept as if it were the video.
constexpr std::string_view kProgressiveFormat = "best[protocol=https]/best[protocol=http]";
// The video site's usual file (MP4, 360p); other sites have no format of that number, and a
// format they lack is a refusal, so the best progressive one stands in.
constexpr std::string_view kUsualFormat = "18";
constexpr std::intmax_t kTimestampSlackNs = 1'000'000'000;

bool HasControlCharacter(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            return true;
        }
    }
    return false;
}

bool HasControlOrBlank(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) {
            return true;
        }
    }
    return false;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != prefix[i]) {
            return false;
        }
    }
    return true;
}

bool IsWebAddress(std::string_view text)
{
    return (StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://"))
        && !HasControlOrBlank(text);
}

std::string_view LastLine(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    const auto end = text.find_last_of("\r\n");
    return end == std::string_view::npos ? text : text.substr(end + 1);
}

// yt-dlp has no exit status of its own for this; its error line says it (it exits with 1
// for every error).
bool SaysNoSuchFormat(std::string_view errorTail)
{
    const std::string_view verdict = LastLine(errorTail);
    constexpr std::string_view kWords = "requested format is not available";
    if (!verdict.starts_with("ERROR:")) {
        return false;
    }
    for (std::size_t at = 0; at + kWords.size() <= verdict.size(); ++at) {
        if (StartsWithNoCase(verdict.substr(at), kWords)) {
            return true;
        }
    }
    return false;
}

// For the server's own log: a tool's text with anything a terminal would act on masked.
std::string Printable(std::string_view text)
{
    std::string printable(text.substr(0, 300));
    for (char& c : printable) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            c = '?';
        }
    }
    return printable;
}

} // namespace

MappingFile::MappingFile(std::filesystem::path path)
    : path_(std::move(path))
{
}

std::optional<std::string> MappingFile::Lookup(std::string_view pageAddress)
{
    struct stat info { };
    std::optional<Stamp> current;
    if (::stat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        current = Stamp { info.st_dev, info.st_ino, info.st_size,
            static_cast<std::intmax_t>(info.st_mtim.tv_sec) * 1'000'000'000
                + info.st_mtim.tv_nsec };
    }

    const std::lock_guard lock(mutex_);
    // A write within the file system's timestamp granularity of our last read can leave
    // size and time as they were; until the file is older than that, read it every time.
    const bool mayHaveChangedUnseen
        = current && current->modifiedNs + kTimestampSlackNs >= loadedAtNs_;
    if (current != loaded_ || mayHaveChangedUnseen) {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        loadedAtNs_ = static_cast<std::intmax_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
        mappings_.clear();
        loaded_ = current;
        if (current) {
            Reload(*current);
        }
    }
    const auto found = mappings_.find(std::string(pageAddress));
    if (found == mappings_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void MappingFile::Reload(const Stamp& stamp)
{
    if (stamp.sizeBytes > kMaxMappingFileBytes) {
        std::fprintf(stderr, "zintaro-server: %s: larger than %jd bytes, not read\n", path_.c_str(),
            kMaxMappingFileBytes);
        return;
    }
    std::ifstream in(path_, std::ios::binary);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const auto tab = line.find('\t');
        const std::string_view page = std::string_view(line).substr(0, tab);
        const std::string_view file = tab == std::string::npos
            ? std::string_view()
            : std::string_view(line).substr(tab + 1);
        // The file address goes into the answer's second line: it must be one clean field.
        if (page.empty() || file.empty() || HasControlOrBlank(file)) {
            std::fprintf(stderr,
                "zintaro-server: %s:%d: not \"page address<TAB>file address\", skipped\n",
                path_.c_str(), number);
            continue;
        }
        mappings_.emplace(std::string(page), std::string(file)); // the first mapping wins
    }
}

PageRequest SplitQuality(std::string_view pageAddress)
{
    // As the entry holds it, and once more decoded, as a client that sends it raw makes it.
    static constexpr std::string_view kDecodedSuffix = "&ap=%26fmt=18";
    for (const std::string_view suffix : { catalogue::kHighQualitySuffix, kDecodedSuffix }) {
        if (pageAddress.size() > suffix.size() && pageAddress.ends_with(suffix)) {
            return { pageAddress.substr(0, pageAddress.size() - suffix.size()), true };
        }
    }
    return { pageAddress, false };
}

std::string YtDlpFormat(bool best)
{
    if (best) {
        return std::string(kProgressiveFormat);
    }
    const std::string usual(kUsualFormat);
    return usual + "[protocol=https]/" + usual + "[protocol=http]/"
        + std::string(kProgressiveFormat);
}

std::string AnswerText(const ResolverAnswer& answer)
{
    switch (answer.kind) {
    case ResolverAnswer::Kind::Resolved:
        return "200\r\n" + answer.fileAddress + "\r\n";
    case ResolverAnswer::Kind::EmptyAddress:
        return "400 empty address\r\n";
    case ResolverAnswer::Kind::AddressTooLong:
        return "414 address too long\r\n";
    case ResolverAnswer::Kind::MalformedAddress:
        return "400 malformed address\r\n";
    case ResolverAnswer::Kind::Unknown:
        return "404 unknown address\r\n";
    case ResolverAnswer::Kind::NoProgressiveFormat:
        return "404 no progressive format\r\n";
    case ResolverAnswer::Kind::NoBackend:
        return "503 no resolver for this address\r\n";
    case ResolverAnswer::Kind::Failed:
        return "503 resolution failed\r\n";
    case ResolverAnswer::Kind::TimedOut:
        return "503 resolution timed out\r\n";
    case ResolverAnswer::Kind::Busy:
        return "503 resolver busy\r\n";
    }
    return "503 resolver error\r\n";
}

int HttpStatus(const ResolverAnswer& answer)
{
    switch (answer.kind) {
    case ResolverAnswer::Kind::NoBackend:
    case ResolverAnswer::Kind::Failed:
    case ResolverAnswer::Kind::TimedOut:
    case ResolverAnswer::Kind::Busy:
        return 503;
    default:
        return 200;
    }
}

Resolver::Resolver(std::optional<std::filesystem::path> mappingFile,
    std::optional<std::filesystem::path> ytDlp, std::chrono::seconds timeout)
    : ytDlp_(std::move(ytDlp))
    , timeout_(timeout)
{
    if (mappingFile) {
        mapping_.emplace(std::move(*mappingFile));
    }
}

ResolverAnswer Resolver::Resolve(std::string_view pageAddress)
{
    if (pageAddress.empty()) {
        return { ResolverAnswer::Kind::EmptyAddress, {} };
    }
    if (pageAddress.size() > kMaxAddressLength) {
        return { ResolverAnswer::Kind::AddressTooLong, {} };
    }
    // A NUL would cut the argument yt-dlp gets; CR LF would split the mapping's lines.
    if (HasControlCharacter(pageAddress)) {
        return { ResolverAnswer::Kind::MalformedAddress, {} };
    }
    const PageRequest request = SplitQuality(pageAddress);
    if (mapping_) {
        if (auto file = mapping_->Lookup(request.page)) {
            return { ResolverAnswer::Kind::Resolved, std::move(*file) };
        }
    }
    // Only web addresses go to yt-dlp: it also takes search terms and local files.
    if (!IsWebAddress(request.page)) {
        return { ResolverAnswer::Kind::Unknown, {} };
    }
    if (!ytDlp_) {
        // yt-dlp may be installed later: the entry waits rather than being dropped.
        return { ResolverAnswer::Kind::NoBackend, {} };
    }
    return RunYtDlp(request.page, request.best);
}

ResolverAnswer Resolver::RunYtDlp(std::string_view pageAddress, bool best)
{
    // Waiting for a slot counts against the same time limit as the run itself.
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    if (!ytDlpSlots_.try_acquire_until(deadline)) {
        return { ResolverAnswer::Kind::Busy, {} };
    }
    struct SlotRelease {
        std::counting_semaphore<>& slots;
        ~SlotRelease() { slots.release(); }
    } slotRelease { ytDlpSlots_ };
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        return { ResolverAnswer::Kind::TimedOut, {} };
    }

    // "--" keeps an address from being read as an option.
    const platform::CapturedRun run = platform::RunCaptured(*ytDlp_,
        { "--no-playlist", "--get-url", "-f", YtDlpFormat(best), "--", std::string(pageAddress) },
        left, kMaxYtDlpOutputBytes, kYtDlpErrorTailBytes);

    if (run.outcome == platform::CapturedRun::Outcome::TimedOut) {
        return { ResolverAnswer::Kind::TimedOut, {} };
    }
    if (run.outcome == platform::CapturedRun::Outcome::StartFailed) {
        std::fprintf(stderr, "zintaro-server: %s: %s\n", ytDlp_->c_str(), run.startError.c_str());
        return { ResolverAnswer::Kind::Failed, {} };
    }
    if (run.outcome != platform::CapturedRun::Outcome::Exited || run.exitCode != 0) {
        if (run.outcome == platform::CapturedRun::Outcome::Exited
            && SaysNoSuchFormat(run.errorTail)) {
            return { ResolverAnswer::Kind::NoProgressiveFormat, {} };
        }
        std::fprintf(stderr, "zintaro-server: yt-dlp failed: %s\n",
            Printable(LastLine(run.errorTail)).c_str());
        return { ResolverAnswer::Kind::Failed, {} };
    }
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            break;
        }
    }
    if (!IsWebAddress(line)) {
        return { ResolverAnswer::Kind::Failed, {} };
    }
    return { ResolverAnswer::Kind::Resolved, line };
}

} // namespace server
