/*
 * Takes one queue entry from file address to finished file: the transfer, then the conversions,
 * then the entry's row. Execute drives it: Transfer fetches with retries while a
 * cDownloadStatusCallback reports to the queue, and the callback's Aborted and Completed flags
 * decide whether files are removed or Convert runs. Table access goes through ui.Invoke and finds
 * the row anew by name and run, because rows can move between two hand-overs. The exception is
 * queue.Converting, an atomic flag that workers use directly so that one conversion runs at a
 * time. Address, Target and Name must be set before Execute.
 */
#include "downloads/mDownload.h"

#include "base/FileStem.h"
#include "base/LanguageLines.h"
#include "base/ProgramFolder.h"
#include "downloads/MulDiv.h"
#include "platform/ChildProcesses.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/UiThread.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace downloads {

namespace {

constexpr char kQuote = '"';

// The quotes keep a path with blanks together as one argument. Nothing is escaped, so the path
// itself must hold no quote.
std::string Quoted(std::string_view path)
{
    return kQuote + std::string(path) + kQuote;
}

} // namespace

// The MP3 text is in ffmpeg's form, with the output last; the other two are in mencoder's, with
// the output after -o. Convert must therefore pair each conversion with the matching program. For
// a.flv and a.mp3 the text begins with -i "a.flv" and ends with "a.mp3", asking for two channels
// at 44100 Hz and 192 kbit/s.
std::string ConverterParameters(
    Conversion conversion, std::string_view input, std::string_view output)
{
    switch (conversion) {
    case Conversion::MP3:
        return " -i " + Quoted(input) + " -acodec libmp3lame -ac 2 -ar 44100 -ab 192k "
            + Quoted(output);
    case Conversion::AVI:
        return " " + Quoted(input) + " -o " + Quoted(output)
            + " -ovc xvid -xvidencopts fixed_quant=4 -oac mp3lame -lameopts abr:br=192";
    case Conversion::MP4:
        return " " + Quoted(input) + " -o " + Quoted(output)
            + " -ovc lavc -lavcopts vcodec=mpeg4 -oac mp3lame -lameopts abr:br=192";
    }
    // Reached only with a value outside the enumeration.
    return {};
}

cDownloadStatusCallback::cDownloadStatusCallback(
    DownloadContext& context, std::string name, Queue::Run run)
    : Name(std::move(name))
    , context_(context)
    , run_(run)
{
}

// Finding the row, applying the report and reading the verdict happen in one hand-over, so the
// table cannot change between them. The percentage is worked out before it, on the worker: 50 of
// 200 bytes gives 25.
platform::DownloadProgress::Decision cDownloadStatusCallback::OnData(
    std::uint64_t bytesSoFar, std::uint64_t expectedTotal)
{
    const std::string progress = ProgressText(MulDiv(
        static_cast<std::int64_t>(bytesSoFar), 100, static_cast<std::int64_t>(expectedTotal)));
    bool stop = true; // a refused hand-over: shutdown, the row counts as gone
    Row = -1;
    // Set anew by each report, so after the transfer it tells about the last hand-over only.
    Closing = !context_.ui.Invoke([&] {
        Row = context_.queue.RowOfRun(Name, run_);
        stop = context_.queue.ApplyRunEvent(Name, run_, QueueEvent::DataReport, progress).action
            == QueueAction::StopTransfer;
    });
    if (stop) {
        Aborted = true;
        return Decision::Stop;
    }
    return Decision::Continue;
}

// Without new data there is no progress to write, so this only asks whether the entry still wants
// the transfer. An entry put back to kInQueue counts as stopped, just like one that is gone.
platform::DownloadProgress::Decision cDownloadStatusCallback::OnQuiet()
{
    bool stop = true;
    Row = -1;
    Closing = !context_.ui.Invoke([&] {
        Row = context_.queue.RowOfRun(Name, run_);
        stop = Row < 0 || context_.queue.Status(Row) == kInQueue;
    });
    if (stop) {
        Aborted = true;
        return Decision::Stop;
    }
    return Decision::Continue;
}

// There is no decision to return here, so the flags alone carry the result. If the entry vanished
// or the hand-over was refused, Row stays -1 and even a complete transfer counts as aborted, which
// makes Execute remove the file.
void cDownloadStatusCallback::OnEndOfData()
{
    Row = -1;
    Closing = !context_.ui.Invoke([&] {
        Row = context_.queue.RowOfRun(Name, run_);
        if (Row >= 0) {
            context_.queue.ApplyRunEvent(Name, run_, QueueEvent::EndOfData);
        }
    });
    if (Row < 0) {
        Aborted = true;
    } else {
        Completed = true;
    }
}

