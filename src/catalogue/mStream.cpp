#include "catalogue/mStream.h"

#include "base/ProgramFolder.h"
#include "base/SharedState.h"
#include "base/WebServices.h"
#include "catalogue/ForeignPlaylist.h"
#include "catalogue/LineSearch.h"
#include "catalogue/PlaybackPage.h"
#include "platform/Browser.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/UiThread.h"
#include "ui/Controls.h"
#include "ui/Timer.h"
#include "ui/TreeView.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace catalogue {
namespace {

using app::LineAt;
using app::Lines;

int CategoryIcon(std::string_view name)
{
    if (name == "Videos" || name == "TV") {
        return kIconVideoCategory;
    }
    if (name == "Radio") {
        return kIconRadioCategory;
    }
    return kIconWindowsMedia;
}

// A playlist's entries as the tree's roots: where each entry's first line is, and the rest read
// from the lines when shown. Only the third character of the type line gives the icon.
class PlaylistRows : public ui::TreeRows {
public:
    PlaylistRows(std::shared_ptr<const app::LineStore> lines, std::vector<std::uint32_t> entries)
        : lines_(std::move(lines))
        , entries_(std::move(entries))
    {
    }

    int Count() const override { return static_cast<int>(entries_.size()); }
    std::string_view Caption(int row) const override
    {
        return TextOf((*lines_)[entries_[static_cast<std::size_t>(row)]]);
    }
    int Icon(int row) const override
    {
        const std::string_view typeLine
            = LineAt(*lines_, entries_[static_cast<std::size_t>(row)] + std::size_t { 2 });
        const char digit = typeLine.size() >= 3 ? typeLine[2] : '\0';
        return digit >= '0' && digit <= '9' ? digit - '0' - 1 : -1;
    }

private:
    std::shared_ptr<const app::LineStore> lines_;
    std::vector<std::uint32_t> entries_;
};

} // namespace

void Stream::LoadPackage(const std::string& path, Report report)
{
    platform::FileRead read = on_.Services.files.ReadAll(path);
    SetCatalogueCaption("Streamlist: ", path);
    // A fill opens the node it fills, and the opening loads the package again from here. That
    // nested load only reads the lines: filling (or refilling) a node while another fill adds
    // to it would free the very nodes the outer fill is adding, and a message box now would
    // run the event loop in the middle of the fill.
    const bool nested = filling_;
    if (!read.ok) {
        ReportUnreadable(path, read.error, nested ? Report::Quiet : report);
        return;
    }
    // This call keeps its own reference: a nested load replaces CatalogueLines while this one
    // is still walking them.
    const auto lines = std::make_shared<const app::LineStore>(std::move(read.data));
    on_.State.CatalogueLines = lines;
    if (nested) {
        return;
    }

    FillResult filled;
    {
        ui::TreeUpdateGuard batch(on_.List);
        filling_ = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done { filling_ };
        if (on_.List.Empty()) {
            AddCategories(*lines);
        }
        filled = FillSelected(*lines);
        if (ui::TreeNode* selected = on_.List.Selected()) {
            on_.List.SetSelectedIndex(*selected, selected->ImageIndex());
        }
    }
    if (filled.addressesWithoutType > 0 && report == Report::ToUser) {
        on_.Services.dialogs.ShowMessage("The stream package " + path + " has "
            + std::to_string(filled.addressesWithoutType)
            + " address(es) whose type line holds no number, for example \""
            + filled.firstBadTypeLine + "\". They are shown without an icon and cannot be played.");
    }
}

void Stream::ReportUnreadable(const std::string& path, const std::string& error, Report report)
{
    if (report == Report::ToUser) {
        on_.Services.dialogs.ShowMessage("The file " + path + " could not be read: " + error);
    }
}

