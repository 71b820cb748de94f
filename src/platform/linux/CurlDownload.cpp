#include "platform/linux/CurlDownload.h"

#include "platform/linux/FileDescriptor.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <random>
#include <unistd.h>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// What a person can follow; a report per received block would slow a fast transfer down.
constexpr auto kReportInterval = std::chrono::milliseconds(50);
constexpr long kMaxRedirects = 10;
// Fewer, larger writes into the part file than with curl's 16 KiB default.
constexpr long kReceiveBufferBytes = 100 * 1024;

CURLcode GlobalInit()
{
    // curl_global_init is not thread-safe; this is the one place that calls it.
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result;
}

std::string SystemText(int err)
{
    return std::strerror(err);
}

// The hidden ".NAME.XXXXXX.part" beside the target. Created with open(O_EXCL) rather than
// mkstemp so the finished file gets the usual permissions under the umask, not mkstemp's 0600.
// Removed on destruction unless it was renamed over the target.
class PartFile {
public:
    PartFile() = default;
    ~PartFile()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Empty on success, else the system's text.
    std::string Create(const std::string& targetPath)
    {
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
        return SystemText(EEXIST);
    }

    // False with errno set when the disk refuses.
    bool Write(const char* data, std::size_t size) { return WriteFully(fd_, data, size); }

    // No fsync: a download can be fetched again, and an update file damaged by a crash fails
    // its signature check. Syncing would cost a large transfer dearly.
    std::string CommitTo(const std::string& targetPath)
    {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 || ::rename(path_.c_str(), targetPath.c_str()) != 0) {
            return SystemText(errno);
        }
        path_.clear();
        return {};
    }

private:
    int fd_ = -1;
    std::string path_;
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
    std::uint64_t bytes = 0;
    bool answerAccepted = false;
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
        curl_off_t length = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        return length > 0 ? static_cast<std::uint64_t>(length) : 0;
    }

    // False when the caller asked to stop.
    bool Report(Clock::time_point now)
    {
        reported = true;
        reportedBytes = bytes;
        lastReport = now;
        if (progress->OnData(bytes, ExpectedTotal()) == DownloadProgress::Decision::Stop) {
            stopped = true;
        }
        return !stopped;
    }
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (!transfer.answerAccepted) {
        // Only bodies of final answers arrive here (curl skips those of redirects it follows);
        // a body of anything but success is neither stored nor reported.
        long status = 0;
        curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status >= 300) {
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

DownloadOutcome Failure(long status, std::string error)
{
    return DownloadOutcome { DownloadResult::Failed, status, std::move(error) };
}

} // namespace

CurlDownload::CurlDownload(std::chrono::seconds stallTime, std::chrono::seconds connectTimeout)
    : stallTime_(stallTime)
    , connectTimeout_(connectTimeout)
{
}

DownloadOutcome CurlDownload::Download(
    const std::string& address, const std::string& targetPath, DownloadProgress* progress)
{
    if (GlobalInit() != CURLE_OK) {
        return Failure(0, "libcurl could not start");
    }
    EasyHandle easy;
    if (easy.get() == nullptr) {
        return Failure(0, "libcurl could not start a transfer");
    }
    PartFile part;
    if (std::string error = part.Create(targetPath); !error.empty()) {
        return Failure(0, targetPath + ": " + error);
    }

    Transfer transfer;
    transfer.curl = easy.get();
    transfer.part = &part;
    transfer.progress = progress;
    transfer.stallTime = stallTime_;
    transfer.lastData = Clock::now();
    char errorText[CURL_ERROR_SIZE] = "";

    CURL* curl = easy.get();
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    // Timeouts by signal would hit whichever thread the signal lands on.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeout_.count()));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnTransferTick);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Zintaro");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);

    if (transfer.stopped) {
        return DownloadOutcome { DownloadResult::Stopped, status, {} };
    }
    const bool success = status >= 200 && status < 300;
    if (code != CURLE_OK) {
        if (code == CURLE_WRITE_ERROR && !success) {
            return Failure(status, "the server answered with status " + std::to_string(status));
        }
        if (transfer.stalled) {
            return Failure(status, "no data for " + std::to_string(stallTime_.count()) + " s");
        }
        if (transfer.writeErrno != 0) {
            return Failure(status, targetPath + ": " + SystemText(transfer.writeErrno));
        }
        return Failure(status, errorText[0] != '\0' ? errorText : curl_easy_strerror(code));
    }
    if (!success) { // a non-success answer with an empty body
        return Failure(status, "the server answered with status " + std::to_string(status));
    }
    // The last count is always reported, also when the rate limit held it back.
    if (progress != nullptr && (!transfer.reported || transfer.reportedBytes != transfer.bytes)
        && !transfer.Report(Clock::now())) {
        return DownloadOutcome { DownloadResult::Stopped, status, {} };
    }
    if (std::string error = part.CommitTo(targetPath); !error.empty()) {
        return Failure(status, targetPath + ": " + error);
    }
    if (progress != nullptr) {
        progress->OnEndOfData();
    }
    return DownloadOutcome { DownloadResult::Completed, status, {} };
}

} // namespace platform
