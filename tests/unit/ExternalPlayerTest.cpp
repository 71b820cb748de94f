/*
 * Checks how playback moves between the main window and a separate player window, each with its
 * own fake browser. A playlist starts in the main window, ExternClick hands the stream over, and
 * closing the external window brings it back through the OnPlaybackReturns callback. Where a
 * stream plays is read from the pages and addresses each browser was given, so the tests compare
 * both sides to make sure that only one plays.
 */
#include "base/WebServices.h"
#include "catalogue/Extern.h"
#include "catalogue/PlaybackPage.h"
#include "fakes/MainWindowFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

const std::string kList = "/lists/two.tpl";
const Strings kTwo = { "0Video", "#Uhttp://v/1", "#T3", "0Song", "#Uhttp://s/1", "#T1" };

class ExternalPlayerTest : public fakes::MainWindowFixture {
protected:
    // A playlist started from the command line plays its first entry in the main window.
    void StartPlaying()
    {
        seams.files.files[kList] = fakes::FileText(kTwo, "\n");
        external = std::make_unique<catalogue::TForm2>(seams.metrics, seams.externalBrowser);
        Create({ kList }, { external.get(), nullptr, nullptr, nullptr, {} });
        // Without this link, closing the external window would not reach the main form and the
        // stream would not come back.
        external->OnPlaybackReturns = [this] { form->ExternalPlayerClosed(); };
        form->Show();
        // "about:blank" is where the main browser stands while a stream's page is loaded, and the
        // statistics address is its idle page. ExternClick tells playing from idle by this.
        ASSERT_EQ(seams.browser.LocationURL(), "about:blank");
    }
    void TearDown() override
    {
        form.reset(); // before the window it points at
        external.reset();
    }

    std::unique_ptr<catalogue::TForm2> external;
};

// Each case breaks one condition. In the last one the main browser does play, and only the running
// video desktop timer stands in the way.
TEST_F(ExternalPlayerTest, OpensOnlyWhileSomethingPlaysInTheMainWindow)
{
    struct Case {
        const char* name;
        std::string mainLocation;
        bool videoDesktop;
    };
    for (const Case& c :
        { Case { "idle page", app::StatsAddress(), false }, Case { "nothing loaded", "", false },
            Case { "video desktop on", "about:blank", true } }) {
        StartPlaying();
        seams.browser.location = c.mainLocation;
        form->VideoDesktopTimer.SetEnabled(c.videoDesktop);
        const std::size_t navigations = seams.browser.navigations.size();
        form->ExternClick();
        EXPECT_FALSE(external->Visible()) << c.name;
        EXPECT_EQ(seams.browser.navigations.size(), navigations) << c.name;
        EXPECT_TRUE(seams.externalBrowser.pages.empty()) << c.name;
    }
}

TEST_F(ExternalPlayerTest, OpeningMovesTheStreamAndClosingBringsItBack)
{
    StartPlaying();
    // The expected page is built by the same function from the first entry's kind, 3, and its
    // address, so the test doesn't depend on the page's markup.
    const std::string page = *catalogue::BuildPlaybackPage(3, "http://v/1");
    form->ExternClick();
    EXPECT_TRUE(external->Visible());
    // The main browser goes to its idle page as part of the move; otherwise the same stream would
    // play twice.
    EXPECT_EQ(seams.browser.navigations.back(), app::StatsAddress());
    EXPECT_EQ(seams.externalBrowser.pages, Strings { page });
    EXPECT_EQ(external->Caption(), "Video");
    EXPECT_EQ(external->ExternalStream.Width(), external->Width());
    EXPECT_EQ(external->ExternalStream.Height(), external->Height());
    EXPECT_TRUE(external->StayOnTop() && external->ToolWindow());
    EXPECT_EQ((std::vector<int> { external->OuterWidth(), external->OuterHeight(),
                  external->MinOuterWidth(), external->MinOuterHeight() }),
        (std::vector<int> { 408, 300, 400, 300 }));

    // A second press finds the main browser on the idle page.
    form->ExternClick();
    EXPECT_EQ(seams.externalBrowser.pages.size(), 1u);

    // While it is shown, the player buttons leave it alone and a chosen entry plays there.
    form->StopClick();
    form->NextClick();
    EXPECT_EQ(seams.externalBrowser.pages.size(), 1u);
    // Root(1) is the second entry, the song, so what plays from here on differs from the stream
    // that was first moved.
    form->List.Select(form->List.Root(1));
    form->ListDblClick();
    EXPECT_EQ(seams.externalBrowser.pages.back(), *catalogue::BuildPlaybackPage(1, "http://s/1"));
    EXPECT_EQ(external->Caption(), "Song");
    EXPECT_EQ(form->Streamcaption.Caption(), "Video") << "the main window's caption stays";

    const std::size_t mainPages = seams.browser.pages.size();
    // Switched off by hand so that finding it enabled afterwards proves that the close did it.
    form->StreamTimer.SetEnabled(false);
    external->UserClose();
    EXPECT_FALSE(external->Visible());
    EXPECT_EQ(seams.externalBrowser.navigations.back(), "about:blank");
    ASSERT_EQ(seams.browser.pages.size(), mainPages + 1);
    // What comes back is the song chosen while the external window was open, not the video that
    // was playing when it opened.
    EXPECT_EQ(seams.browser.pages.back(), *catalogue::BuildPlaybackPage(1, "http://s/1"));
    EXPECT_TRUE(form->StreamTimer.Enabled()) << "a playlist's auto-advance watches again";
}

