// The video desktop's switching rules over fakes: only a video-site stream switches it on; it
// ends at the first tick after the stream changed; the user's background settings are put back
// exactly, empty values included, also at the next start after a crash.
#include "desktop/VideoDesktop.h"
#include "fakes/FakeSeams.h"
#include "fakes/MainWindowFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

struct VideoDesktopTest : testing::Test {
    fakes::FakeSeams seams;
    fakes::FakeDesktopSettings settings;
    fakes::FakeDesktopView view;
    desktop::VideoDesktop mode { settings, view, seams.browser, seams.files, "/prog/" };
    const std::string kSaved = "/prog/VideoDesktop.saved";
};

TEST_F(VideoDesktopTest, OnlyAVideoSiteStreamSwitchesItOnAndNothingChangesOtherwise)
{
    for (const int type : { 0, 1, 2, 4 }) {
        EXPECT_EQ(mode.SwitchOn(type), desktop::VideoDesktop::Start::NotAVideo) << type;
    }
    settings.unavailable = "a Wayland session";
    EXPECT_EQ(mode.SwitchOn(3), desktop::VideoDesktop::Start::Unavailable);
    EXPECT_TRUE(settings.calls.empty()) << "no setting read or written";
    EXPECT_FALSE(mode.On());
    EXPECT_FALSE(seams.files.FileExists(kSaved));
}

TEST_F(VideoDesktopTest, TheBackgroundIsKeptBeforeItTurnsBlackAndPutBackExactly)
{
    ASSERT_EQ(mode.SwitchOn(3), desktop::VideoDesktop::Start::Started);
    EXPECT_EQ(settings.calls, (Strings { "read", "show /prog/Back.jpg" }));
    ASSERT_TRUE(seams.files.FileExists(kSaved));
    EXPECT_EQ(desktop::ParseSavedDesktop(seams.files.files.at(kSaved)), settings.current);
    EXPECT_TRUE(mode.On());

    mode.Tick(3);
    mode.Tick(3);
    EXPECT_EQ(view.paints, 2);

    mode.SwitchOff();
    ASSERT_EQ(settings.restored.size(), 1U);
    EXPECT_EQ(settings.restored[0], *settings.current) << "the empty value too";
    EXPECT_FALSE(seams.files.FileExists(kSaved));
    EXPECT_EQ(view.detaches, 1);
    EXPECT_FALSE(mode.On());
}

TEST_F(VideoDesktopTest, ItEndsAtTheFirstTickAfterTheStreamChanged)
{
    ASSERT_EQ(mode.SwitchOn(3), desktop::VideoDesktop::Start::Started);
    mode.Tick(1);
    EXPECT_FALSE(mode.On());
    EXPECT_EQ(view.paints, 0);
    EXPECT_EQ(settings.restored.size(), 1U);
    mode.Tick(3);
    EXPECT_EQ(view.paints, 0) << "off stays off";
}

TEST_F(VideoDesktopTest, WithoutAnIconViewNothingIsPaintedButTheBackgroundComesBack)
{
    view.found = false;
    ASSERT_EQ(mode.SwitchOn(3), desktop::VideoDesktop::Start::Started);
    mode.Tick(3);
    EXPECT_EQ(view.paints, 0);
    mode.SwitchOff();
    EXPECT_EQ(settings.restored.size(), 1U);
}

TEST_F(VideoDesktopTest, AStartAfterACrashPutsTheBackgroundBack)
{
    ASSERT_EQ(mode.SwitchOn(3), desktop::VideoDesktop::Start::Started);
    // The program dies here; the next one starts.
    desktop::VideoDesktop next { settings, view, seams.browser, seams.files, "/prog/" };
    next.RecoverAfterCrash();
    ASSERT_EQ(settings.restored.size(), 1U);
    EXPECT_EQ(settings.restored[0], *settings.current);
    EXPECT_FALSE(seams.files.FileExists(kSaved));

    // A failed restore keeps the file for the next try.
    ASSERT_EQ(next.SwitchOn(3), desktop::VideoDesktop::Start::Started);
    settings.restoreError = "dconf not reachable";
    desktop::VideoDesktop third { settings, view, seams.browser, seams.files, "/prog/" };
    third.RecoverAfterCrash();
    EXPECT_TRUE(seams.files.FileExists(kSaved));
}

TEST(SavedDesktopTest, AnyValueSurvivesTheFile)
{
    const platform::SavedDesktop saved { "xfce",
        { { "/backdrop/screen0/monitorHDMI-1/workspace0/last-image", "/p/a=b%c\nd.png" },
            { "image-style", "" }, { "k\r", "\x7f" } } };
    EXPECT_EQ(desktop::ParseSavedDesktop(desktop::SerializeSavedDesktop(saved)), saved);
    for (const char* broken :
        { "", "\r\n", "x11\r\nno equals\r\n", "x11\r\nk=%4\r\n", "x11\r\nk=%zz\r\n" }) {
        EXPECT_FALSE(desktop::ParseSavedDesktop(broken)) << broken;
    }
}

} // namespace

