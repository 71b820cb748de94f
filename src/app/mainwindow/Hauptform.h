#pragma once

#include "base/LanguageLines.h"
#include "base/Seams.h"
#include "base/SettingsLines.h"
#include "base/SharedState.h"
#include "base/TextLines.h"
#include "catalogue/RandomPicker.h"
#include "catalogue/mStream.h"
#include "platform/Browser.h"
#include "ui/Controls.h"
#include "ui/Timer.h"
#include "ui/TreeView.h"
#include "update/mAutoUpdate.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace downloads {
class TForm6;
}

namespace catalogue {
class Stream;
class StationRelay;
} // namespace catalogue

namespace desktop {
class VideoDesktop;
}

namespace app {

// A package, not a playlist: the text after the last "." of the whole path (the whole path
// without one) is "tsl", compared exactly.
bool IsPackagePath(std::string_view path);

// The version the main window's status label shows, and Options.ini keeps.
inline constexpr const char* kVersionCaption = "Version 0.9";

// The ways the program is asked to end; each comes to the program object's RequestClose.
enum class CloseBy {
    FrameButton, // the skinned frame's close button
    WindowManager, // the window system's close of the main window
    StopSignal, // SIGTERM, SIGINT, SIGHUP, the end of the desktop session
    UpdateSwap, // the update check hands over to the swap script
    MediaQuit, // the desktop's media controls: Quit
};

// The windows the main window reaches, and where its closes go; given when it is made. A
// window left out is one the main window does without (a test's lone main window).
struct MainWindowPeers {
    // The external player window, whose visibility the player buttons consult.
    ui::Form* externalPlayer = nullptr;
    // The windows the menu opens.
    ui::Form* recording = nullptr;
    ui::Form* options = nullptr;
    downloads::TForm6* downloads = nullptr;
    std::function<void(CloseBy)> requestClose;
    ui::Form* stationSearch = nullptr;
    // The players' relay of sound streams, which keeps the songs while "Save songs" is on;
    // without it the entry switches nothing.
    catalogue::StationRelay* stations = nullptr;
};

// The main window: the frame, the player area and the stream list, over the state it shares with
// the other windows. Controls are declared in drawing order, bottom to top.
class TForm1 : public ui::Form, private update::UpdateScreen {
public:
    // The settings and language lines in state are loaded (LoadStartupLines) before.
    TForm1(Seams seams, SharedState& state, std::string programFolder,
        std::vector<std::string> args, MainWindowPeers peers = {});
    ~TForm1() override;

    void FormCreate();
    void FormShow() override;
    void FormResize() override;
    void StreampanelResize();
    void StreamlistResize();

    // The frame (frame/FrameWindow.cpp): moving, maximising, minimising, closing, the grip.
    void HeaderMouseDown(const ui::MouseEvent& event);
    void Image1MouseDown(const ui::MouseEvent& event);
    void TopleftMouseDown(const ui::MouseEvent& event);
    void ToprightMouseDown(const ui::MouseEvent& event);
    void HeaderDblClick();
    void Image1DblClick();
    void TopleftDblClick();
    void ToprightDblClick();
    void BicomaxClick();
    void BicominClick();
    void BicocloseClick();
    // Hands a close to the program object (see MainWindowPeers); nothing without one.
    void RequestClose(CloseBy by);
    void ResizeMouseUp(const ui::MouseEvent& event);

