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
    const platform::SavedDesktop users = *settings.current;
    ASSERT_EQ(mode.SwitchOn(3), desktop::VideoDesktop::Start::Started);
    EXPECT_EQ(settings.calls, (Strings { "read", "show /prog/Back.jpg", "read" }));
    ASSERT_TRUE(seams.files.FileExists(kSaved));
    const auto kept = desktop::ParseKeptDesktop(seams.files.files.at(kSaved));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->saved, users);
    EXPECT_EQ(kept->shown, settings.current) << "the settings as the picture left them";
    EXPECT_TRUE(mode.On());

    EXPECT_EQ(mode.Tick(3), "");
    EXPECT_EQ(mode.Tick(3), "");
    EXPECT_EQ(view.paints, 2);

    EXPECT_EQ(mode.SwitchOff(), "");
    ASSERT_EQ(settings.restored.size(), 1U);
    EXPECT_EQ(settings.restored[0], users) << "the empty value too";
    EXPECT_FALSE(seams.files.FileExists(kSaved));
    EXPECT_EQ(view.detaches, 1);
    EXPECT_FALSE(mode.On());
}

TEST_F(VideoDesktopTest, ItEndsAtTheFirstTickAfterTheStreamChanged)
{
    ASSERT_EQ(mode.SwitchOn(3), desktop::VideoDesktop::Start::Started);
    EXPECT_EQ(mode.Tick(1), "");
    EXPECT_FALSE(mode.On());
    EXPECT_EQ(view.paints, 0);
    EXPECT_EQ(settings.restored.size(), 1U);
    EXPECT_EQ(mode.Tick(3), "");
    EXPECT_EQ(view.paints, 0) << "off stays off";
}

TEST_F(VideoDesktopTest, WithoutAnIconViewNothingIsPaintedButTheBackgroundComesBack)
{
    view.found = false;
    ASSERT_EQ(mode.SwitchOn(3), desktop::VideoDesktop::Start::Started);
    EXPECT_EQ(mode.Tick(3), "");
    EXPECT_EQ(view.paints, 0);
    EXPECT_EQ(mode.SwitchOff(), "");
    EXPECT_EQ(settings.restored.size(), 1U);
}

TEST_F(VideoDesktopTest, AStartAfterACrashPutsTheBackgroundBack)
{
    const platform::SavedDesktop users = *settings.current;
    ASSERT_EQ(mode.SwitchOn(3), desktop::VideoDesktop::Start::Started);
    // The program dies here; the next one starts.
    desktop::VideoDesktop next { settings, view, seams.browser, seams.files, "/prog/" };
    next.RecoverAfterCrash();
    ASSERT_EQ(settings.restored.size(), 1U);
    EXPECT_EQ(settings.restored[0], users);
    EXPECT_FALSE(seams.files.FileExists(kSaved));

    // A failed restore keeps the file for the next try.
    ASSERT_EQ(next.SwitchOn(3), desktop::VideoDesktop::Start::Started);
    settings.restoreError = "dconf not reachable";
    desktop::VideoDesktop third { settings, view, seams.browser, seams.files, "/prog/" };
    third.RecoverAfterCrash();
    EXPECT_TRUE(seams.files.FileExists(kSaved));
}

// After a crash the kept background goes back only while the mode's black picture is still
// the background: one the user set since stays, and the stale file goes.
TEST_F(VideoDesktopTest, AWallpaperSetSinceTheCrashStays)
{
    ASSERT_EQ(mode.SwitchOn(3), desktop::VideoDesktop::Start::Started);
    const platform::SavedDesktop chosenSince { "gnome",
        { { "picture-uri", "'file:///home/u/new.jpg'" }, { "picture-uri-dark", "" },
            { "picture-options", "'zoom'" } } };
    settings.current = chosenSince;
    desktop::VideoDesktop next { settings, view, seams.browser, seams.files, "/prog/" };
    next.RecoverAfterCrash();
    EXPECT_TRUE(settings.restored.empty());
    EXPECT_EQ(settings.current, chosenSince);
    EXPECT_FALSE(seams.files.FileExists(kSaved));

    // Settings that cannot be read, or of another kind now, tell nothing: the file stays.
    ASSERT_EQ(next.SwitchOn(3), desktop::VideoDesktop::Start::Started);
    for (const std::optional<platform::SavedDesktop>& now :
        { std::optional<platform::SavedDesktop>(),
            std::optional<platform::SavedDesktop>(platform::SavedDesktop { "xfce", {} }) }) {
        settings.current = now;
        desktop::VideoDesktop third { settings, view, seams.browser, seams.files, "/prog/" };
        third.RecoverAfterCrash();
        EXPECT_TRUE(settings.restored.empty());
        EXPECT_TRUE(seams.files.FileExists(kSaved));
    }
}

