#include "platform/linux/CurlDownload.h"

#include "platform/linux/CurlWeb.h"
#include "platform/linux/FileDescriptor.h"

#include <curl/curl.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// What a person can follow; a report per received block would slow a fast transfer down.
constexpr auto kReportInterval = std::chrono::milliseconds(50);
constexpr long kMaxRedirects = 10;
// Fewer, larger writes into the part file than with curl's 16 KiB default.
constexpr long kReceiveBufferBytes = 100 * 1024;

std::string SystemText(int err)
{
    return std::strerror(err);
}

// The hidden part file beside the target. A discarded one is ".NAME.XXXXXX.part", created with
// open(O_EXCL) rather than mkstemp so the finished file gets the usual permissions under the
// umask, not mkstemp's 0600, and removed on destruction unless it was renamed over the target.
// A resumable one is PartFilePath(target), opened as it is, locked against a second transfer
// into the same target, and kept.
class PartFile {
public:
    PartFile() = default;
    ~PartFile()
    {
        // An empty part file holds nothing to continue.
        if (!path_.empty() && (use_ == PartFileUse::Discard || Size() == 0)) {
            ::unlink(path_.c_str());
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Empty on success, else the system's text (errno set).
    std::string Create(const std::string& targetPath, PartFileUse use)
    {
        use_ = use;
        if (use == PartFileUse::Resume) {
            return OpenResumable(PartFilePath(targetPath));
        }
        const std::filesystem::path target(targetPath);
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        thread_local std::mt19937_64 random(std::random_device {}());
        std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string suffix(6, ' ');
            for (char& c : suffix) {
                c = kLetters[pick(random)];
            }
            const std::string candidate = (target.parent_path()
                / ("." + target.filename().string() + "." + suffix + ".part"))
                                              .string();
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                fd_ = fd;
                path_ = candidate;
                return {};
            }
            if (errno != EEXIST) {
                return SystemText(errno);
            }
        }
        errno = EEXIST;
        return SystemText(EEXIST);
    }

    // The bytes already held: what a resumed transfer asks the rest of.
    std::uint64_t Size() const
    {
        struct stat st { };
        return ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    }

    // Writing goes on at position; what lay beyond it is dropped. False with errno set.
    bool StartAt(std::uint64_t position)
    {
        const auto at = static_cast<off_t>(position);
        // Only a file that holds more is cut: ext4 takes a cut to nothing as a file being
        // replaced and writes the whole file out at its close, which stalls a large transfer
        // at its end for a good part of its time.
        if (Size() != position && ::ftruncate(fd_, at) != 0) {
            return false;
        }
        return ::lseek(fd_, at, SEEK_SET) == at;
    }

    // False with errno set when the disk refuses.
    bool Write(const char* data, std::size_t size) { return WriteFully(fd_, data, size); }

    // No fsync: a download can be fetched again, and an update file damaged by a crash fails
    // its signature check. Syncing would cost a large transfer dearly.
    std::string CommitTo(const std::string& targetPath)
    {
        const int fd = fd_;
        fd_ = -1;
        // The lock goes with the descriptor; the rename comes first, so no other transfer
        // takes up the finished part file.
        if (::rename(path_.c_str(), targetPath.c_str()) != 0) {
            const int err = errno;
            ::close(fd);
            return SystemText(err);
        }
        path_.clear();
        if (::close(fd) != 0) {
            return SystemText(errno);
        }
        return {};
    }

private:
    std::string OpenResumable(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            return SystemText(errno);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            errno = err;
            return err == EWOULDBLOCK ? "another transfer writes " + path : SystemText(err);
        }
        fd_ = fd;
        path_ = path;
        return {};
    }

    int fd_ = -1;
    std::string path_;
    PartFileUse use_ = PartFileUse::Discard;
};

class EasyHandle {
public:
    EasyHandle()
        : handle_(curl_easy_init())
    {
    }
    ~EasyHandle() { curl_easy_cleanup(handle_); }
    EasyHandle(const EasyHandle&) = delete;
    EasyHandle& operator=(const EasyHandle&) = delete;
    CURL* get() const { return handle_; }

private:
    CURL* handle_;
};

// One transfer's state, touched only by curl's callbacks on the calling thread.
struct Transfer {
    CURL* curl = nullptr;
    PartFile* part = nullptr;
    DownloadProgress* progress = nullptr;
    // What the part file held when the request went out, and the position the answer's data
    // begins at once it is known (0 for a whole answer).
    std::uint64_t held = 0;
    std::uint64_t base = 0;
    std::uint64_t bytes = 0; // received in this answer
    // The last answer's Content-Range: its first byte and the whole length (0: not given).
    std::optional<std::uint64_t> rangeStart;
    std::uint64_t rangeTotal = 0;
    bool answerAccepted = false;
    bool rangeMismatch = false;
    int writeErrno = 0;
    bool stopped = false;
    bool stalled = false;
    Clock::time_point lastData;
    Clock::duration stallTime {};
    bool reported = false;
    std::uint64_t reportedBytes = 0;
    Clock::time_point lastReport;
    Clock::time_point lastQuiet;