// Transfer asks this after a failed try only. A 503 answer is worth another try, a 404 is not.
bool WorthRetrying(const platform::DownloadOutcome& outcome)
{
    switch (outcome.failure) {
    case platform::DownloadFailure::NoConnection:
    case platform::DownloadFailure::Cut:
    case platform::DownloadFailure::TimedOut:
        return true;
    case platform::DownloadFailure::ServerAnswer:
        // Busy, overloaded or in trouble; "request timeout" and "too many requests" pass too.
        return outcome.httpStatus >= 500 || outcome.httpStatus == 408 || outcome.httpStatus == 429;
    case platform::DownloadFailure::None:
    case platform::DownloadFailure::LocalFile:
    case platform::DownloadFailure::Refused:
        return false;
    }
    return false;
}

// The claim lives as long as this object, so another worker for the same stem keeps waiting until
// the transfer and the conversions are over.
Download::Download(DownloadContext& context, Queue::Run run, std::optional<StemClaims::Claim> claim)
    : context_(context)
    , run_(run)
    , claim_(std::move(claim))
{
}

// Path and name without extension, from which the conversion outputs and the files to delete are
// named. A target ending in "song (2).flv" gives "song (2)" in the same folder.
std::string Download::StemPath() const
{
    // The target names the entry's files: its stem may be a free one beside the entry's own.
    const auto dot = Target.find_last_of('.');
    const auto slash = Target.find_last_of(app::kPathDelim);
    // A dot before the last delimiter belongs to a folder name, as in "v1.0/clip"; cutting there
    // would name files outside the folder. Without a usable dot the stem is built from the entry's
    // name.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return context_.queue.MyFilesPath + FileStem(Name);
    }
    return Target.substr(0, dot);
}

// There are four ways out: aborted, completed, failed for good, or given up while waiting for a
// retry. The last matches none of the branches below, because WaitToRetry has already dealt with
// the part file.
void Download::Execute(std::stop_token stop)
{
    cDownloadStatusCallback callback(context_, Name, run_);
    const platform::DownloadOutcome outcome = Transfer(callback, stop);

    if (callback.Aborted) {
        context_.files.RemoveFile(Target);
        // What a closing program cut off is continued at the next start; what the user
        // stopped or removed starts afresh.
        if (!callback.Closing) {
            context_.files.RemoveFile(platform::PartFilePath(Target));
        }
    }
    if (callback.Completed) {
        const auto dot = Target.find_last_of('.');
        // Kept without the dot, since Convert compares it with "mp4" and "flv".
        const std::string extension
            = dot == std::string::npos ? std::string() : Target.substr(dot + 1);
        (void)context_.ui.Invoke([&] {
            // The marks are read only now, so one set while the data was arriving still counts.
            Row = context_.queue.RowOfRun(Name, run_);
            if (Row >= 0 && context_.queue.Status(Row) != kInQueue) {
                ToMP3 = context_.queue.Marked(Row, Mark::MP3);
                ToAVI = context_.queue.Marked(Row, Mark::AVI);
                ToMP4 = context_.queue.Marked(Row, Mark::MP4);
            }
        });
        // False means that the entry is no longer this worker's or that the program is closing, so
        // the row is left alone.
        if (!Convert(extension, stop)) {
            return;
        }
        if (!failure_.empty()) {
            // The downloaded file stays; the row says why, and its place is free.
            (void)context_.ui.Invoke([&] {
                if (context_.queue
                        .ApplyRunEvent(Name, run_, QueueEvent::ConversionFailed,
                            context_.queue.FailedStatus(failure_))
                        .action
                    == QueueAction::SetStatus) {
                    // Only when the event really changed this run's row did a place become free
                    // for a waiting entry.
                    context_.queue.StartParallelDownloads();
                }
            });
            return;
        }
        (void)context_.ui.Invoke([&] {
            // Conversions can take long, so the row found before them may be out of date.
            Row = context_.queue.RowOfRun(Name, run_);
            if (Row != -1) {
                context_.queue.RemoveEntry(Row);
                context_.queue.StartParallelDownloads();
            }
        });
        return;
    }
    if (!callback.Aborted && outcome.result == platform::DownloadResult::Failed) {
        // Nothing is left to wait for: the row says why and frees its place. The part file
        // stays with the entry, for the user's next start.
        const std::string reason = outcome.reason.empty() ? outcome.error : outcome.reason;
        (void)context_.ui.Invoke([&] {
            if (context_.queue.ApplyRunEvent(Name, run_, QueueEvent::TransferFailed, reason).action
                == QueueAction::SetStatus) {
                context_.queue.StartParallelDownloads();
            }
        });
    }
}