// A kept file is the only copy of the user's background: a switch-on uses it while the
// mode's picture still shows, and never writes over it.
TEST_F(VideoDesktopTest, ASwitchOnNeverWritesOverAKeptFile)
{
    const platform::SavedDesktop users = *settings.current;
    ASSERT_EQ(mode.SwitchOn(3), desktop::VideoDesktop::Start::Started);
    const std::string keptText = seams.files.files.at(kSaved);
    // The restore at the start after a crash failed; the black picture is still shown.
    settings.restoreError = "dconf not reachable";
    desktop::VideoDesktop next { settings, view, seams.browser, seams.files, "/prog/" };
    next.RecoverAfterCrash();
    settings.restoreError.clear();
    ASSERT_EQ(next.SwitchOn(3), desktop::VideoDesktop::Start::Started);
    EXPECT_EQ(seams.files.files.at(kSaved), keptText);
    EXPECT_EQ(next.SwitchOff(), "");
    EXPECT_EQ(settings.restored.back(), users) << "not the black picture read at the switch-on";

    // A kept file that cannot be told about is refused, not written over.
    for (const char* kept :
        std::initializer_list<const char*> { "damaged\r\nno equals\r\n", nullptr }) {
        seams.files.files[kSaved] = kept != nullptr ? kept : keptText;
        if (kept == nullptr) {
            settings.current = std::nullopt; // the settings cannot be read now
        }
        const std::string before = seams.files.files.at(kSaved);
        EXPECT_EQ(next.SwitchOn(3), desktop::VideoDesktop::Start::NoSettings);
        EXPECT_EQ(seams.files.files.at(kSaved), before);
        EXPECT_FALSE(next.On());
    }
}

// A switch-off whose restore fails says so and leaves the mode on, its file too, so that it
// can be tried again; a tick that ends the mode tries once and leaves the next try to the user.
TEST_F(VideoDesktopTest, AFailedRestoreKeepsTheModeOn)
{
    const platform::SavedDesktop users = *settings.current;
    ASSERT_EQ(mode.SwitchOn(3), desktop::VideoDesktop::Start::Started);
    settings.restoreError = "dconf not reachable";
    EXPECT_EQ(mode.SwitchOff(), "dconf not reachable");
    EXPECT_TRUE(mode.On());
    EXPECT_TRUE(seams.files.FileExists(kSaved));
    EXPECT_EQ(mode.Tick(1), "");
    EXPECT_EQ(settings.restored.size(), 1U) << "ticks do not try again";

    settings.restoreError.clear();
    EXPECT_EQ(mode.SwitchOff(), "");
    EXPECT_FALSE(mode.On());
    EXPECT_EQ(settings.current, users);
    EXPECT_FALSE(seams.files.FileExists(kSaved));
}

TEST(SavedDesktopTest, KeptFileOfBothSettings)
{
    const desktop::KeptDesktop kept { { "x11", { { "_XROOTPMAP_ID", "" } } },
        platform::SavedDesktop { "x11", { { "_XROOTPMAP_ID", "PIXMAP 32 1a" } } } };
    EXPECT_EQ(desktop::ParseKeptDesktop(desktop::SerializeKeptDesktop(kept)), kept);
    // An older version's file has no shown settings.
    const auto older = desktop::ParseKeptDesktop("x11\r\n_XROOTPMAP_ID=\r\n");
    ASSERT_TRUE(older);
    EXPECT_FALSE(older->shown);
    EXPECT_FALSE(desktop::ParseKeptDesktop("x11\r\n[shown]\r\n"));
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
        const char* message;
    } cases[] = { { 1, "", "The current stream is not a video." },
        { 2, "", "The current stream is not a video." },
        { 3, "a Wayland session", "The video desktop cannot run in this desktop session" } };
    for (const auto& c : cases) {
        seams.dialogs.messages.clear();
        settings.unavailable = c.unavailable;
        form->CurrentType = c.type;
        OpenExtras();
        form->VDLabelClick();
        EXPECT_FALSE(form->VideoDesktopTimer.Enabled()) << c.type;
        EXPECT_EQ(form->VDLabel.FontColor(), ui::kWhite);
        ExpectExtrasClosed();
        EXPECT_EQ(seams.dialogs.messages, Strings { c.message }) << c.type;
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
    EXPECT_EQ(settings.restored[0], fakes::FakeDesktopSettings::UsersBackground());
}