    std::uint64_t ExpectedTotal() const
    {
        if (rangeTotal > 0) {
            return rangeTotal;
        }
        curl_off_t length = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        return length > 0 ? base + static_cast<std::uint64_t>(length) : 0;
    }

    // False when the caller asked to stop.
    bool Report(Clock::time_point now)
    {
        reported = true;
        reportedBytes = bytes;
        lastReport = now;
        if (progress->OnData(base + bytes, ExpectedTotal()) == DownloadProgress::Decision::Stop) {
            stopped = true;
        }
        return !stopped;
    }

    // Where the answer's data goes in the part file: after what it held for a range that
    // continues it, from the beginning for a whole answer. False when it cannot be placed.
    bool Place(long status)
    {
        base = 0;
        // A 206 without Content-Range is some servers' way of sending the whole file anyway.
        if (status == 206 && rangeStart) {
            // A range must start within what the part file holds.
            if (*rangeStart > held) {
                rangeMismatch = true;
                return false;
            }
            base = *rangeStart;
        }
        if (!part->StartAt(base)) {
            writeErrno = errno;
            return false;
        }
        return true;
    }
};

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// Each answer's headers, redirects included: only the last answer's range counts.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        transfer.rangeStart.reset();
        transfer.rangeTotal = 0;
        return length;
    }
    constexpr std::string_view kRange = "content-range:";
    if (!StartsWithNoCase(line, kRange)) {
        return length;
    }
    // "Content-Range: bytes START-END/TOTAL", TOTAL possibly "*".
    std::string_view value = line.substr(kRange.size());
    while (!value.empty() && value.front() == ' ') {
        value.remove_prefix(1);
    }
    if (!StartsWithNoCase(value, "bytes ")) {
        return length;
    }
    value.remove_prefix(6);
    std::uint64_t start = 0;
    const auto [afterStart, startError]
        = std::from_chars(value.data(), value.data() + value.size(), start);
    if (startError != std::errc() || afterStart == value.data() + value.size()
        || *afterStart != '-') {
        return length;
    }
    transfer.rangeStart = start;
    const auto slash = value.find('/');
    std::uint64_t total = 0;
    if (slash != std::string_view::npos
        && std::from_chars(value.data() + slash + 1, value.data() + value.size(), total).ec
            == std::errc()) {
        transfer.rangeTotal = total;
    }
    return length;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (!transfer.answerAccepted) {
        // Only bodies of final answers arrive here (curl skips those of redirects it follows);
        // a body of anything but success is neither stored nor reported.
        long status = 0;
        curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status >= 300 || !transfer.Place(status)) {
            return 0;
        }
        transfer.answerAccepted = true;
    }
    if (!transfer.part->Write(data, length)) {
        transfer.writeErrno = errno;
        return 0;
    }
    transfer.bytes += length;
    const auto now = Clock::now();
    transfer.lastData = now;
    if (transfer.progress != nullptr) {
        if ((!transfer.reported || now - transfer.lastReport >= kReportInterval)
            && !transfer.Report(now)) {
            return 0;
        }
    }
    return length;
}

// curl's own low-speed check averages over several seconds, so it would notice a stall
// seconds late; this counts from the last byte, checked each time curl looks in (at least
// once a second while the line is quiet). A quiet line is reported too, so that the caller can
// stop a transfer that receives nothing.
int OnTransferTick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const auto now = Clock::now();
    if (now - transfer.lastData >= transfer.stallTime) {
        transfer.stalled = true;
        return 1;
    }
    if (transfer.progress != nullptr && now - transfer.lastData >= kReportInterval
        && now - transfer.lastQuiet >= kReportInterval) {
        transfer.lastQuiet = now;
        if (transfer.progress->OnQuiet() == DownloadProgress::Decision::Stop) {
            transfer.stopped = true;
            return 1;
        }
    }
    return 0;
}

DownloadOutcome Failure(
    long status, DownloadFailure failure, std::string reason, std::string error = {})
{
    if (error.empty()) {
        error = reason;
    }
    return DownloadOutcome { DownloadResult::Failed, status, std::move(error), failure,
        std::move(reason) };
}

std::string StatusReason(long status)
{
    return std::to_string(status);
}

// A failure to write, in the words a status column has room for.
DownloadOutcome FileFailure(long status, const std::string& path, int err)
{
    const std::string reason = err == ENOSPC || err == EDQUOT ? "disk full" : SystemText(err);
    return Failure(status, DownloadFailure::LocalFile, reason, path + ": " + SystemText(err));
}

DownloadOutcome CurlFailure(long status, CURLcode code, const char* errorText)
{
    const std::string error = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return Failure(status, DownloadFailure::NoConnection, "unknown host", error);
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
        return Failure(status, DownloadFailure::NoConnection, "no connection", error);
    case CURLE_OPERATION_TIMEDOUT:
        return Failure(status, DownloadFailure::TimedOut, "timed out", error);
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return Failure(status, DownloadFailure::Cut, "connection lost", error);
    default:
        return Failure(status, DownloadFailure::Refused, curl_easy_strerror(code), error);
    }
}

} // namespace

