// Choosing an entry in the catalogue tree, and the player buttons Play, Stop and Stream Page.
#include "app/Hauptform.h"
#include "app/WebServices.h"
#include "catalogue/mStream.h"
#include "platform/Browser.h"
#include "platform/Dialogs.h"
#include "platform/KeyState.h"
#include "platform/Shell.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace app {
namespace {

std::string_view TextOf(std::string_view line)
{
    return From(line, 2);
}

const std::string* LineAt(const Lines& lines, std::size_t index)
{
    return index < lines.size() ? &lines[index] : nullptr;
}

bool IsWebAddress(std::string_view text)
{
    std::string head(text.substr(0, 8));
    std::transform(head.begin(), head.end(), head.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return head.starts_with("http://") || head.starts_with("https://");
}

} // namespace

void TForm1::ListDblClick()
{
    ui::TreeNode* selected = List.Selected();
    if (PackageMode()) {
        StreamTimer.SetEnabled(false);
        // Nodes with children open and close; only address leaves play.
        if (selected != nullptr && selected->Count() == 0 && selected->Level() >= 3) {
            PlayPackageLeaf(*selected);
        }
    } else if (PlaylistMode()) {
        StreamTimer.SetEnabled(false);
        if (selected != nullptr) {
            NextIndex = List.AbsoluteIndex(selected) + 1;
            PlayPlaylistEntry(*selected);
        }
    }
}

void TForm1::PlayPackageLeaf(const ui::TreeNode& leaf)
{
    const auto lines = CatalogueLines; // kept alive while this runs
    const std::string& streamName = leaf.Parent()->Text();
    const std::string& subcategory = leaf.Parent()->Parent()->Text();
    const std::string& category = leaf.Parent()->Parent()->Parent()->Text();

    // The stream's line: category, then subcategory, then stream, each at or after the last.
    std::optional<std::size_t> streamLine;
    int seen = 0;
    for (std::size_t i = 0; i < lines->size() && !streamLine; ++i) {
        const std::string_view text = TextOf((*lines)[i]);
        if (seen == 0 && text == category) {
            seen = 1;
        }
        if (seen == 1 && text == subcategory) {
            seen = 2;
        }
        if (seen == 2 && text == streamName) {
            streamLine = i;
        }
    }
    if (!streamLine) {
        return;
    }
    std::optional<std::size_t> firstAddress;
    for (std::size_t u = *streamLine; u < lines->size() && !firstAddress; ++u) {
        if ((*lines)[u].starts_with("#U")) {
            firstAddress = u;
        }
    }
    if (!firstAddress) {
        return;
    }
    // Address blocks are four lines each.
    const std::size_t block
        = *firstAddress + 4 * static_cast<std::size_t>(List.IndexAmongSiblings(&leaf));
    const std::string* url = LineAt(*lines, block);
    const std::string* type = LineAt(*lines, block + 2);
    const std::optional<int> streamType = type ? ParseDecimal(From(*type, 4)) : std::nullopt;
    if (url == nullptr || !streamType) {
        return; // a block cut short or without a number plays nothing
    }
    CurrentUrl = std::string(From(*url, 4));
    CurrentType = *streamType;
    for (std::size_t p = *firstAddress; p < lines->size(); ++p) {
        if ((*lines)[p].starts_with("#PA")) {
            CurrentPage = std::string(From((*lines)[p], 4));
            break;
        }
    }
    stream_->PlayStream(CurrentUrl, CurrentType);
}

void TForm1::PlayPlaylistEntry(const ui::TreeNode& entry)
{
    const auto lines = CatalogueLines;
    for (std::size_t i = 0; i < lines->size(); ++i) {
        if (TextOf((*lines)[i]) != entry.Text()) {
            continue;
        }
        const std::string* url = LineAt(*lines, i + 1);
        const std::string* type = LineAt(*lines, i + 2);
        const std::optional<int> streamType = type ? ParseDecimal(From(*type, 3)) : std::nullopt;
        if (url == nullptr || !streamType) {
            return; // an entry cut short or without a number plays nothing
        }
        CurrentPage.clear();
        CurrentUrl = std::string(From(*url, 3));
        CurrentType = *streamType;
        stream_->PlayStream(CurrentUrl, CurrentType);
        return;
    }
}

void TForm1::ListKeyDown()
{
    // The key's state now, not the key of the event: Enter held with another key plays too.
    if (seams_.keys.IsKeyDown(platform::Key::Enter)) {
        ListDblClick();
    }
}

void TForm1::PlayClick()
{
    if (!CurrentUrl.empty() && !ExternalPlayerVisible()) {
        stream_->PlayStream(CurrentUrl, CurrentType);
    }
}

void TForm1::StopClick()
{
    if (!ExternalPlayerVisible() && !seams_.mainBrowser.LocationURL().empty()) {
        StreamTimer.SetEnabled(false);
        seams_.mainBrowser.Navigate(StatsAddress());
    }
}

void TForm1::HomepageClick()
{
    // The page comes from a package file: only web addresses are handed to the desktop.
    if (CurrentPage.empty() || !IsWebAddress(CurrentPage)) {
        return;
    }
    const std::string error = seams_.shell.OpenDocument(CurrentPage);
    if (!error.empty()) {
        seams_.dialogs.ShowMessage(error);
    }
}

void TForm1::RunningstreamDocumentComplete()
{
    platform::Browser& browser = seams_.mainBrowser;
    browser.SetBodyStyle("overflowX", "hidden");
    browser.SetBodyStyle("overflowY", "hidden");
    browser.SetBodyStyle("borderstyle", "none");
}

} // namespace app
