// The program as the desktop's media player, over the whole program object with fakes: the
// requests are the player buttons' handlers, requests during a wait are held until it ends,
// and changes of what plays reach the desktop and the screensaver.
#include "app/Program.h"
#include "base/WaitLoops.h"
#include "base/WebServices.h"
#include "fakes/FakeSeams.h"
#include "fakes/FakeUiThread.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using State = platform::MediaPlayerState;

class FakeMediaPlayer final : public platform::MediaPlayerService {
public:
    platform::MediaPlayerRequests* requests = nullptr;
    bool withdrawn = false;
    std::vector<State> told; // every state told, in order
    bool Publish(platform::MediaPlayerRequests& r) override
    {
        requests = &r;
        return true;
    }
    void Withdraw() override { withdrawn = true; }
    void StateChanged(const State& /*before*/, const State& now) override { told.push_back(now); }
};

class FakeScreenSaver final : public platform::ScreenSaver {
public:
    std::vector<std::string> calls;
    void Inhibit(const std::string& /*reason*/) override { calls.push_back("inhibit"); }
    void Release() override { calls.push_back("release"); }
};

// A message box during which something else runs, as a nested event loop delivers it.
class DialogsWithHook final : public platform::Dialogs {
public:
    std::function<void()> whileOpen;
    void ShowMessage(const std::string& /*text*/) override
    {
        if (whileOpen) {
            whileOpen();
        }
    }
};

const std::string kList = "/lists/two.tpl";

class MediaControlTest : public testing::Test {
protected:
    // A playlist named on the command line: its first entry (a video) plays at once.
    void Start(std::vector<std::string> lines
        = { "0Video", "#Uhttp://v/1", "#T3", "0Song", "#Uhttp://s/1", "#T1" })
    {
        seams.files.files[kList] = fakes::FileText(lines, "\n");
        windows = std::make_unique<app::Windows>(
            WithOurs(seams.Get()), uiThread, "/prog/", std::vector<std::string> { kList });
        windows->Form1->Show();
        ASSERT_NE(player.requests, nullptr);
    }
    app::Seams WithOurs(app::Seams s)
    {
        s.waits = &waits;
        s.mediaPlayer = &player;
        s.screenSaver = &screenSaver;
        return s;
    }
    app::TForm1& Form() { return *windows->Form1; }
    platform::MediaPlayerRequests& Desktop() { return *player.requests; }
    State Now() { return Desktop().State(); }

    fakes::FakeSeams seams;
    fakes::FakeUiThread uiThread;
    app::WaitLoops waits;
    FakeMediaPlayer player;
    FakeScreenSaver screenSaver;
    std::unique_ptr<app::Windows> windows;
};

TEST_F(MediaControlTest, RequestsDoWhatThePlayerButtonsDo)
{
    Start();
    EXPECT_TRUE(Now().playing);
    struct Step {
        const char* name;
        std::function<void()> request;
        bool playing;
        std::string url;
    };
    const std::vector<Step> steps = {
        { "Stop goes to the idle page", [this] { Desktop().Stop(); }, false, "http://v/1" },
        { "Play plays the current stream", [this] { Desktop().Play(); }, true, "http://v/1" },
        { "Pause stops a live stream", [this] { Desktop().Pause(); }, false, "http://v/1" },
        { "PlayPause plays when stopped", [this] { Desktop().PlayPause(); }, true, "http://v/1" },
        { "Next plays the next entry", [this] { Desktop().Next(); }, true, "http://s/1" },
        { "PlayPause stops when playing", [this] { Desktop().PlayPause(); }, false, "http://s/1" },
        { "Next after the last wraps", [this] { Desktop().Next(); }, true, "http://v/1" },
    };
    for (const Step& step : steps) {
        step.request();
        EXPECT_EQ(Now().playing, step.playing) << step.name;
        EXPECT_EQ(Form().CurrentUrl, step.url) << step.name;
        EXPECT_EQ(Now().url, step.url) << step.name;
        // Told at once, not at the next change.
        ASSERT_FALSE(player.told.empty()) << step.name;
        EXPECT_EQ(player.told.back(), Now()) << step.name;
    }
    EXPECT_EQ(seams.browser.navigations.back(), app::StatsAddress());
}

