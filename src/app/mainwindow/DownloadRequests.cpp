// The player's download buttons: they queue the video playing now, or every entry of the
// playlist shown, in the downloads window, and show it.
#include "app/mainwindow/Hauptform.h"

#include "downloads/Process.h"
#include "platform/Dialogs.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace app {

void TForm1::RipSongClick()
{
    if (CurrentUrl.empty() || CurrentType != kVideoSiteType) {
        seams_.dialogs.ShowMessage(Language.Text(8));
        return;
    }
    if (downloads_ == nullptr) {
        return;
    }
    downloads::Queue& queue = downloads_->Model();
    const std::string name = Streamcaption.Caption();
    if (queue.FindRow(name) < 0) {
        queue.AddEntry(name, "#U" + CurrentUrl);
        queue.StartParallelDownloads();
    }
    downloads_->ShowNormal();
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
    downloads::Queue& queue = downloads_->Model();
    // Held while the rows are added, should anything load another catalogue meanwhile.
    const std::shared_ptr<const LineStore> lines = CatalogueLines;
    // The names queued already and those taken from the playlist so far: the first of a name
    // wins. The rows are added in one go at the end, which also keeps these views valid.
    std::unordered_set<std::string_view> queued;
    queued.reserve(static_cast<std::size_t>(queue.Count()));
    for (const downloads::QueueRow& row : queue.Rows()) {
        queued.insert(row.name);
    }
    std::vector<downloads::Queue::NewEntry> entries;
    for (std::size_t i = 0; i + 1 < lines->size(); ++i) {
        const std::string_view line = (*lines)[i];
        if (line.empty() || line.front() != '0') {
            continue;
        }
        if (queued.insert(line.substr(1)).second) {
            entries.push_back({ std::string(line.substr(1)), std::string((*lines)[i + 1]) });
        }
    }
    queue.AddEntries(std::move(entries));
    downloads_->ShowNormal();
    queue.StartParallelDownloads();
    queue.SaveDownloadList();
}

} // namespace app
