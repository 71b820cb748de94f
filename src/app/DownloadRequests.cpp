// The player's download buttons: they queue the video playing now, or every entry of the
// playlist shown, in the downloads window, and show it.
#include "app/Hauptform.h"

#include "downloads/Process.h"
#include "platform/Dialogs.h"

#include <cstddef>
#include <string>

namespace app {

namespace {

// The player's type for the video site's streams.
constexpr int kVideoSiteType = 3;

} // namespace

void TForm1::RipSongClick()
{
    if (CurrentUrl.empty() || CurrentType != kVideoSiteType) {
        seams_.dialogs.ShowMessage(Language.Text(8));
        return;
    }
    if (downloads_ == nullptr) {
        return;
    }
    downloads::TForm6& queue = *downloads_;
    const std::string name = Streamcaption.Caption();
    if (queue.FindRow(name) < 0) {
        queue.AddEntry(name, "#U" + CurrentUrl);
        queue.StartParallelDownloads();
    }
    queue.ShowNormal();
    queue.SaveDownloadList();
}

void TForm1::RipListClick()
{
    if (!PlaylistMode()) {
        seams_.dialogs.ShowMessage(Language.Text(9));
        return;
    }
    if (downloads_ == nullptr) {
        return;
    }
    downloads::TForm6& queue = *downloads_;
    // Held while the rows are added, should anything load another catalogue meanwhile.
    const std::shared_ptr<const Lines> lines = CatalogueLines;
    for (std::size_t i = 0; i < lines->size(); ++i) {
        const std::string& line = (*lines)[i];
        if (line.empty() || line.front() != '0' || i + 1 == lines->size()) {
            continue;
        }
        const std::string name = line.substr(1);
        if (queue.FindRow(name) < 0) {
            queue.AddEntry(name, (*lines)[i + 1]);
        }
    }
    queue.ShowNormal();
    queue.StartParallelDownloads();
    queue.SaveDownloadList();
}

} // namespace app
