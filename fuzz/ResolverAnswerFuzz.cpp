// The resolver's answer (the .tdi file): any answer ends the entry's resolution in one of its
// defined states (taken off the queue, unreachable, or its transfer started from the answer's
// address line), and the answer file never stays behind.
#include "base/LanguageLines.h"
#include "base/TextLines.h"
#include "downloads/mVideoSource.h"
#include "fakes/FakeSeams.h"
#include "fakes/FakeUiThread.h"
#include "fakes/FakeWorkerHost.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stop_token>
#include <string>
#include <vector>

namespace {

const std::string kFolder = "/prog/";
const std::string kResolver = "http://resolver.test";
const std::string kPage = "http://v.example/watch?v=1";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16) {
        return 0;
    }
    const std::string answer(reinterpret_cast<const char*>(data), size);
    fakes::FakeSeams seams;
    fakes::FakeUiThread ui;
    fakes::FakeWorkerHost host;
    fakes::FakePause pause;
    downloads::StemClaims stems;
    app::LanguageLines language;
    downloads::Queue queue { { seams.files, seams.dialogs, language }, kFolder };
    downloads::DownloadContext context { ui, queue, seams.files, seams.net, seams.children,
        seams.programFiles, seams.dialogs, host, pause, stems, kFolder, kResolver,
        "http://www.youtube.com" };

    std::vector<std::string> transfers;
    seams.net.onDownload
        = [&](const std::string& address, const std::string& target, platform::DownloadProgress*) {
              // The answer may name the resolver's request itself: the answer file tells the
              // resolution
              // from the transfer.
              if (target == kFolder + "clip.tdi") {
                  seams.files.files[target] = answer;
                  return platform::DownloadOutcome { platform::DownloadResult::Completed, 200, {} };
              }
              transfers.push_back(address);
              return platform::DownloadOutcome { platform::DownloadResult::Failed, 0, "refused" };
          };
    downloads::Queue::Run run = 0;
    queue.StartResolver
        = [&](const std::string&, const std::string&, downloads::Queue::Run r) { run = r; };
    queue.AddEntry("clip", "#U" + kPage);
    queue.StartEntry(0);

    downloads::VideoSource source(context, run);
    source.SetName("clip");
    source.SetAddress("#U" + kPage);
    source.Execute(std::stop_source().get_token());

    if (seams.files.files.count(kFolder + "clip.tdi") != 0) {
        std::abort();
    }
    const app::Lines lines = app::ReadLines(answer);
    const bool refused = !lines.empty() && lines[0] != "200";
    const bool usable = !lines.empty() && !refused && lines.size() >= 2 && !lines[1].empty();
    if (refused != (queue.FindRow("clip") < 0)) {
        std::abort();
    }
    if (usable != (transfers.size() == 1) || (usable && transfers[0] != lines[1])) {
        std::abort();
    }
    if (!refused && !usable && queue.Status(0) != downloads::kUnreachable) {
        std::abort();
    }
    return 0;
}
