// Choosing an entry in the catalogue tree, and the player buttons Play, Stop and Stream Page.
#include "app/mainwindow/Hauptform.h"
#include "base/Text.h"
#include "base/WebServices.h"
#include "catalogue/LineSearch.h"
#include "catalogue/PlaybackPage.h"
#include "catalogue/mStream.h"
#include "platform/Browser.h"
#include "platform/Dialogs.h"
#include "platform/KeyState.h"
#include "platform/Shell.h"

#include <algorithm>
#include <optional>

namespace app {
namespace {

using catalogue::Begins;
using catalogue::FindNodeLine;
using catalogue::NamesakeRank;

// A name line: category, subcategory or stream (playlist entries are "0" lines too).
bool IsNameLine(std::string_view line)
{
    return Begins(line, "0") || Begins(line, "1") || Begins(line, "2");
}

bool IsWebAddress(std::string_view text)
{
    const std::string head = AsciiLower(text.substr(0, 8));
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
    const ui::TreeNode& stream = *leaf.Parent();
    const ui::TreeNode& subcategory = *stream.Parent();
    const ui::TreeNode& category = *subcategory.Parent();

    // The stream's line: category, then subcategory, then stream, each at or after the line
    // found before it; a later namesake finds its own line.
    const auto find = [&](std::size_t from, const ui::TreeNode& node, char kind) {
        return FindNodeLine(*lines, from, node.Text(), kind, NamesakeRank(List, node));
    };
    std::optional<std::size_t> streamLine;
    if (const auto c = find(0, category, '0')) {
        if (const auto p = find(*c, subcategory, '1')) {
            streamLine = find(*p, stream, '2');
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
    // A block cut short has no type line, so it plays nothing either.
    const std::optional<int> streamType = ParseDecimal(From(LineAt(*lines, block + 2), 4));
    if (!streamType) {
        return; // a block cut short or without a number plays nothing
    }
    CurrentUrl = std::string(From(LineAt(*lines, block), 4));
    CurrentType = *streamType;
    // The page belongs to the station's own lines; a station without one has no page.
    CurrentPage.clear();
    for (std::size_t p = *streamLine + 1; p < lines->size() && !IsNameLine((*lines)[p]); ++p) {
        if ((*lines)[p].starts_with("#PA")) {
            CurrentPage = std::string(From((*lines)[p], 4));
            break;
        }
    }
    stream_->PlayStream(CurrentUrl, CurrentType, PlayerInUse());
}

void TForm1::PlayPlaylistEntry(const ui::TreeNode& entry)
{
    const auto lines = CatalogueLines;
    const std::optional<std::size_t> i
        = FindNodeLine(*lines, 0, entry.Text(), '0', NamesakeRank(List, entry));
    if (!i) {
        return;
    }
    const std::optional<int> streamType = ParseDecimal(From(LineAt(*lines, *i + 2), 3));
    if (!streamType) {
        return; // an entry cut short or without a number plays nothing
    }
    CurrentPage.clear();
    CurrentUrl = std::string(From(LineAt(*lines, *i + 1), 3));
    CurrentType = *streamType;
    stream_->PlayStream(CurrentUrl, CurrentType, PlayerInUse());
}

void TForm1::PlayStation(const std::string& name, const std::string& address)
{
    StreamTimer.SetEnabled(false);
    CurrentPage.clear();
    CurrentUrl = address;
    CurrentType = catalogue::kWindowsMedia;
    stream_->PlayNamed(CurrentUrl, CurrentType, name, PlayerInUse());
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
    const platform::Result opened = seams_.shell.OpenDocument(CurrentPage);
    if (!opened) {
        seams_.dialogs.ShowMessage(Language.Text(219) + CurrentPage + ": " + opened.error());
    }
}

void TForm1::RunningstreamDocumentComplete()
{
    platform::Browser& browser = seams_.mainBrowser;
    browser.SetBodyStyle("overflowX", "hidden");
    browser.SetBodyStyle("overflowY", "hidden");
    browser.SetBodyStyle("borderstyle", "none");
}

catalogue::Stream::Player TForm1::PlayerInUse() const
{
    return ExternalPlayerVisible() ? catalogue::Stream::Player::External
                                   : catalogue::Stream::Player::Main;
}

void TForm1::ExternClick()
{
    // The main browser is away from the idle page exactly while something plays there.
    const std::string location = seams_.mainBrowser.LocationURL();
    if (location == StatsAddress() || location.empty() || VideoDesktopOn()
        || externalPlayer_ == nullptr) {
        return;
    }
    seams_.mainBrowser.Navigate(StatsAddress());
    externalPlayer_->Show();
    externalPlayer_->SetCaption(Streamcaption.Caption());
    externalPlayer_->FormResize();
    stream_->PlayStream(CurrentUrl, CurrentType, catalogue::Stream::Player::External);
    if (seams_.session == platform::WindowSession::Wayland && !toldNotOnTop_) {
        // The window cannot keep itself above the others there: said once a run.
        toldNotOnTop_ = true;
        seams_.dialogs.ShowMessage(Language.Text(249));
    }
}

void TForm1::ExternalPlayerClosed()
{
    StreamTimer.SetEnabled(false);
    stream_->PlayStream(CurrentUrl, CurrentType, catalogue::Stream::Player::Main);
}

} // namespace app
