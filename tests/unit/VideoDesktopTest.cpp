// The video desktop's switching rules over fakes: only a video-site stream switches it on; it
// ends at the first tick after the stream changed; the user's background settings are put back
// exactly, empty values included, also at the next start after a crash.
#include "desktop/VideoDesktop.h"
#include "fakes/FakeSeams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

class FakeDesktopSettings final : public platform::DesktopSettings {
public:
    std::string Unavailable() override { return unavailable; }
    std::optional<platform::SavedDesktop> Read() override
    {
        calls.push_back("read");
        return current;
    }
    std::string ShowPicture(const std::string& path) override
    {
        calls.push_back("show " + path);
        return {};
    }
    std::string Restore(const platform::SavedDesktop& saved) override
    {
        calls.push_back("restore");
        restored.push_back(saved);
        return restoreError;
    }
    std::string unavailable;
    std::optional<platform::SavedDesktop> current = platform::SavedDesktop { "gnome",
        { { "picture-uri", "'file:///home/u/a b.jpg'" }, { "picture-uri-dark", "" },
            { "picture-options", "'zoom'" } } };
    std::string restoreError;
    Strings calls;
    std::vector<platform::SavedDesktop> restored;
};

class FakeDesktopView final : public platform::DesktopView {
public:
    bool Attach() override
    {
        ++attaches;
        return found;
    }
    void Paint(const platform::Picture24&) override { ++paints; }
    void Detach() override { ++detaches; }
    bool found = true;
    int attaches = 0;
    int paints = 0;
    int detaches = 0;
};

struct VideoDesktopTest : testing::Test {
    fakes::FakeSeams seams;
    FakeDesktopSettings settings;
    FakeDesktopView view;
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