    // The top menu and its drop-down panels (frame/Menus.cpp).
    void OnlinelabelMouseMove();
    void MedialabelMouseMove();
    void OptionlabelMouseMove();
    void ExtralabelMouseMove();
    void FormMouseMove();
    void TitleMouseMove();
    void HeaderMouseMove();
    void StreamlistMouseMove();
    void OnlinelabelClick();
    void MedialabelClick();
    void ExtralabelClick();
    void OptionlabelClick();
    void ZintaronetlabelMouseMove();
    void CommunitylabelMouseMove();
    void AutoUpdatelabelMouseMove();
    void FindstationslabelMouseMove();
    void PackagelabelMouseMove();
    void DownloadlabelMouseMove();
    void RecordlabelMouseMove();
    void SongslabelMouseMove();
    void VDLabelMouseMove();
    void HQLabelMouseMove();
    void ZintaronetlabelClick();
    void CommunitylabelClick();
    void AutoUpdatelabelClick();
    void FindstationslabelClick();
    void PackagelabelClick();
    void DownloadlabelClick();
    void RecordlabelClick();
    void SongslabelClick();
    void VDLabelClick();
    void HQLabelClick();

    // The video desktop (desktop/VideoDesktopWindow.cpp): one frame each tick while it is on.
    void VideoDesktopTimerTimer();
    // The main window's closing, by any way the program ends: the video desktop ends with it.
    void FormClose();

    // The updater (update/UpdateWindow.cpp): the daily check once, shortly after start.
    void UpdateTimerTimer();
    // The updater, made by FormCreate; null when the build gave no update services.
    update::AutoUpdate* Updater() { return autoUpdate_.get(); }
    // A file another start of the program handed over: opened and the window shown, after the
    // update check when one runs.
    void OpenHandedOverFile(const std::string& path);

    void ListExpanding(ui::TreeNode& node);
    void ListChange();

    // Choosing and playing (catalogue/Selection.cpp).
    void ListDblClick();
    void ListKeyDown();
    void PlayClick();
    void StopClick();
    // The player's download buttons: the video playing now, every entry of the playlist shown.
    void RipSongClick();
    void RipListClick();
    void HomepageClick();

    // The volume slider (catalogue/Volume.cpp).
    void VolubarMouseMove(const ui::MouseEvent& event);
    void VolumelineMouseDown(const ui::MouseEvent& event);
    // The arrow keys on the knob: one step of five percent down (-1) or up (+1).
    void VolubarStep(int step);
    // Sets the slider from the program's volume, once at the first showing.
    void ReadVolume();
    void RunningstreamDocumentComplete();

    // Auto-advance, shuffle and repeat (catalogue/AutoAdvance.cpp).
    void StreamTimerTimer();
    void NextClick();
    void ZufallClick();
    void WiederholenClick();
    // The page of an entry the auto-advance started has finished loading.
    void CaptureAdvancedEntry();

    // "Window-Mode": moves what plays in the main window into the external player window.
    void ExternClick();
    // The external player window was closed: the stream plays on in the main window.
    void ExternalPlayerClosed();
    // The timer is the mode's only on/off state; the external player does not open while on.
    bool VideoDesktopOn() const { return VideoDesktopTimer.Enabled(); }
    bool ExternalPlayerVisible() const
    {
        return externalPlayer_ != nullptr && externalPlayer_->Visible();
    }
    bool PackageMode() const { return SLcaption.Caption().starts_with("Stream"); }
    bool PlaylistMode() const { return SLcaption.Caption().starts_with("Play"); }

    // Frame.
    ui::Image Header { this, "Header", 10, 0, 619, 30, ui::Image::Fit::Stretch };
    ui::Image Leftbar { this, "Leftbar", 0, 30, 75, 429, ui::Image::Fit::Stretch };
    ui::Image Rightbar { this, "Rightbar", 564, 30, 75, 429, ui::Image::Fit::Stretch };
    ui::Image Resize { this, "Resize", 619, 459, 20, 20 };
    ui::Image Footer { this, "Footer", 20, 459, 599, 20, ui::Image::Fit::Stretch };
    ui::Image Bottomleft { this, "Bottomleft", 0, 459, 20, 20 };
    ui::Label Statelabel { this, "Statelabel", 8, 462, kVersionCaption };
    ui::Image Topleft { this, "Topleft", 0, 0, 10, 30 };
    ui::Image Topright { this, "Topright", 629, 0, 10, 30 };
    ui::Image Bicomin { this, "Bicomin", 524, 2, 32, 25 };
    ui::Image Bicomax { this, "Bicomax", 561, 2, 32, 25 };
    ui::Image Bicoclose { this, "Bicoclose", 598, 2, 32, 25 };
    ui::Image Title { this, "Title", 10, 0, 150, 30 };