// With two delays there are at most three tries: the first failure waits delays[0], the second
// delays[1], and the third is returned. With no delays the first failure is final.
platform::DownloadOutcome Download::Transfer(
    cDownloadStatusCallback& callback, std::stop_token stop)
{
    const auto& delays = context_.retries.delays;
    for (std::size_t retry = 0;; ++retry) {
        platform::DownloadOutcome outcome
            = context_.net.Download(Address, Target, &callback, platform::PartFileUse::Resume);
        // The callback's flags come first, since an entry that was stopped must not be tried again
        // whatever the outcome says. The size check has to precede the use of delays[retry] below.
        if (callback.Aborted || callback.Completed
            || outcome.result != platform::DownloadResult::Failed || retry >= delays.size()
            || !WorthRetrying(outcome)) {
            return outcome;
        }
        if (!WaitToRetry(static_cast<int>(retry) + 1, delays[retry], stop)) {
            // Changed from Failed so that Execute does not report a transfer failure for an entry
            // that was stopped or a program that is closing.
            outcome.result = platform::DownloadResult::Stopped;
            return outcome;
        }
    }
}

// With a delay of 2500 ms and a tick of 1000 ms, left runs 2500, 1500, 500, 0. The row shows 3, 2
// and 1 seconds and then the connecting text, after which the next try starts.
bool Download::WaitToRetry(int retry, std::chrono::milliseconds delay, std::stop_token stop)
{
    const int retries = static_cast<int>(context_.retries.delays.size());
    // A tick of zero would never shrink the time left, and the loop would not end.
    const std::chrono::milliseconds tick
        = std::max(context_.retries.tick, std::chrono::milliseconds(1));
    // Taking off no more than what is left makes the last step land on exactly zero.
    for (std::chrono::milliseconds left = delay;; left -= std::min(tick, left)) {
        const bool due = left.count() <= 0;
        // Whole seconds, rounded up.
        const long long seconds = (left.count() + 999) / 1000;
        bool cancelled = true;
        const bool handedOver = context_.ui.Invoke([&] {
            Row = context_.queue.RowOfRun(Name, run_);
            if (Row < 0 || context_.queue.Status(Row) == kInQueue) {
                return;
            }
            cancelled = false;
            // Once due, the row shows the try connecting until its first data report.
            context_.queue.ApplyRunEvent(Name, run_, QueueEvent::RetryWaiting,
                due ? std::string(kConnecting)
                    : context_.queue.RetryStatus(retry, retries, seconds));
        });
        // Must come before the check of cancelled, which is also still true after a refused
        // hand-over. In the other order a closing program would delete the part file that the next
        // start continues.
        if (!handedOver || stop.stop_requested()) {
            return false;
        }
        if (cancelled) {
            context_.files.RemoveFile(platform::PartFilePath(Target));
            return false;
        }
        if (due) {
            return true;
        }
        context_.pause.Wait(std::min(tick, left), stop);
    }
}

// Each conversion takes and releases the converter flag for itself, so another worker's conversion
// may run between two of this entry's. A failed one does not stop the next; only a cancel or
// shutdown does.
bool Download::Convert(std::string_view extension, std::stop_token stop)
{
    const std::string stem = StemPath();
    // The wait must succeed before RunConverter is called, because RunConverter releases the flag
    // when it returns.
    const auto run
        = [&](std::string_view windowsName, Conversion conversion, const std::string& output) {
              return WaitForConverter(stop)
                  && RunConverter(
                      windowsName, ConverterParameters(conversion, Target, output), output, stop);
          };
    if (ToMP3 && !run("FFMPEG.exe", Conversion::MP3, stem + ".mp3")) {
        return false;
    }
    if (ToAVI && !run("mencoder.exe", Conversion::AVI, stem + ".avi")) {
        return false;
    }
    // A download whose conversion failed is all the user has of it.
    if (!ToMP4 && extension == "mp4" && failure_.empty()) {
        // This is the downloaded file itself, removed only after the MP3 and AVI conversions have
        // read it.
        context_.files.RemoveFile(stem + ".mp4");
    }
    // Only an .flv needs this step. A download that is already .mp4 has the wanted form, and its
    // output path would be the input path.
    if (ToMP4 && extension == "flv" && !run("mencoder.exe", Conversion::MP4, stem + ".mp4")) {
        return false;
    }
    return true;
}

