// Every way the program is asked to end, over the whole program object with fakes: each meets
// the same close (the main window closed, the event loop asked to end, the staged shutdown left
// for after the loop), and while an update check runs, a close from outside it waits for the
// check's end, which gives up its transfer at once.
#include "app/Program.h"
#include "base/WebServices.h"
#include "fakes/FakeSeams.h"
#include "fakes/FakeUiThread.h"
#include "fakes/FakeUpdateSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kFolder = "/prog/";
const std::string kBase = std::string(app::web::kServerBase) + "/download/autoupdate/";
const std::string kList = kBase + "files.php";

class FakeMediaPlayer final : public platform::MediaPlayerService {
public:
    platform::MediaPlayerRequests* requests = nullptr;
    bool Publish(platform::MediaPlayerRequests& r) override
    {
        requests = &r;
        return true;
    }
    void Withdraw() override { }
    void StateChanged(const platform::MediaPlayerState& /*before*/,
        const platform::MediaPlayerState& /*now*/) override
    {
    }
};

struct ProgramCloseTest : testing::Test {
    // The program shown, with one entry in the download queue.
    void Start()
    {
        program.reset();
        seams.files.files.clear();
        system.requests.clear();
        system.stopped = false;
        system.started.clear();
        closes = 0;
        uiThread.quitRequested = false;
        uiThread.refused = false;
        app::Seams withOurs = seams.Get();
        withOurs.update = &system;
        withOurs.mediaPlayer = &player;
        program = std::make_unique<app::Windows>(
            withOurs, uiThread, kFolder, std::vector<std::string> {});
        // The transfers run at once on this thread, so a download hook acts in the middle of
        // the check.
        program->Form1->Updater()->RunAside = nullptr;
        closesSeen = program->Form1->CloseRequested.Connect([this] { ++closes; });
        program->Form1->Show();
        program->Queue->AddRow("queued");
        seams.files.writes.clear();
        seams.dialogs.messages.clear();
    }
    app::TForm1& Main() { return *program->Form1; }
    // A check from the menu that fetches a.dat and b.dat, unless it is given up.
    void OfferTwoFiles()
    {
        system.OfferList(kList, "a.dat#1\r\nb.dat#1\r\n");
        system.Offer(kBase + "a.dat", "a");
        system.Offer(kBase + "b.dat", "b");
    }
    // A check from the menu that ends handing a new executable to the swap script.
    void OfferNewExecutable()
    {
        seams.files.files[kFolder + "Zintaro"] = "old program";
        system.OfferList(kList, "Zintaro#12\r\nupdate.sh#6\r\n");
        system.Offer(kBase + "Zintaro", "new program!");
        system.Offer(kBase + "update.sh", "script");
    }
    bool QueueSaved() const
    {
        const auto& writes = seams.files.writes;
        return std::find(writes.begin(), writes.end(), program->Queue->DownloadListPath())
            != writes.end();
    }
    std::vector<std::string> Fetched() const { return system.FetchedFiles(kBase, kList); }

    fakes::FakeSeams seams;
    fakes::FakeUiThread uiThread;
    fakes::FakeUpdateSystem system { seams.files };
    FakeMediaPlayer player;
    int closes = 0; // the main window's Close
    ui::Connection closesSeen;
    std::unique_ptr<app::Windows> program;
};

// How each way reaches the program, as the view, main.cpp, the updater and the desktop do.
struct Way {
    const char* name;
    std::function<void(ProgramCloseTest&)> ask;
    // The close button's sequence: the queue saved and its rows emptied, the window closed.
    // The window system's close only hides the window it closes.
    bool closeButtonSequence;
    int closes;
};