TEST_F(MediaControlTest, ModesClickOnlyWhenTheWantedStateDiffers)
{
    Start();
    struct Step {
        std::function<void()> request;
        bool shuffle;
        bool repeat;
    };
    const std::vector<Step> steps = {
        { [this] { Desktop().SetShuffle(true); }, true, false },
        { [this] { Desktop().SetShuffle(true); }, true, false },
        { [this] { Desktop().SetLoopStatus("Track"); }, true, true },
        { [this] { Desktop().SetLoopStatus("Playlist"); }, true, true },
        { [this] { Desktop().SetLoopStatus("Sometimes"); }, true, true },
        { [this] { Desktop().SetShuffle(false); }, false, true },
        { [this] { Desktop().SetLoopStatus("None"); }, false, false },
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].request();
        EXPECT_EQ(Form().ShuffleMode, steps[i].shuffle) << "step " << i;
        EXPECT_EQ(Form().Zufall.PictureIndex(), steps[i].shuffle ? 1 : 0) << "step " << i;
        EXPECT_EQ(Form().RepeatMode, steps[i].repeat) << "step " << i;
        if (i >= 2) { // the button shows its design picture until its first click
            EXPECT_EQ(Form().Wiederholen.PictureIndex(), steps[i].repeat ? 3 : 2) << "step " << i;
        }
        EXPECT_EQ(Now().shuffle, steps[i].shuffle) << "step " << i;
        EXPECT_EQ(Now().repeat, steps[i].repeat) << "step " << i;
    }
}

TEST_F(MediaControlTest, NothingPlaysOrStopsWhileTheExternalWindowShows)
{
    Start();
    Form().ExternClick();
    ASSERT_TRUE(windows->Form2->Visible());
    const auto pages = seams.browser.pages.size();
    const auto navigations = seams.browser.navigations.size();
    const auto externalPages = seams.externalBrowser.pages.size();
    Desktop().Play();
    Desktop().Stop();
    Desktop().Pause();
    Desktop().Next();
    EXPECT_EQ(seams.browser.pages.size(), pages);
    EXPECT_EQ(seams.browser.navigations.size(), navigations);
    EXPECT_EQ(seams.externalBrowser.pages.size(), externalPages);
    // The stream plays on in the external window under its caption.
    EXPECT_TRUE(Now().playing);
    EXPECT_EQ(Now().title, "Video");
}

TEST_F(MediaControlTest, TheDesktopLearnsOfChangesTheUserMakes)
{
    Start();
    Form().StopClick();
    seams.browser.CompleteDocument(seams.browser.picture); // the idle page
    ASSERT_FALSE(player.told.empty());
    EXPECT_FALSE(player.told.back().playing);

    // A page handed over counts once it has loaded.
    player.told.clear();
    Form().List.UserDoubleClick(Form().List.Root(1));
    seams.browser.CompleteDocument(seams.browser.picture);
    ASSERT_FALSE(player.told.empty());
    EXPECT_TRUE(player.told.back().playing);
    EXPECT_EQ(player.told.back().title, "Song");
    EXPECT_EQ(player.told.back().url, "http://s/1");

    player.told.clear();
    Form().ZufallClick();
    ASSERT_EQ(player.told.size(), 1U);
    EXPECT_TRUE(player.told.back().shuffle);
}

// A station that names its songs: the song is the track, the station its album, and the
// window's title and tool tip name it; the caption above the player keeps the station's name.
TEST_F(MediaControlTest, TheStreamsOwnTitleIsTheTrack)
{
    Start();
    Form().List.UserDoubleClick(Form().List.Root(1));
    seams.browser.CompleteDocument(seams.browser.picture);
    struct Case {
        std::string sent;
        std::string title, artist, album, window;
    };
    const Case cases[] = {
        { "Beta Band - Second Song", "Second Song", "Beta Band", "Song",
            "Beta Band - Second Song \u2014 Zintaro" },
        { "Only a title", "Only a title", "", "Song", "Only a title \u2014 Zintaro" },
        { "", "Song", "", "", "Zintaro" },
    };
    for (const Case& c : cases) {
        player.told.clear();
        seams.browser.SendTitle(c.sent);
        const State& told = player.told.empty() ? Now() : player.told.back();
        EXPECT_EQ(told.title, c.title) << c.sent;
        EXPECT_EQ(told.artist, c.artist) << c.sent;
        EXPECT_EQ(told.album, c.album) << c.sent;
        EXPECT_EQ(Form().Caption(), c.window);
        EXPECT_EQ(Form().Hint(), c.sent);
        EXPECT_EQ(Form().Streamcaption.Caption(), "Song");
    }
    // Each song is a track of its own.
    seams.browser.SendTitle("A - One");
    const std::string one = Now().trackId;
    seams.browser.SendTitle("B - Two");
    EXPECT_NE(Now().trackId, one);
}