void Stream::LoadPlaylist(const std::string& path, Report report)
{
    platform::FileRead read = on_.Services.files.ReadAll(path);
    SetCatalogueCaption("Playlist: ", path);
    if (!read.ok) {
        on_.State.CatalogueLines = std::make_shared<const app::LineStore>();
        ReportUnreadable(path, read.error, report);
        return;
    }
    const PlaylistFormat format = PlaylistFormatOf(path);
    const EntryContext entries { FolderOf(path),
        [this](const std::string& file) { return on_.Services.files.FileExists(file); } };
    // Another program's playlist is held in the program's own layout, so what works on a
    // loaded playlist works on it unchanged.
    const auto lines = std::make_shared<const app::LineStore>(format == PlaylistFormat::Own
            ? app::LineStore(std::move(read.data))
            : app::LineStore::FromLines(ReadForeignPlaylist(format, read.data, entries)));
    on_.State.CatalogueLines = lines;

    ui::TreeView& tree = on_.List;
    {
        ui::TreeUpdateGuard batch(tree);
        on_.Loadbar.SetWidth(0);
        on_.Loadpanel.SetVisible(true);
        if (tree.Empty()) {
            // Integer divisions as the strip has always grown: about 200 pixels at the end.
            const long divisor = (static_cast<long>(lines->size()) - 1) / 100 + 1;
            std::vector<std::uint32_t> starts;
            starts.reserve(static_cast<std::size_t>(std::count_if(lines->begin(), lines->end(),
                [](std::string_view line) { return Begins(line, "0"); })));
            for (auto line = lines->begin(); line != lines->end(); ++line) {
                if (!Begins(*line, "0")) {
                    continue;
                }
                const std::size_t i = line.Index();
                const int width = static_cast<int>(static_cast<long>(i) / divisor * 2);
                if (width != on_.Loadbar.Width()) {
                    on_.Loadbar.SetWidth(width);
                    on_.Loadpanel.RepaintNow();
                }
                starts.push_back(static_cast<std::uint32_t>(i));
            }
            // The entries become the tree's rows at once: selecting each as it came did nothing
            // (the main window ignores the tree's selection while the strip shows).
            tree.AddRoots(std::make_shared<const PlaylistRows>(lines, std::move(starts)));
        }
        if (!tree.Empty()) {
            ui::TreeNode* first = tree.Root(0);
            tree.Select(first);
            tree.SetSelectedIndex(*first, first->ImageIndex());
        }
    }
    on_.Loadpanel.SetVisible(false);
}

bool Stream::LoadPlayer(const std::string& address, int type, Player player)
{
    const bool external = player == Player::External && external_ != nullptr;
    const std::string a
        = WithQualitySuffix(address, app::web::kVideoSiteBase, on_.State.QualitySuffix);
    if (const std::optional<std::string> page = BuildPlaybackPage(type, a)) {
        LoadPage(external ? on_.Services.externalBrowser : on_.Services.mainBrowser, *page);
    }
    return external;
}

void Stream::ShowCaption(const std::string& caption, bool external)
{
    if (external) {
        external_->SetCaption(caption);
    } else {
        on_.Streamcaption.SetCaption(caption);
        on_.Streamcaption.SetLeft((on_.Streampanel.Width() - on_.Streamcaption.Width()) / 2);
    }
}

void Stream::PlayNamed(
    const std::string& address, int type, const std::string& caption, Player player)
{
    ShowCaption(caption, LoadPlayer(address, type, player));
}

void Stream::PlayStream(const std::string& address, int type, Player player)
{
    const bool external = LoadPlayer(address, type, player);

    const ui::TreeNode* selected = on_.List.Selected();
    std::optional<std::string> caption;
    if (on_.SLcaption.Caption().starts_with("Play")) {
        on_.StreamTimer.SetIntervalMs(10000);
        on_.StreamTimer.SetEnabled(true);
        if (selected != nullptr) {
            caption = selected->Text();
        }
    } else if (selected != nullptr && selected->Level() >= 3) {
        caption = selected->Parent()->Text();
    }
    if (caption) {
        ShowCaption(*caption, external);
    }
}

void Stream::LoadPage(platform::Browser& browser, const std::string& page)
{
    browser.LoadPage(page);
}

void Stream::SetCatalogueCaption(const std::string& prefix, const std::string& path)
{
    on_.SLcaption.SetCaption(prefix + app::FileNameOf(path));
    on_.SLcaption.SetLeft((on_.Streamlist.Width() - on_.SLcaption.Width()) / 2);
}

void Stream::AddCategories(const app::LineStore& lines)
{
    ui::TreeView& tree = on_.List;
    for (const std::string_view line : lines) {
        if (!Begins(line, "0")) {
            continue;
        }
        const std::string_view name = TextOf(line);
        ui::TreeNode* node = tree.AddChild(nullptr, name);
        tree.Select(node);
        tree.SetImageIndex(*node, CategoryIcon(name));
        tree.AddChild(node, kDummy);
    }
}