    // Top menu labels and their hover highlight.
    ui::Image Labelback { this, "Labelback", 168, 14, 73, 15, ui::Image::Fit::Stretch };
    ui::Label Onlinelabel { this, "Onlinelabel", 170, 16, "Zintaro Online" };
    ui::Label Medialabel { this, "Medialabel", 270, 15, "Multimedia" };
    ui::Label Optionlabel { this, "Optionlabel", 350, 15, "Optionen" };
    ui::Label Extralabel { this, "Extralabel", 440, 15, "Extra" };

    // The update screen, shown instead of the player and the list while a check runs.
    ui::Image UpdateImage { this, "UpdateImage", 75, 24, 490, 430, ui::Image::Fit::Stretch };
    ui::Label UpdateStatusLabel { this, "UpdateStatusLabel", 0, 0, "" };

    // Player area.
    ui::Panel Streampanel { this, "Streampanel", 10, 40, 350, 410 };
    ui::Image Streamtopleft { &Streampanel, "Streamtopleft", 0, 0, 8, 20 };
    ui::Image Streamtop { &Streampanel, "Streamtop", 8, 0, 334, 20, ui::Image::Fit::Stretch };
    ui::Image Streamtopright { &Streampanel, "Streamtopright", 342, 0, 8, 20 };
    ui::Image Streambottomleft { &Streampanel, "Streambottomleft", 0, 390, 8, 20 };
    ui::Image Streambottom { &Streampanel, "Streambottom", 8, 390, 334, 20,
        ui::Image::Fit::Stretch };
    ui::Image Streambottomright { &Streampanel, "Streambottomright", 342, 390, 8, 20 };
    ui::Label Streamcaption { &Streampanel, "Streamcaption", 158, 3, "          " };
    ui::BrowserHost Runningstream { &Streampanel, "Runningstream", 1, 20, 348, 285 };
    ui::Panel Optionspanel { &Streampanel, "Optionspanel", 0, 310, 350, 80 };
    ui::Image Play { &Optionspanel, "Play", 10, 10, 25, 25 };
    ui::Image Stop { &Optionspanel, "Stop", 42, 10, 25, 25 };
    ui::Image Next { &Optionspanel, "Next", 74, 10, 25, 25 };
    ui::Image Extern { &Optionspanel, "Extern", 106, 10, 25, 25 };
    ui::Image Homepage { &Optionspanel, "Homepage", 138, 10, 25, 25 };
    ui::Image Zufall { &Optionspanel, "Zufall", 170, 10, 25, 25 };
    ui::Image Wiederholen { &Optionspanel, "Wiederholen", 202, 10, 25, 25 };
    ui::Image RipSong { &Optionspanel, "RipSong", 283, 10, 25, 25 };
    ui::Image RipList { &Optionspanel, "RipList", 315, 10, 25, 25 };
    // The volume slider: track, the filled part, the knob, the percentage.
    ui::Image Volumeline { &Optionspanel, "Volumeline", 74, 55, 200, 10 };
    ui::Image Volumefull { &Optionspanel, "Volumefull", 74, 55, 7, 10, ui::Image::Fit::Stretch };
    ui::Image Volubar { &Optionspanel, "Volubar", 270, 45, 10, 25 };
    ui::Label Volume { &Optionspanel, "Volume", 141, 30, "100% Volume" };