CurlDownload::CurlDownload(std::chrono::seconds stallTime, std::chrono::seconds connectTimeout)
    : stallTime_(stallTime)
    , connectTimeout_(connectTimeout)
{
}

DownloadOutcome CurlDownload::Download(const std::string& address, const std::string& targetPath,
    DownloadProgress* progress, PartFileUse use)
{
    if (!CurlReady()) {
        return Failure(0, DownloadFailure::Refused, "libcurl could not start");
    }
    PartFile part;
    if (std::string error = part.Create(targetPath, use); !error.empty()) {
        const int err = errno;
        return Failure(0, DownloadFailure::LocalFile,
            err == ENOSPC || err == EDQUOT ? "disk full" : error, targetPath + ": " + error);
    }
    std::uint64_t held = use == PartFileUse::Resume ? part.Size() : 0;
    for (;;) {
        EasyHandle easy;
        if (easy.get() == nullptr) {
            return Failure(0, DownloadFailure::Refused, "libcurl could not start a transfer");
        }
        Transfer transfer;
        transfer.curl = easy.get();
        transfer.part = &part;
        transfer.progress = progress;
        transfer.held = held;
        transfer.stallTime = stallTime_;
        transfer.lastData = Clock::now();
        char errorText[CURL_ERROR_SIZE] = "";
        const std::string range = std::to_string(held) + "-";

        CURL* curl = easy.get();
        curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
        // Timeouts by signal would hit whichever thread the signal lands on.
        KeepToTheWeb(curl, kMaxRedirects);
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeout_.count()));
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnTransferTick);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "Zintaro");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
        if (held > 0) {
            // Not CURLOPT_RESUME_FROM: curl refuses a whole answer to it, and a server that
            // ignores ranges is common; that answer simply starts the part file over.
            curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
        }

        const CURLcode code = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);

        if (transfer.stopped) {
            return DownloadOutcome { DownloadResult::Stopped, status, {} };
        }
        const bool success = status >= 200 && status < 300;
        // The part file holds as much as the file has or more (416, or a range answer that
        // ends elsewhere than the file): it is no part of this file, and the file is fetched
        // from the start.
        const std::uint64_t start
            = transfer.answerAccepted ? transfer.base : transfer.rangeStart.value_or(0);
        const bool overlong = status == 416
            || (code == CURLE_OK && status == 206 && transfer.rangeTotal > 0
                && start + transfer.bytes != transfer.rangeTotal);
        if (held > 0 && overlong) {
            if (!part.StartAt(0)) {
                return FileFailure(status, targetPath, errno);
            }
            held = 0;
            continue;
        }
        if (code != CURLE_OK) {
            if (code == CURLE_WRITE_ERROR && !success) {
                return Failure(status, DownloadFailure::ServerAnswer, StatusReason(status),
                    "the server answered with status " + std::to_string(status));
            }
            if (code == CURLE_HTTP_RETURNED_ERROR) {
                return Failure(status, DownloadFailure::ServerAnswer, StatusReason(status),
                    "the server answered with status " + std::to_string(status));
            }
            if (transfer.stalled) {
                return Failure(status, DownloadFailure::TimedOut, "timed out",
                    "no data for " + std::to_string(stallTime_.count()) + " s");
            }
            if (transfer.writeErrno != 0) {
                return FileFailure(status, targetPath, transfer.writeErrno);
            }
            if (transfer.rangeMismatch) {
                // Nothing of it can be used: the next transfer starts from the beginning.
                (void)part.StartAt(0);
                return Failure(status, DownloadFailure::Cut, "bad range",
                    "the server sent a range that does not continue the part file");
            }
            return CurlFailure(status, code, errorText);
        }
        if (!success) { // a non-success answer with an empty body
            return Failure(status, DownloadFailure::ServerAnswer, StatusReason(status),
                "the server answered with status " + std::to_string(status));
        }
        if (!transfer.answerAccepted && !transfer.Place(status)) {
            // An empty answer: the file is empty, or a range holds nothing new.
            return transfer.rangeMismatch ? Failure(status, DownloadFailure::Cut, "bad range",
                       "the server sent a range that does not continue the part file")
                                          : FileFailure(status, targetPath, transfer.writeErrno);
        }
        // The last count is always reported, also when the rate limit held it back.
        if (progress != nullptr && (!transfer.reported || transfer.reportedBytes != transfer.bytes)
            && !transfer.Report(Clock::now())) {
            return DownloadOutcome { DownloadResult::Stopped, status, {} };
        }
        if (std::string error = part.CommitTo(targetPath); !error.empty()) {
            return Failure(status, DownloadFailure::LocalFile, error, targetPath + ": " + error);
        }
        if (progress != nullptr) {
            progress->OnEndOfData();
        }
        return DownloadOutcome { DownloadResult::Completed, status, {} };
    }
}

} // namespace platform