namespace {

// The main window's entry, timer and closing over the same fakes.
struct VideoDesktopWindowTest : fakes::MainWindowFixture {
    void SetUp() override
    {
        Create();
        seams.dialogs.messages.clear(); // the start's own, of a folder without a package
    }
    fakes::FakeDesktopSettings& settings = seams.desktopSettings;
    fakes::FakeDesktopView& view = seams.desktopView;
    void OpenExtras()
    {
        form->Extrapanel.SetVisible(true);
        form->Extrapanelback.SetVisible(true);
    }
    void ExpectExtrasClosed()
    {
        EXPECT_FALSE(form->Extrapanel.Visible());
        EXPECT_FALSE(form->Extrapanelback.Visible());
    }
};

} // namespace

TEST_F(VideoDesktopWindowTest, TheEntrySwitchesTheModeAndShowsItInRed)
{
    form->CurrentType = 3;
    OpenExtras();
    form->VDLabelClick();
    EXPECT_TRUE(form->VideoDesktopTimer.Enabled());
    EXPECT_EQ(form->VideoDesktopTimer.IntervalMs(), 50);
    EXPECT_EQ(form->VDLabel.FontColor(), ui::kRed);
    ExpectExtrasClosed();

    form->VideoDesktopTimer.Tick();
    EXPECT_EQ(view.paints, 1);

    OpenExtras();
    form->VDLabelClick();
    EXPECT_FALSE(form->VideoDesktopTimer.Enabled());
    EXPECT_EQ(form->VDLabel.FontColor(), ui::kWhite);
    EXPECT_EQ(settings.restored.size(), 1U);
    ExpectExtrasClosed();
    EXPECT_TRUE(seams.dialogs.messages.empty());
}

TEST_F(VideoDesktopWindowTest, ARefusedStartSaysWhyAndChangesNoSetting)
{
    const struct {
        int type;
        std::string unavailable;
        int line;
    } cases[] = { { 1, "", 10 }, { 2, "", 10 }, { 3, "a Wayland session", 212 } };
    for (const auto& c : cases) {
        seams.dialogs.messages.clear();
        settings.unavailable = c.unavailable;
        form->CurrentType = c.type;
        OpenExtras();
        form->VDLabelClick();
        EXPECT_FALSE(form->VideoDesktopTimer.Enabled()) << c.type;
        EXPECT_EQ(form->VDLabel.FontColor(), ui::kWhite);
        ExpectExtrasClosed();
        EXPECT_EQ(seams.dialogs.messages, Strings { form->Language.Text(c.line) }) << c.type;
    }
    EXPECT_TRUE(settings.calls.empty());
    EXPECT_EQ(form->Language.Text(212), "The video desktop cannot run in this desktop session")
        << "the shipped English line, also for a language file without it";
}

TEST_F(VideoDesktopWindowTest, SettingsThatCannotBeReadOrKeptAreToldInTheLanguageOfTheProgram)
{
    form->CurrentType = 3;
    const auto current = settings.current;
    settings.current = std::nullopt;
    form->VDLabelClick();
    settings.current = current;
    seams.files.writeErrors[fakes::kFolder + "VideoDesktop.saved"] = "No space left on device";
    form->VDLabelClick();
    EXPECT_EQ(seams.dialogs.messages,
        (Strings { "The desktop settings could not be read",
            "The desktop settings could not be read: /prog/VideoDesktop.saved: No space left on "
            "device" }));
    EXPECT_FALSE(form->VideoDesktopTimer.Enabled());
    EXPECT_TRUE(settings.restored.empty()) << "nothing was changed";
}

TEST_F(VideoDesktopWindowTest, AnotherKindOfStreamEndsItAtTheNextTick)
{
    form->CurrentType = 3;
    form->VDLabelClick();
    form->CurrentType = 1;
    form->VideoDesktopTimer.Tick();
    EXPECT_FALSE(form->VideoDesktopTimer.Enabled());
    EXPECT_EQ(form->VDLabel.FontColor(), ui::kWhite);
    EXPECT_EQ(settings.restored.size(), 1U);
    EXPECT_EQ(view.paints, 0);
}

TEST_F(VideoDesktopWindowTest, ClosingTheWindowEndsTheModeAndWritesNothingWhenOff)
{
    form->FormClose();
    EXPECT_TRUE(settings.calls.empty());

    form->CurrentType = 3;
    form->VDLabelClick();
    form->FormClose();
    EXPECT_FALSE(form->VideoDesktopTimer.Enabled());
    ASSERT_EQ(settings.restored.size(), 1U);
    EXPECT_EQ(settings.restored[0], *settings.current);
}
