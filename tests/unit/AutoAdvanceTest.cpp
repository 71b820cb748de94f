#include "fakes/MainWindowFixture.h"

#include <gtest/gtest.h>

namespace {

const std::string kList = "/p/list.tpl";

class AutoAdvanceTest : public fakes::MainWindowFixture {
protected:
    void StartWith(int entries)
    {
        std::string text;
        for (int i = 0; i < entries; ++i) {
            text += "0Entry " + std::to_string(i) + "\r\n#Uhttp://e/" + std::to_string(i)
                + "\r\n#T1\r\n";
        }
        seams.files.files[kList] = text;
        Create({ kList });
        form->Show();
    }
    // One tick of the auto-advance timer, as the view would deliver it.
    void Tick()
    {
        ASSERT_TRUE(form->StreamTimer.Enabled());
        form->StreamTimer.Tick();
    }
    std::string Playing() const { return form->CurrentUrl; }
    fakes::FakeBrowser& browser() { return seams.browser; }
};

TEST_F(AutoAdvanceTest, AStillPictureAdvancesAtTheSecondTickAMovingOneNever)
{
    StartWith(3);
    // The first tick (10 s after the start) compares with the picture before the entry began.
    browser().ChangePicture();
    Tick();
    EXPECT_EQ(Playing(), "http://e/0");
    EXPECT_EQ(form->StreamTimer.IntervalMs(), 2000);

    for (int i = 0; i < 5; ++i) { // a moving picture keeps playing
        browser().ChangePicture();
        const int captures = browser().captures;
        Tick();
        EXPECT_EQ(Playing(), "http://e/0");
        EXPECT_EQ(browser().captures, captures + 1) << "one picture a tick while it plays";
    }
    Tick(); // still: the entry has ended
    EXPECT_EQ(Playing(), "http://e/1");
    EXPECT_EQ(form->List.Selected(), form->List.Root(1));
    EXPECT_EQ(form->StreamTimer.IntervalMs(), 10000)
        << "the next entry is first looked at after 10 s";
    EXPECT_TRUE(form->StreamTimer.Enabled());
    EXPECT_EQ(form->NextIndex, 2);
}

TEST_F(AutoAdvanceTest, TheNextEntryIsFirstComparedWithItsOwnLoadedPage)
{
    StartWith(3);
    const platform::Picture24 ended = browser().picture; // "Cannot play" on the old page
    Tick();
    Tick();
    ASSERT_EQ(Playing(), "http://e/1");
    // The old page is still on screen while the new one loads; it then shows "Connecting".
    platform::Picture24 connecting = ended;
    connecting.pixels[0] = 99;
    browser().CompleteDocument(connecting);

    // The new entry fails just like its predecessor: it is judged 12 s after its start.
    browser().picture = ended;
    Tick(); // 10 s: differs from its first picture
    EXPECT_EQ(Playing(), "http://e/1");
    Tick(); // 12 s: still
    EXPECT_EQ(Playing(), "http://e/2");
}

// The engine may report the new page complete before it has drawn it: the picture is then
// taken again shortly, until it is no longer the ended entry's.
TEST_F(AutoAdvanceTest, APageReportedCompleteButNotYetDrawnIsCapturedOnceDrawn)
{
    StartWith(3);
    const platform::Picture24 ended = browser().picture;
    Tick();
    Tick();
    ASSERT_EQ(Playing(), "http://e/1");
    browser().CompleteDocument(ended); // complete, but the old picture is still on screen
    EXPECT_TRUE(form->CaptureRetryTimer.Enabled());

    platform::Picture24 connecting = ended;
    connecting.pixels[0] = 99;
    browser().picture = connecting;
    form->CaptureRetryTimer.Tick();
    EXPECT_FALSE(form->CaptureRetryTimer.Enabled());

    browser().picture = ended; // fails like its predecessor: judged at 12 s, not 10 s
    Tick();
    EXPECT_EQ(Playing(), "http://e/1");
    Tick();
    EXPECT_EQ(Playing(), "http://e/2");
}

TEST_F(AutoAdvanceTest, TheLastEntryStaysWithoutRepeatAndTheFirstFollowsWithIt)
{
    StartWith(2);
    Open(form->List.Root(1));
    Tick();
    Tick();
    EXPECT_EQ(Playing(), "http://e/1");
    EXPECT_FALSE(form->StreamTimer.Enabled()) << "the last entry stays, the timer stops";

    form->WiederholenClick();
    EXPECT_EQ(form->Wiederholen.PictureIndex(), 3);
    Open(form->List.Root(1));
    browser().ChangePicture(); // the entry's own picture
    Tick();
    Tick();
    EXPECT_EQ(Playing(), "http://e/0");
    form->WiederholenClick();
    EXPECT_EQ(form->Wiederholen.PictureIndex(), 2);
}

TEST_F(AutoAdvanceTest, AnEndAfterTheUserSelectedTheLastEntryDoesNotAdvance)
{
    StartWith(3);
    form->List.Select(form->List.Root(2)); // selected, not played
    Tick();
    Tick();
    EXPECT_EQ(Playing(), "http://e/0");
    EXPECT_FALSE(form->StreamTimer.Enabled());
}

TEST_F(AutoAdvanceTest, AFailingCaptureEndsTheTickQuietly)
{
    StartWith(2);
    browser().captureFails = true;
    for (int i = 0; i < 4; ++i) {
        Tick();
    }
    EXPECT_EQ(Playing(), "http://e/0");
    EXPECT_TRUE(form->StreamTimer.Enabled());
    EXPECT_EQ(form->StreamTimer.IntervalMs(), 2000);
    EXPECT_TRUE(seams.dialogs.messages.empty());
}

TEST_F(AutoAdvanceTest, NextPlaysTheFollowingEntryAndTheFirstAfterTheLast)
{
    StartWith(3);
    form->NextClick();
    EXPECT_EQ(Playing(), "http://e/1");
    form->NextClick();
    EXPECT_EQ(Playing(), "http://e/2");
    form->NextClick(); // repeat is off, still the first comes
    EXPECT_EQ(Playing(), "http://e/0");
}

TEST_F(AutoAdvanceTest, ShufflePicksTheDrawOfTheMinuteOfTheHour)
{
    // With 7 nodes the generator's draws go 0, 0, 6, 1, 1, ... and the sixtieth is 2.
    struct Case {
        int minute;
        const char* expected;
    };
    for (const Case& c :
        { Case { 0, "http://e/0" }, Case { 2, "http://e/6" }, Case { 59, "http://e/2" } }) {
        StartWith(7);
        seams.clock.minute = c.minute;
        form->ZufallClick();
        EXPECT_EQ(form->Zufall.PictureIndex(), 1);
        form->NextClick();
        EXPECT_EQ(Playing(), c.expected) << "minute " << c.minute;
        form->ZufallClick();
        EXPECT_EQ(form->Zufall.PictureIndex(), 0);
    }
}

TEST_F(AutoAdvanceTest, StopEndsTheAutoAdvanceAndNextDoesNothingInAPackage)
{
    StartWith(2);
    form->StopClick();
    EXPECT_FALSE(form->StreamTimer.Enabled());
    EXPECT_EQ(browser().LocationURL().substr(browser().LocationURL().size() - 22),
        "/api/downloadstats.php");

    Put("Holvendrix_eng.tsl", "0Radio\r\n");
    Create();
    form->Show();
    form->CurrentUrl = "unchanged";
    form->NextClick();
    EXPECT_EQ(Playing(), "unchanged");
}

} // namespace