TEST_F(MediaControlTest, RaiseAndQuitAreTheWindowsOwn)
{
    Start();
    int activations = 0;
    const ui::Connection activated
        = Form().ActivateRequested.Connect([&activations] { ++activations; });
    Form().BicominClick();
    Desktop().Raise();
    EXPECT_EQ(Form().State(), ui::WindowState::Normal);
    EXPECT_TRUE(Form().Visible());
    EXPECT_EQ(activations, 1);

    // The close button's sequence: the queue saved and emptied, the main window closed.
    windows->Queue->AddRow("queued");
    int closes = 0;
    const ui::Connection closed = Form().CloseRequested.Connect([&closes] { ++closes; });
    Desktop().Quit();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(Form().Visible());
    EXPECT_EQ(windows->Queue->Count(), 0);
    EXPECT_EQ(windows->Form6->Namelist.Count(), 0);
    EXPECT_EQ(seams.files.writes.back(), windows->Queue->DownloadListPath());
}

TEST_F(MediaControlTest, TrackIdsAreObjectPathsOfTheirStream)
{
    const std::regex objectPath("(/[A-Za-z0-9_]+)+");
    const std::string video = app::TrackIdOf("http://v/1?a=b&c=ä", "Video: \"1\"");
    EXPECT_TRUE(std::regex_match(video, objectPath)) << video;
    EXPECT_EQ(video, app::TrackIdOf("http://v/1?a=b&c=ä", "Video: \"1\""));
    EXPECT_NE(video, app::TrackIdOf("http://v/2", "Video: \"1\""));
    EXPECT_NE(video, app::TrackIdOf("http://v/1?a=b&c=ä", "Other"));
    EXPECT_TRUE(std::regex_match(std::string(app::kNoTrack), objectPath));

    // Nothing chosen yet: no track.
    seams.files.files[kList] = fakes::FileText({ "0Empty" }, "\n");
    windows = std::make_unique<app::Windows>(
        WithOurs(seams.Get()), uiThread, "/prog/", std::vector<std::string> { kList });
    EXPECT_EQ(Now().trackId, app::kNoTrack);
    EXPECT_FALSE(Now().playing);
}

TEST_F(MediaControlTest, RequestsDuringAWaitRunInOrderOnceItHasEnded)
{
    Start();
    const auto navigations = seams.browser.navigations.size();
    // A message box is open (nested): the requests wait, and not inside the handler that
    // showed it either, but from the event loop after it.
    DialogsWithHook box;
    app::WaitCountingDialogs dialogs(box, waits);
    int opened = 0;
    box.whileOpen = [&] {
        if (++opened > 1) {
            return; // the inner box
        }
        Desktop().Stop();
        Desktop().Next();
        dialogs.ShowMessage("inner");
        EXPECT_FALSE(Form().MediaRequestTimer.Enabled());
    };
    dialogs.ShowMessage("outer");
    EXPECT_TRUE(Desktop().State().playing);
    EXPECT_EQ(seams.browser.navigations.size(), navigations);
    EXPECT_EQ(Form().CurrentUrl, "http://v/1");
    ASSERT_TRUE(Form().MediaRequestTimer.Enabled());

    // A request arriving before the held ones ran goes behind them.
    Desktop().Play();
    Form().MediaRequestTimer.Tick();
    EXPECT_EQ(seams.browser.navigations.size(), navigations + 1); // Stop
    EXPECT_EQ(Form().CurrentUrl, "http://s/1"); // Next, then Play
    EXPECT_TRUE(Now().playing);
    EXPECT_FALSE(Form().MediaRequestTimer.Enabled());

    // The main window disabled (an update check) holds them too, until it is enabled again.
    Form().SetEnabled(false);
    Desktop().Stop();
    EXPECT_FALSE(Form().MediaRequestTimer.Enabled());
    Form().SetEnabled(true);
    EXPECT_TRUE(Now().playing);
    ASSERT_TRUE(Form().MediaRequestTimer.Enabled());
    Form().MediaRequestTimer.Tick();
    EXPECT_FALSE(Now().playing);
}

TEST_F(MediaControlTest, ScreensaverIsHeldWhileAVideoPlays)
{
    Start();
    struct Step {
        const char* name;
        std::function<void()> action;
        std::vector<std::string> calls;
    };
    const std::vector<Step> steps = {
        { "a video plays", [] {}, { "inhibit" } },
        { "stopped", [this] { Desktop().Stop(); }, { "inhibit", "release" } },
        { "a song plays", [this] { Desktop().Next(); }, { "inhibit", "release" } },
        { "the video again", [this] { Desktop().Next(); }, { "inhibit", "release", "inhibit" } },
        { "in the external window", [this] { Form().ExternClick(); },
            { "inhibit", "release", "inhibit" } },
        { "external window closed", [this] { windows->Form2->UserClose(); },
            { "inhibit", "release", "inhibit" } },
        { "the program ends", [this] { windows->Shutdown(); },
            { "inhibit", "release", "inhibit", "release" } },
    };
    for (const Step& step : steps) {
        step.action();
        EXPECT_EQ(screenSaver.calls, step.calls) << step.name;
    }
    EXPECT_TRUE(player.withdrawn);
}

} // namespace