bool Download::Cancelled()
{
    bool cancelled = true; // a refused hand-over: shutdown, the row counts as gone
    (void)context_.ui.Invoke([&] {
        Row = context_.queue.RowOfRun(Name, run_);
        cancelled = Row < 0 || context_.queue.Status(Row) == kInQueue;
    });
    return cancelled;
}

// The extensions are the same as those ChooseOutputStem checks before a stem is used. A new output
// format has to be added to both lists, or its file is left behind here and overlooked there.
void Download::DeleteEntryFiles()
{
    const std::string stem = StemPath();
    for (const char* extension : { ".flv", ".avi", ".mp4", ".mp3" }) {
        context_.files.RemoveFile(stem + extension);
    }
}

// The exchange sets the flag and returns its old value in one step, so two workers cannot both see
// it free. An old value of true leaves the flag as its holder had it.
bool Download::WaitForConverter(std::stop_token stop)
{
    while (context_.queue.Converting.exchange(true)) {
        if (Cancelled()) {
            // The flag is the other conversion's.
            DeleteEntryFiles();
            return false;
        }
        context_.pause.Wait(app::kConverterWatch, stop);
    }
    return true;
}

// The caller must already hold queue.Converting.
bool Download::RunConverter(std::string_view windowsName, const std::string& parameters,
    const std::string& output, std::stop_token stop)
{
    // The destructor clears the flag on each way out, exceptions included; otherwise other
    // conversions would wait on.
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = false; }
    } release { context_.queue.Converting };

    // Whatever is there already is not this conversion's to remove.
    const bool outputWasThere = context_.files.FileExists(output);
    // Blocks this worker until the converter has ended or been stopped. An empty converterFolder
    // means that the program folder is used.
    const app::ConverterEnd end = app::RunConverter(
        app::ConverterServices { context_.children, context_.programFiles,
            context_.converterFolder.empty() ? context_.programFolder : context_.converterFolder,
            context_.host, context_.pause },
        std::string(windowsName), parameters,
        [this] { return Cancelled() ? app::ConverterWatch::Stop : app::ConverterWatch::Continue; },
        stop);
    if (end.way == app::ConverterEnd::Way::NotFound
        || end.way == app::ConverterEnd::Way::NotStarted) {
        // The language lines belong to the UI thread.
        std::string message;
        (void)context_.ui.Invoke([&] {
            message = end.way == app::ConverterEnd::Way::NotStarted
                ? end.error
                : context_.queue.Language().Text(218) + std::string(windowsName);
            context_.dialogs.ShowMessage(message);
        });
        // The first failure is the one the row reports. The message is still empty when the
        // hand-over was refused, and then the converter's own error is taken.
        if (failure_.empty()) {
            failure_ = message.empty() ? end.error : message;
        }
        // A missing program fails only its own conversion: with FFMPEG.exe absent, a marked AVI is
        // still tried with mencoder.exe.
        return !stop.stop_requested();
    }
    // Shutdown ends the converter from outside: what it left is as unfinished as a cancel's.
    if (end.way == app::ConverterEnd::Way::Stopped || stop.stop_requested()) {
        // Removes the download and the outputs of earlier conversions too, not just this output.
        DeleteEntryFiles();
        return false;
    }
    // A full disk or a crash ends the converter with its output cut short: no output at all
    // is better than one that looks finished.
    std::string failure;
    if (!end.Succeeded()) {
        failure = "conversion " + platform::Described(end.child);
    } else if (!context_.files.FileExists(output)) {
        failure = "conversion wrote no file";
    }
    if (!failure.empty()) {
        if (!outputWasThere) {
            context_.files.RemoveFile(output);
        }
        if (failure_.empty()) {
            failure_ = std::move(failure);
        }
    }
    // True even after a failure: it means that the worker goes on, while failure_ tells Execute
    // how the conversions went.
    return true;
}

} // namespace downloads