// The styles are set again for each document, since a newly loaded page has lost those of the one
// before. Two completed documents therefore give the same three settings twice, in the same order.
TEST_F(ExternalPlayerTest, EveryLoadedDocumentLosesScrollBarsAndBorder)
{
    StartPlaying();
    form->ExternClick();
    seams.externalBrowser.CompleteDocument(seams.externalBrowser.picture);
    seams.externalBrowser.CompleteDocument(seams.externalBrowser.picture);
    const std::vector<std::pair<std::string, std::string>> once { { "overflowX", "hidden" },
        { "overflowY", "hidden" }, { "borderstyle", "none" } };
    auto twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(seams.externalBrowser.styles, twice);
}

TEST_F(ExternalPlayerTest, TheBrowserFillsTheWindowAtAnySize)
{
    StartPlaying();
    for (const auto& [w, h] : { std::pair { 400, 300 }, std::pair { 913, 517 } }) {
        external->ApplySize(w, h);
        EXPECT_EQ(external->ExternalStream.Left(), 0);
        EXPECT_EQ(external->ExternalStream.Width(), w);
        EXPECT_EQ(external->ExternalStream.Height(), h);
    }
}

// Opening a file starts its first entry in the player in use. The main browser must get neither a
// page nor a navigation and stays on its idle page.
TEST_F(ExternalPlayerTest, AFileHandedOverWhileTheWindowPlaysPlaysThereAlone)
{
    StartPlaying();
    form->ExternClick();
    const std::size_t mainPages = seams.browser.pages.size();
    const std::size_t mainNavigations = seams.browser.navigations.size();
    const std::string other = "/lists/other.tpl";
    seams.files.files[other] = fakes::FileText({ "0Talk", "#Uhttp://t/1", "#T2" }, "\n");
    ASSERT_TRUE(form->OpenFile(other));
    EXPECT_EQ(seams.externalBrowser.pages.back(), *catalogue::BuildPlaybackPage(2, "http://t/1"));
    EXPECT_EQ(seams.browser.pages.size(), mainPages) << "a second stream in the main window";
    EXPECT_EQ(seams.browser.navigations.size(), mainNavigations);
    EXPECT_EQ(seams.browser.LocationURL(), app::StatsAddress());

    // A package plays nothing, wherever playback lives.
    const std::size_t externalPages = seams.externalBrowser.pages.size();
    seams.files.files["/lists/p.tsl"] = "0Radio\r\n";
    ASSERT_TRUE(form->OpenFile("/lists/p.tsl"));
    EXPECT_EQ(seams.externalBrowser.pages.size(), externalPages);
    EXPECT_EQ(seams.browser.pages.size(), mainPages);
}

TEST_F(ExternalPlayerTest, TheAutoAdvanceWatchesThePlayerInUse)
{
    StartPlaying();
    form->ExternClick();
    // A capture is a look at the browser's picture. One tick of the timer must leave the main
    // browser's count as it was and raise the external one's above 0.
    const int mainCaptures = seams.browser.captures;
    form->StreamTimerTimer();
    EXPECT_EQ(seams.browser.captures, mainCaptures);
    EXPECT_GT(seams.externalBrowser.captures, 0);
}

} // namespace
