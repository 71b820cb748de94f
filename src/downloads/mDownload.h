#pragma once

#include "downloads/DownloadContext.h"
#include "platform/UrlDownload.h"

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace downloads {

enum class Conversion { MP3, AVI, MP4 };

// The converter's parameter text for a conversion of input into output, each path in quotes.
std::string ConverterParameters(
    Conversion conversion, std::string_view input, std::string_view output);

// The progress reports of one transfer: each is one hand-over that finds the entry and acts on
// it. Its verdicts are the two flags, read once the transfer has returned.
class cDownloadStatusCallback final : public platform::DownloadProgress {
public:
    cDownloadStatusCallback(DownloadContext& context, std::string name, Queue::Run run);

    Decision OnData(std::uint64_t bytesSoFar, std::uint64_t expectedTotal) override;
    Decision OnQuiet() override;
    void OnEndOfData() override;

    int Row = -1;
    std::string Name;
    bool Aborted = false; // the entry was stopped or is gone: the transfer was given up
    bool Completed = false; // the data arrived while the entry was in the table
    // A hand-over was refused: the program is closing, and the entry stays for the next start.
    bool Closing = false;

private:
    DownloadContext& context_;
    const Queue::Run run_;
};

// Whether a transfer that failed this way may succeed when tried again: a cut or quiet line, no
// connection, a server that is busy or in trouble. Not a missing file or a full disk.
bool WorthRetrying(const platform::DownloadOutcome& outcome);

// Fetches an entry's resolved file into MyFiles, shows the progress in its row, runs the
// conversions marked for it and takes it off the queue. A transfer that fails for a passing
// reason tries again after each delay of the retry plan, continuing its part file; one that
// is cut off by the program's end continues it at the next start. Runs on a worker thread.
class Download {
public:
    Download(DownloadContext& context, Queue::Run run, std::optional<StemClaims::Claim> claim);

    void SetAddress(std::string address) { Address = std::move(address); }
    void SetTarget(std::string target) { Target = std::move(target); }
    void SetName(std::string name) { Name = std::move(name); }
    void Execute(std::stop_token stop);

    std::string Address;
    std::string Target;
    std::string Name;
    bool ToMP3 = false;
    bool ToAVI = false;
    bool ToMP4 = false;
    int Row = -1;

private:
    // The transfer, tried again while that may help; a wait given up on is Stopped.
    platform::DownloadOutcome Transfer(cDownloadStatusCallback& callback, std::stop_token stop);
    // The conversions marked, in order; false when the entry was stopped or removed meanwhile
    // and the worker ends. A conversion that failed leaves failure_ set and the downloaded
    // file in place.
    bool Convert(std::string_view extension, std::stop_token stop);
    // Runs the program with the parameter text, watching the entry every app::kConverterWatch; the
    // conversion flag is released whatever happens. false: cancelled, the worker ends. A
    // converter that could not start, ended otherwise than with 0 or wrote nothing leaves no
    // output behind and its reason in failure_.
    bool RunConverter(std::string_view windowsName, const std::string& parameters,
        const std::string& output, std::stop_token stop);
    // Claims the conversion flag once no other conversion runs; false: the entry was stopped
    // or removed while waiting, its files are deleted and the worker ends.
    bool WaitForConverter(std::stop_token stop);
    // One hand-over: the entry is gone, started again since, or stopped.
    bool Cancelled();
    // Counts the delay down in the entry's status. false: the worker ends, because the entry
    // was stopped or removed (its part file goes) or the program is closing (it stays).
    bool WaitToRetry(int retry, std::chrono::milliseconds delay, std::stop_token stop);
    // The entry's downloaded and converted files, in MyFiles.
    void DeleteEntryFiles();
    std::string StemPath() const;

    DownloadContext& context_;
    const Queue::Run run_;
    std::optional<StemClaims::Claim> claim_;
    std::string failure_; // why the first failed conversion failed; "" while none has
};

} // namespace downloads
