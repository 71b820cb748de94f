#include "app/mainwindow/Hauptform.h"

#include "base/ProgramFolder.h"
#include "base/Text.h"
#include "base/WebServices.h"
#include "catalogue/StationRelay.h"
#include "catalogue/mStream.h"
#include "desktop/VideoDesktop.h"
#include "platform/Browser.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/FileAssociations.h"
#include "platform/Files.h"
#include "platform/ProgramLookup.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace app {
namespace {

} // namespace

TForm1::TForm1(Seams seams, SharedState& state, std::string programFolder,
    std::vector<std::string> args, MainWindowPeers peers)
    : ui::Form("TForm1", "Zintaro", 640, 478, seams.metrics)
    , Settings(state.Settings)
    , Language(state.Language)
    , CatalogueFile(state.CatalogueFile)
    , CatalogueLines(state.CatalogueLines)
    , CurrentUrl(state.CurrentUrl)
    , CurrentType(state.CurrentType)
    , CurrentPage(state.CurrentPage)
    , QualitySuffix(state.QualitySuffix)
    , NextIndex(state.NextIndex)
    , RepeatMode(state.RepeatMode)
    , ShuffleMode(state.ShuffleMode)
    , state_(state)
    , seams_(seams)
    , programFolder_(std::move(programFolder))
    , args_(std::move(args))
    , externalPlayer_(peers.externalPlayer)
    , recording_(peers.recording)
    , options_(peers.options)
    , downloads_(peers.downloads)
    , stationSearch_(peers.stationSearch)
    , requestClose_(std::move(peers.requestClose))
    , stations_(peers.stations)
{
    SetMinSize(640, 480);
    Labelback.SetVisible(false);
    Loadpanel.SetVisible(false);
    Onlinepanel.SetVisible(false);
    Onlinepanelback.SetVisible(false);
    Mediapanel.SetVisible(false);
    Mediapanelback.SetVisible(false);
    Extrapanel.SetVisible(false);
    Extrapanelback.SetVisible(false);
    UpdateImage.SetVisible(false);
    UpdateStatusLabel.SetVisible(false);
    UpdateStatusLabel.SetFontHeight(27);

    Streampanel.OnResize = [this] { StreampanelResize(); };
    Streamlist.OnResize = [this] { StreamlistResize(); };
    List.OnExpanding = [this](ui::TreeNode& node) { ListExpanding(node); };
    List.OnChange = [this] { ListChange(); };
    ConnectFrame();
    ConnectMenus();
    List.OnDblClick = [this] { ListDblClick(); };
    List.OnKeyDown = [this] { ListKeyDown(); };
    // The keyboard starts in the stream list, where the program's work is.
    SetActiveControl(&List);
    Play.OnClick = [this] { PlayClick(); };
    Stop.OnClick = [this] { StopClick(); };
    RipSong.OnClick = [this] { RipSongClick(); };
    RipList.OnClick = [this] { RipListClick(); };
    Next.OnClick = [this] { NextClick(); };
    Homepage.OnClick = [this] { HomepageClick(); };
    Extern.OnClick = [this] { ExternClick(); };
    Zufall.OnClick = [this] { ZufallClick(); };
    Wiederholen.OnClick = [this] { WiederholenClick(); };
    Volubar.OnMouseMoveAt = [this](const ui::MouseEvent& event) { VolubarMouseMove(event); };
    Volumeline.OnMouseDown = [this](const ui::MouseEvent& event) { VolumelineMouseDown(event); };
    Volubar.OnStep = [this](int step) { VolubarStep(step); };
    Volubar.SetAccessibleName("Volume");
    StreamTimer.OnTimer = [this] { StreamTimerTimer(); };
    CaptureRetryTimer.OnTimer = [this] { CaptureAdvancedEntry(); };
    UpdateTimer.OnTimer = [this] { UpdateTimerTimer(); };
    VideoDesktopTimer.OnTimer = [this] { VideoDesktopTimerTimer(); };
    // The window system's close button: the program object closes the window, or refuses.
    OnCloseQuery = [this] {
        RequestClose(CloseBy::WindowManager);
        return false;
    };
    seams_.mainBrowser.OnDocumentComplete = [this] {
        RunningstreamDocumentComplete();
        CaptureAdvancedEntry();
    };
    seams_.mainBrowser.OnStreamTitle = [this] { StreamTitleChanged(); };
    seams_.externalBrowser.OnStreamTitle = [this] { StreamTitleChanged(); };

    const std::pair<ui::Image*, const char*> hints[] = { { &Play, "Play" }, { &Stop, "Stop" },
        { &Next, "Next" }, { &Extern, "Window-Mode" }, { &Homepage, "Stream Page" },
        { &Zufall, "Shuffle-Mode" }, { &Wiederholen, "Repeat-Mode" },
        { &RipSong, "Download Video" }, { &RipList, "Download Playlist" } };
    for (const auto& [button, hint] : hints) {
        button->SetHint(hint);
    }
}

TForm1::~TForm1()
{
    seams_.mainBrowser.OnDocumentComplete = nullptr;
    seams_.mainBrowser.OnStreamTitle = nullptr;
    seams_.externalBrowser.OnStreamTitle = nullptr;
    if (stations_ != nullptr) {
        stations_->OnSavingFailed = nullptr;
    }
}

