/*
 * Asks a resolver service where the file behind an entry's page lies and passes that address to a
 * Download on the same worker thread. Execute first claims the entry's stem, then fetches the
 * answer into a temporary file, reads its lines, picks a free output name and runs the download.
 * FindRow and OnUi refresh Row on the UI thread, and a Row of -1 ends the work. A failed or
 * unusable answer goes through Unreachable, while a status other than 200 removes the entry.
 */
#include "downloads/mVideoSource.h"

#include "base/FileStem.h"
#include "base/TextLines.h"
#include "base/WebServices.h"
#include "downloads/mDownload.h"
#include "platform/Files.h"
#include "platform/UiThread.h"
#include "platform/UrlDownload.h"

#include <utility>

namespace downloads {

namespace {

// The resolver request's own progress: it looks only at whether the worker is still wanted, so
// that a stop or a later start of the entry, and shutdown, are heard while the service thinks.
class RequestWatch final : public platform::DownloadProgress {
public:
    RequestWatch(VideoSource& source, std::stop_token stop)
        : source_(source)
        , stop_(std::move(stop))
    {
    }
    Decision OnData(std::uint64_t, std::uint64_t) override { return Look(); }
    Decision OnQuiet() override { return Look(); }
    // Nothing to do: Execute reads the answer file once the request has returned.
    void OnEndOfData() override { }

private:
    Decision Look()
    {
        // Asked first, as it needs no hand-over to the UI thread.
        if (stop_.stop_requested()) {
            return Decision::Stop;
        }
        source_.FindRow();
        return source_.Row < 0 ? Decision::Stop : Decision::Continue;
    }

    VideoSource& source_;
    std::stop_token stop_;
};

} // namespace

OutputStem ChooseOutputStem(platform::Files& files, StemClaims& stems,
    const std::string& myFilesPath, const std::string& stem)
{
    const auto taken = [&](const std::string& candidate) {
        for (const char* extension : { ".flv", ".mp4", ".mp3", ".avi" }) {
            if (files.FileExists(myFilesPath + candidate + extension)) {
                return true;
            }
        }
        return false;
    };
    if (!taken(stem)) {
        // No second claim is needed, since the caller already holds the one on this stem.
        return { stem, std::nullopt };
    }
    // MyFiles holds finitely many files, so a free number comes.
    for (unsigned long n = 2;; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")";
        // The claim comes before the look at the files, so no other worker can take the name in
        // between. With "song.mp4" and "song (2).mp3" present, the result is "song (3)".
        if (auto claim = stems.TryClaim(candidate); claim && !taken(candidate)) {
            return { std::move(candidate), std::move(claim) };
        }
    }
}

VideoSource::VideoSource(DownloadContext& context, Queue::Run run)
    : context_(context)
    , run_(run)
{
}

void VideoSource::FindRow()
{
    Row = -1;
    if (!context_.ui.Invoke([this] { Row = context_.queue.RowOfRun(Name, run_); })) {
        Row = -1;
    }
}

// fn runs even when the entry was not found, and the result is then still true. An fn that uses
// Row, or a caller that relies on it, must check it for -1.
bool VideoSource::OnUi(const std::function<void()>& fn)
{
    Row = -1;
    return context_.ui.Invoke([&] {
        Row = context_.queue.RowOfRun(Name, run_);
        fn();
    });
}

// The entry stays in the queue with a changed status. When its run is already over, the event sets
// nothing and no other download is started.
void VideoSource::Unreachable()
{
    (void)OnUi([this] {
        if (context_.queue.ApplyRunEvent(Name, run_, QueueEvent::ResolverUnreachable).action
            == QueueAction::SetStatus) {
            // Its place is free now.
            context_.queue.StartParallelDownloads();
        }
    });
}

void VideoSource::Execute(std::stop_token stop)
{
    const std::string stem = FileStem(Name);
    // An earlier run of this entry, or an entry of the same stem, may still be on its files: wait
    // until it has noticed and let go.
    std::optional<StemClaims::Claim> claim;
    while (!(claim = context_.stems.TryClaim(stem))) {
        // Ends the wait when the entry is removed, started again or the program closes.
        FindRow();
        if (Row < 0) {
            return;
        }
        context_.pause.Wait(app::kConverterWatch, stop);
    }

    // Named after the stem, so the claim held here also keeps two workers off the same answer
    // file.
    const std::string answerPath = context_.programFolder + stem + ".tdi";
    RequestWatch watch(*this, stop);
    // Starts at the third character, behind the two-character marker.
    const std::string pageAddress(app::From(Address, 3));
    (void)context_.net.Download(
        app::ResolverRequest(context_.serverBase, pageAddress), answerPath, &watch);

    // The request's own result is not used: the row tells whether to go on, and the file whether
    // an answer came.
    FindRow();
    if (Row < 0) {
        context_.files.RemoveFile(answerPath);
        return;
    }
    const platform::FileRead answer = context_.files.ReadAll(answerPath);
    // Removed right after reading, so none of the exits below has to do it.
    context_.files.RemoveFile(answerPath);
    if (!answer.ok) {
        Unreachable();
        return;
    }
    const app::Lines lines = app::ReadLines(answer.data);
    if (lines.empty()) {
        Unreachable();
        return;
    }
    if (lines[0] != "200") {
        (void)OnUi([this] {
            if (Row >= 0) {
                context_.queue.RemoveEntry(Row);
            }
            context_.queue.StartParallelDownloads();
        });
        return;
    }
    // A 200 without an address in the second line gives nothing to fetch and is treated like no
    // answer.
    if (lines.size() < 2 || lines[1].empty()) {
        Unreachable();
        return;
    }

    std::string page;
    if (!OnUi([&] { page = context_.queue.AddressOf(Row); }) || Row < 0) {
        return;
    }
    // Decides both the extension and the address suffix below. Download::Convert later reads the
    // extension to choose its steps.
    const bool videoSite = page.starts_with(context_.videoSiteBase);
    // Held until the download and its conversions are done.
    const OutputStem output
        = ChooseOutputStem(context_.files, context_.stems, context_.queue.MyFilesPath, stem);
    const std::string target
        = context_.queue.MyFilesPath + output.stem + (videoSite ? ".mp4" : ".flv");

    // The claim on the entry's own stem moves into the download; a claim on a numbered stem stays
    // in output. Both last until Execute has returned.
    Download download(context_, run_, std::move(claim));
    download.SetAddress(videoSite ? lines[1] + "&fmt=18" : lines[1]);
    download.SetTarget(target);
    download.SetName(Name);
    download.Execute(std::move(stop));
}

// The worker gets its own copies of the name, address line and run, but only a reference to the
// context, which must outlive it.
void StartEntryWorker(DownloadContext& context, const std::string& name,
    const std::string& addressLine, Queue::Run run)
{
    (void)context.host.StartWorker([&context, name, addressLine, run](std::stop_token stop) {
        VideoSource source(context, run);
        source.SetName(name);
        source.SetAddress(addressLine);
        source.Execute(std::move(stop));
    });
}

} // namespace downloads
