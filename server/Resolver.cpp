#include "Resolver.h"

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
constexpr std::intmax_t kTimestampSlackNs = 1'000'000'000;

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

std::string AnswerText(const ResolverAnswer& answer)
{
    switch (answer.kind) {
    case ResolverAnswer::Kind::Resolved:
        return "200\r\n" + answer.fileAddress + "\r\n";
    case ResolverAnswer::Kind::Unknown:
        return "404 unknown address\r\n";
    case ResolverAnswer::Kind::Failed:
        return "502 resolution failed\r\n";
    case ResolverAnswer::Kind::TimedOut:
        return "504 resolution timed out\r\n";
    case ResolverAnswer::Kind::Busy:
        return "503 resolver busy\r\n";
    }
    return "500 resolver error\r\n";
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
    if (mapping_) {
        if (auto file = mapping_->Lookup(pageAddress)) {
            return { ResolverAnswer::Kind::Resolved, std::move(*file) };
        }
    }
    // Only web addresses go to yt-dlp: it also takes search terms and local files.
    if (ytDlp_ && IsWebAddress(pageAddress)) {
        return RunYtDlp(pageAddress);
    }
    return { ResolverAnswer::Kind::Unknown, {} };
}

ResolverAnswer Resolver::RunYtDlp(std::string_view pageAddress)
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
        { "--no-playlist", "--get-url", "-f", "best", "--", std::string(pageAddress) }, left,
        kMaxYtDlpOutputBytes);

    if (run.outcome == platform::CapturedRun::Outcome::TimedOut) {
        return { ResolverAnswer::Kind::TimedOut, {} };
    }
    if (run.outcome == platform::CapturedRun::Outcome::StartFailed) {
        std::fprintf(stderr, "zintaro-server: %s: %s\n", ytDlp_->c_str(), run.startError.c_str());
    }
    if (run.outcome != platform::CapturedRun::Outcome::Exited || run.exitCode != 0) {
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