void Stream::AddFilledChild(ui::TreeNode& parent, std::string_view text, int icon, bool withDummy)
{
    ui::TreeView& tree = on_.List;
    ui::TreeNode* child = tree.AddChild(&parent, text);
    tree.SetImageIndex(*child, icon);
    // Selecting the child opens a closed parent, which may run a nested load right here.
    tree.Select(child);
    if (withDummy) {
        tree.AddChild(child, kDummy);
    }
    tree.Select(&parent);
}

Stream::FillResult Stream::FillSelected(const app::LineStore& lines)
{
    FillResult result;
    ui::TreeView& tree = on_.List;
    ui::TreeNode* s = tree.Selected();
    if (s == nullptr || s->LastChild() == nullptr || s->LastChild()->Text() != kDummy) {
        return result;
    }

    // Find the node's own line, searching each level's name after its parent's line.
    const auto find = [&](std::size_t from, const ui::TreeNode& node, char kind) {
        return FindNodeLine(lines, from, node.Text(), kind, NamesakeRank(tree, node));
    };
    std::optional<std::size_t> at;
    const int level = s->Level();
    if (level == 0) {
        at = find(0, *s, '0');
    } else if (level == 1) {
        if (auto c = find(0, *s->Parent(), '0')) {
            at = find(*c + 1, *s, '1');
        }
    } else if (level == 2) {
        if (auto c = find(0, *s->Parent()->Parent(), '0')) {
            if (auto p = find(*c + 1, *s->Parent(), '1')) {
                at = find(*p + 1, *s, '2');
            }
        }
    }
    if (!at) {
        return result;
    }

    tree.DeleteChildren(*s);
    const int icon = s->ImageIndex();
    if (level == 0 || level == 1) {
        const std::string_view end = level == 0 ? "0" : "1";
        const std::string_view child = level == 0 ? "1" : "2";
        for (std::size_t i = *at + 1; i < lines.size() && !Begins(lines[i], end); ++i) {
            if (Begins(lines[i], child)) {
                AddFilledChild(*s, TextOf(lines[i]), icon, true);
            }
        }
        return result;
    }

    for (std::size_t u = *at + 1; u < lines.size() && !Begins(lines[u], "2"); ++u) {
        if (!Begins(lines[u], "#U")) {
            continue;
        }
        const std::string_view rate = LineAt(lines, u + 1);
        const std::string caption = rate.size() <= 3
            ? "URL" + std::string(rate.substr(std::min<std::size_t>(2, rate.size()), 1))
            : std::string(rate.substr(3)) + " Kbit/s";
        const std::string_view typeLine = LineAt(lines, u + 2);
        const std::optional<int> type = app::ParseDecimal(app::From(typeLine, 4));
        if (!type) {
            if (result.addressesWithoutType++ == 0) {
                result.firstBadTypeLine = std::string(typeLine);
            }
        }
        // A type line without a number gives no icon; such an address cannot be played.
        const int leafIcon = type && *type > std::numeric_limits<int>::min() ? *type - 1 : -1;
        AddFilledChild(*s, caption, leafIcon, false);
    }
    return result;
}

namespace {

// The system's text as a message: without the blanks, control characters and full stops at
// its end.
std::string AsMessage(std::string text)
{
    while (!text.empty()
        && (text.back() == ' ' || text.back() == '.'
            || static_cast<unsigned char>(text.back()) < 0x20)) {
        text.pop_back();
    }
    return text;
}

} // namespace

app::ConverterEnd Stream::RunHidden(const app::ConverterServices& converters,
    const std::string& windowsName, const std::string& parameters, platform::UiThread& ui)
{
    const app::ConverterEnd end = app::RunConverter(converters, windowsName, parameters, [&ui] {
        if (ui.QuitRequested()) {
            return app::ConverterWatch::Stop;
        }
        ui.ProcessMessages();
        return app::ConverterWatch::Continue;
    });
    if (end.way == app::ConverterEnd::Way::NotFound) {
        on_.Services.dialogs.ShowMessage(AsMessage(on_.State.Language.Text(218) + windowsName));
    } else if (end.way == app::ConverterEnd::Way::NotStarted) {
        on_.Services.dialogs.ShowMessage(AsMessage(end.error));
    }
    return end;
}

} // namespace catalogue