    // Stream list.
    ui::Panel Streamlist { this, "Streamlist", 370, 40, 260, 410 };
    ui::Image Slisttopleft { &Streamlist, "Slisttopleft", 0, 0, 8, 20 };
    ui::Image Slisttop { &Streamlist, "Slisttop", 8, 0, 244, 20, ui::Image::Fit::Stretch };
    ui::Image Slisttopright { &Streamlist, "Slisttopright", 252, 0, 8, 20 };
    ui::Image Slistbottomleft { &Streamlist, "Slistbottomleft", 0, 390, 8, 20 };
    ui::Image Slistbottomright { &Streamlist, "Slistbottomright", 252, 390, 8, 20 };
    ui::Image Slistbottom { &Streamlist, "Slistbottom", 8, 390, 244, 20, ui::Image::Fit::Stretch };
    ui::Label SLcaption { &Streamlist, "SLcaption", 110, 3, "Streamlist" };
    ui::TreeView List { &Streamlist, "List", 0, 20, 260, 370 };
    ui::Panel Loadpanel { &Streamlist, "Loadpanel", 25, 190, 200, 20 };
    ui::Image Loadbar { &Loadpanel, "Loadbar", 0, 0, 0, 20, ui::Image::Fit::Stretch };
    ui::Label Loadbarlabel { &Loadpanel, "Loadbarlabel", 0, 3, "Streamliste wird geladen..." };

    // Drop-down menu panels.
    ui::Panel Onlinepanel { this, "Onlinepanel", 168, 30, 150, 58 };
    ui::Image Onlinepanelback { &Onlinepanel, "Onlinepanelback", 1, 1, 148, 14,
        ui::Image::Fit::Stretch };
    ui::Label Zintaronetlabel { &Onlinepanel, "Zintaronetlabel", 2, 1, "Zintaro Website" };
    ui::Label Communitylabel { &Onlinepanel, "Communitylabel", 2, 15, "Zintaro Community" };
    ui::Label AutoUpdatelabel { &Onlinepanel, "AutoUpdatelabel", 2, 29, "Zintaro AutoUpdate" };
    ui::Label Findstationslabel { &Onlinepanel, "Findstationslabel", 2, 43, "Find stations\u2026" };
    ui::Panel Mediapanel { this, "Mediapanel", 268, 30, 150, 58 };
    ui::Image Mediapanelback { &Mediapanel, "Mediapanelback", 1, 1, 148, 14,
        ui::Image::Fit::Stretch };
    ui::Label Packagelabel { &Mediapanel, "Packagelabel", 2, 1, "Pakete / Playlists laden" };
    ui::Label Downloadlabel { &Mediapanel, "Downloadlabel", 2, 15, "Downloads" };
    ui::Label Recordlabel { &Mediapanel, "Recordlabel", 2, 29, "Aufnahme" };
    ui::Label Songslabel { &Mediapanel, "Songslabel", 2, 43, "Save songs" };
    ui::Panel Extrapanel { this, "Extrapanel", 440, 30, 150, 30 };
    ui::Image Extrapanelback { &Extrapanel, "Extrapanelback", 1, 1, 148, 14,
        ui::Image::Fit::Stretch };
    ui::Label VDLabel { &Extrapanel, "VDLabel", 2, 1, "Zintaro Video Desktop" };
    ui::Label HQLabel { &Extrapanel, "HQLabel", 2, 15, "Youtube High Quality Mode" };

    ui::Timer StreamTimer { *this, 10000 };
    // Looks again for the first picture of an entry the auto-advance started, until its page
    // is drawn.
    ui::Timer CaptureRetryTimer { *this, 100 };
    ui::Timer UpdateTimer { *this, 1000, true };
    ui::Timer VideoDesktopTimer { *this, 50 };
    // Runs the desktop's media requests held while a wait ran, once the event loop is back.
    ui::Timer MediaRequestTimer { *this, 0 };