const std::vector<Way> kOutsideWays = {
    { "frame button", [](ProgramCloseTest& t) { t.Main().Bicoclose.OnClick(); }, true, 1 },
    // The view's answer to the window system's close event.
    { "window manager", [](ProgramCloseTest& t) { t.Main().UserClose(); }, false, 0 },
    // main.cpp's answer to the signal pipe and to the end of the desktop session.
    { "stop signal", [](ProgramCloseTest& t) { t.program->RequestClose(app::CloseBy::StopSignal); },
        false, 1 },
    { "MPRIS Quit", [](ProgramCloseTest& t) { t.player.requests->Quit(); }, true, 1 },
};

TEST_F(ProgramCloseTest, EveryWayEndsInTheSameClose)
{
    std::vector<Way> ways = kOutsideWays;
    ways.push_back({ "update swap",
        [](ProgramCloseTest& t) {
            t.OfferNewExecutable();
            t.Main().AutoUpdatelabelClick();
            EXPECT_EQ(t.system.started.size(), 1U);
            EXPECT_FALSE(t.system.stopped) << "the check's own close gives nothing up";
        },
        true, 1 });
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Start();
        way.ask(*this);
        EXPECT_FALSE(Main().Visible());
        EXPECT_TRUE(uiThread.quitRequested);
        EXPECT_EQ(closes, way.closes);
        EXPECT_EQ(QueueSaved(), way.closeButtonSequence);
        EXPECT_EQ(program->Queue->Count(), way.closeButtonSequence ? 0 : 1);
        EXPECT_EQ(program->Form6->Namelist.Count(), way.closeButtonSequence ? 0 : 1);
        // The staged shutdown waits for the event loop to return.
        EXPECT_FALSE(program->ShutDown());
        EXPECT_FALSE(uiThread.refused);
        program->Shutdown();
        EXPECT_FALSE(program->RequestClose(app::CloseBy::StopSignal));
    }
}

TEST_F(ProgramCloseTest, DuringACheckACloseFollowsItAndItsTransferIsGivenUp)
{
    for (const Way& way : kOutsideWays) {
        SCOPED_TRACE(way.name);
        Start();
        OfferTwoFiles();
        bool visibleMeanwhile = false;
        bool quitMeanwhile = true;
        system.onDownload = [&](const std::string& address) {
            if (address == kList) {
                way.ask(*this);
                way.ask(*this); // asked again: still one close after the check
                visibleMeanwhile = Main().Visible();
                quitMeanwhile = uiThread.quitRequested;
            }
        };
        Main().AutoUpdatelabelClick();
        EXPECT_TRUE(visibleMeanwhile);
        EXPECT_FALSE(quitMeanwhile);
        EXPECT_TRUE(system.stopped);
        EXPECT_EQ(Fetched(), std::vector<std::string> {});
        EXPECT_EQ(seams.dialogs.messages, std::vector<std::string> {});
        // Then the close, as the way asked for it; the window system's close was refused
        // meanwhile, so the window is closed now.
        EXPECT_FALSE(Main().Visible());
        EXPECT_TRUE(uiThread.quitRequested);
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(QueueSaved(), way.closeButtonSequence);
        EXPECT_FALSE(program->ShutDown());
    }
}

// Asked while the check runs, the close is not carried out, whichever way asks.
TEST_F(ProgramCloseTest, RequestCloseSaysWhetherTheCloseWentAhead)
{
    Start();
    OfferTwoFiles();
    std::vector<bool> meanwhile;
    system.onDownload = [&](const std::string& address) {
        if (address == kList) {
            for (const app::CloseBy by : { app::CloseBy::FrameButton, app::CloseBy::WindowManager,
                     app::CloseBy::StopSignal, app::CloseBy::MediaQuit }) {
                meanwhile.push_back(program->RequestClose(by));
            }
        }
    };
    Main().AutoUpdatelabelClick();
    EXPECT_EQ(meanwhile, (std::vector<bool> { false, false, false, false }));
    // The first way asked decides the close that follows: the close button's.
    EXPECT_TRUE(QueueSaved());

    Start();
    EXPECT_TRUE(program->RequestClose(app::CloseBy::WindowManager));
    EXPECT_EQ(closes, 0);
}

} // namespace