void TForm1::FormCreate()
{
    const std::string myFiles = InProgramFolder(programFolder_, "MyFiles");
    if (!seams_.files.DirectoryExists(myFiles)) {
        // In English, like the settings message below: no language is loaded yet.
        if (const platform::Result created = seams_.files.CreateDirectories(myFiles); !created) {
            seams_.dialogs.ShowMessage(
                "The folder " + myFiles + " could not be created: " + created.error());
        }
    }

    SetRoundRegion(5, 5);

    SetCaptionsFromLanguage();
    if (stations_ != nullptr) {
        stations_->OnSavingFailed = [this](const std::string& error) { SavingSongsFailed(error); };
    }
    SetSavingSongs(From(Settings.Line(SettingsLines::kSaveSongs), 11) == "1");

    stream_ = std::make_unique<catalogue::Stream>(
        catalogue::StreamContext { state_, seams_, List, SLcaption, Streamlist, Loadpanel, Loadbar,
            Streamcaption, Streampanel, StreamTimer, externalPlayer_ });

    if (seams_.update != nullptr) {
        autoUpdate_ = std::make_unique<update::AutoUpdate>(
            update::AutoUpdateContext { Settings, Language, seams_.clock, seams_.dialogs,
                seams_.files, *seams_.update, *this, programFolder_, web::kServerBase,
                state_.Folders.Separate() ? state_.Folders.shipped : std::string(),
                state_.Folders.Separate() ? state_.Folders.executable : std::string() });
    }

    if (seams_.desktopSettings != nullptr && seams_.desktopView != nullptr) {
        videoDesktop_ = std::make_unique<desktop::VideoDesktop>(*seams_.desktopSettings,
            *seams_.desktopView, seams_.mainBrowser, seams_.files, programFolder_,
            state_.Folders.ReadPath(seams_.files, "Back.jpg"));
        // A crash while the mode was on left the black background behind.
        videoDesktop_->RecoverAfterCrash();
    }

    commandLineFileOpened_ = OpenCommandLineFile();
    if (commandLineFileOpened_) {
        return;
    }
    const bool deutsch = AsciiLower(From(Settings.Line(SettingsLines::kLanguage), 5)) == "deutsch";
    const std::string german = state_.Folders.ReadPath(seams_.files, "Holvendrix_de.tsl");
    CatalogueFile = deutsch && seams_.files.FileExists(german)
        ? german
        : state_.Folders.ReadPath(seams_.files, "Holvendrix_eng.tsl");
    // Without its package the tree stays empty; the user is told why.
    stream_->LoadPackage(CatalogueFile, catalogue::Stream::Report::ToUser);
    if (!args_.empty() && !seams_.files.FileExists(args_.front())) {
        seams_.dialogs.ShowMessage(Language.Text(11));
    }
}

bool IsPackagePath(std::string_view path)
{
    const auto dot = path.find_last_of('.');
    return (dot == std::string_view::npos ? path : path.substr(dot + 1)) == "tsl";
}

bool TForm1::OpenCommandLineFile()
{
    return !args_.empty() && OpenFile(args_.front());
}

bool TForm1::OpenFile(const std::string& path)
{
    if (!seams_.files.FileExists(path)) {
        return false;
    }
    // A file handed over while the program runs replaces the tree and the playing order.
    List.Clear();
    NextIndex = 0;
    CatalogueFile = path;
    if (IsPackagePath(path)) {
        StreamTimer.SetEnabled(false);
        stream_->LoadPackage(path, catalogue::Stream::Report::ToUser);
        return true;
    }
    stream_->LoadPlaylist(path, catalogue::Stream::Report::ToUser);
    const LineStore& lines = *CatalogueLines;
    const std::optional<int> type
        = lines.size() > 2 ? ParseDecimal(From(lines[2], 3)) : std::nullopt;
    if (!type) {
        return true; // no first entry to play
    }
    CurrentUrl = std::string(From(lines[1], 3));
    CurrentType = *type;
    // Handed over while the external window plays: it plays there, and only there.
    stream_->PlayStream(CurrentUrl, CurrentType, PlayerInUse());
    if (List.TotalCount() >= 2) {
        NextIndex = 1;
    }
    return true;
}

void TForm1::FormShow()
{
    // Done at every start, so the user's own choice for the two types lasts until the next one.
    // A desktop that refuses (a read-only home) changes nothing else about the start. The
    // desktop starts this very file, whatever it is called; a package's, through its link on
    // the search path, which outlives the package's updates.
    std::string program = state_.Folders.launcher;
    if (program.empty()) {
        program = seams_.programFiles.RunningProgram();
    }
    if (program.empty()) {
        program = programFolder_ + "Zintaro";
    }
    static_cast<void>(seams_.associations.RegisterFileTypes(program));
    ReadVolume();
    PreviousCapture = {};
    CurrentCapture = {};
    List.FullCollapse();

    if (commandLineFileOpened_) {
        return; // the file named on the command line decides what plays
    }
    // The stored start-up stream plays only on a start without argument; an argument naming no
    // file has been reported, and the idle page shows.
    if (const auto stored = Settings.StoredStartupStream(); stored && args_.empty()) {
        CurrentUrl = stored->url;
        CurrentType = stored->type;
        CurrentPage = stored->page;
        stream_->PlayStream(CurrentUrl, CurrentType);
        Streamcaption.SetCaption(stored->name);
        Streamcaption.SetLeft((Streampanel.Width() - Streamcaption.Width()) / 2);
        return;
    }
    seams_.mainBrowser.Navigate(StatsAddress());
}

void TForm1::ListExpanding(ui::TreeNode& /*node*/)
{
    stream_->LoadPackage(CatalogueFile, catalogue::Stream::Report::ToUser);
}

void TForm1::ListChange()
{
    ui::TreeNode* selected = List.Selected();
    if (Loadpanel.Visible() || selected == nullptr) {
        return;
    }
    List.SetSelectedIndex(*selected, selected->ImageIndex());
}

} // namespace app