    // The state shared with the other windows, owned by the program object.
    SettingsLines& Settings;
    LanguageLines& Language;
    std::string& CatalogueFile;
    std::shared_ptr<const LineStore>& CatalogueLines;
    std::string& CurrentUrl;
    int& CurrentType;
    std::string& CurrentPage;
    std::string& QualitySuffix;
    int& NextIndex;
    bool& RepeatMode;
    bool& ShuffleMode;
    platform::Picture24 PreviousCapture;
    platform::Picture24 CurrentCapture;

    catalogue::Stream& StreamObject() { return *stream_; }
    Seams& Services() { return seams_; }
    const std::string& ProgramFolder() const { return programFolder_; }
    const std::vector<std::string>& Args() const { return args_; }

    // Opens a package or playlist as one named on the command line: the tree shows it, and a
    // playlist plays its first entry. False when there is no such file.
    bool OpenFile(const std::string& path);
    // Shows a playlist in the tree as the media menu's load does; what plays goes on playing.
    void ShowPlaylist(const std::string& path);
    // Plays an address found outside the tree, a station of the directory, in the player in
    // use, with the name as its caption; the auto-advance stops, as no entry of the list plays.
    void PlayStation(const std::string& name, const std::string& address);

    // What the stream playing now says it plays ("Artist - Title"), from the player in use;
    // empty when it says nothing.
    std::string StreamTitle();
    // The stream's title changed: the window's title and tool tip show it.
    void StreamTitleChanged();
    bool SavingSongs() const { return Songslabel.FontColor() != ui::kWhite; }

private:
    void SetCaptionsFromLanguage();
    void ConnectFrame();
    void ConnectMenus();
    void ToggleMaximised();
    void WindowStateChanged(ui::WindowState previous);
    void OpenLink(const char* address);
    void ShowVolumePercent();
    // The knob's left for a pointer at x in the window's coordinates.
    int KnobLeftAt(int x) const;
    void SetVolumeKnob(int knob);
    void ShowHighlight(const ui::Label& label);
    void SetSavingSongs(bool on);
    void SavingSongsFailed(const std::string& error);
    void MoveRowHighlight(ui::Image& highlight, const ui::Label* rowAbove);
    bool OpenCommandLineFile();
    void EndVideoDesktop();
    void TellWallpaperNotRestored(const std::string& reason);
    void AfterUpdateCheck();
    catalogue::Stream::Player PlayerInUse() const;
    platform::Browser& WatchedPlayer();
    void RandomPick();
    void PlayPackageLeaf(const ui::TreeNode& leaf);
    void PlayPlaylistEntry(const ui::TreeNode& entry);
    void ShowUpdateScreen(const std::string& status) override;
    void ShowUpdateStatus(const std::string& status) override;
    void RestoreFromUpdate() override;
    void CloseForSwap() override;
    void PlaceUpdateStatus();

    SharedState& state_;
    Seams seams_;
    std::string programFolder_;
    std::vector<std::string> args_;
    bool commandLineFileOpened_ = false;
    // The external player's staying on top was said to be out of reach in this session.
    bool toldNotOnTop_ = false;
    std::unique_ptr<catalogue::Stream> stream_;
    ui::Form* externalPlayer_;
    ui::Form* recording_;
    ui::Form* options_;
    downloads::TForm6* downloads_;
    ui::Form* stationSearch_;
    std::function<void(CloseBy)> requestClose_;
    catalogue::StationRelay* stations_;
    // The windows BicominClick minimised along with this one; restored with it.
    std::vector<ui::Form*> minimisedTogether_;
    catalogue::RandomPicker random_;
    // Set when the auto-advance started an entry whose page is still on its way.
    bool advancedEntryLoading_ = false;
    static constexpr int kCaptureRetries = 20;
    int captureRetries_ = 0;
    std::unique_ptr<update::AutoUpdate> autoUpdate_;
    std::vector<std::string> handedOverDuringCheck_; // opened once the update check is over
    // Null when the build gave no desktop services: the mode then cannot run.
    std::unique_ptr<desktop::VideoDesktop> videoDesktop_;
};

} // namespace app
