// The desktop background settings against the real stores: GSettings with its keyfile backend in
// a home of the test's own, XFCE's xfconf daemon on a session bus of the test's own, and an X
// display of the test's own for the check whether anything drawn can show.
#include "desktop/VideoDesktop.h"
#include "platform/linux/GnomeDesktopSettings.h"
#include "platform/linux/LinuxChildProcesses.h"
#include "platform/linux/LinuxDesktopSettings.h"
#include "platform/linux/X11DesktopWindow.h"
#include "platform/linux/XfceDesktopSettings.h"

#include <gio/gio.h>
#include <xfconf/xfconf.h>

#include <gtest/gtest.h>

// After gtest, whose names Xlib's macros (None, Bool) would otherwise replace.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// ASSERT_TRUE(Succeeded(...)): a failure's text shows in the test's report.
testing::AssertionResult Succeeded(const platform::Result& result)
{
    if (result) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "failed: " << result.error();
}

namespace fs = std::filesystem;
using Values = std::vector<std::pair<std::string, std::string>>;

// A program the test started, which writes one line to the descriptor named in its arguments
// ("{fd}") once it is ready: Xvfb's display number, dbus-daemon's address. Ended by its id.
class ReadyChild {
public:
    explicit ReadyChild(std::vector<std::string> arguments)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        // Only the writing end goes to the child.
        const int writeEnd = fcntl(fds[1], F_DUPFD, 3);
        close(fds[1]);
        for (auto& argument : arguments) {
            if (const auto at = argument.find("{fd}"); at != std::string::npos) {
                argument.replace(at, 4, std::to_string(writeEnd));
            }
        }
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(writeEnd);
        std::string line;
        pollfd wait { fds[0], POLLIN, 0 };
        char c = 0;
        while (pid_ > 0 && poll(&wait, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        close(fds[0]);
        line_ = line;
    }
    ~ReadyChild()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    ReadyChild(const ReadyChild&) = delete;
    ReadyChild& operator=(const ReadyChild&) = delete;
    const std::string& Line() const { return line_; }

private:
    pid_t pid_ = -1;
    std::string line_;
};

std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A home of the test's own for the whole run: GSettings writes a keyfile there, and xfconf's
// daemon (started by the session bus with this environment) its XML files.
class OwnHome : public testing::Environment {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/zintaro-desktop-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // What the test's session bus starts (xfconfd) stays the test's to end and collect.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        home_ = pattern;
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
        setenv("GSETTINGS_BACKEND", "keyfile", 1);
        // A type or range mistake in a GLib call is a failure, not a line on standard error.
        g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL));
    }
    void TearDown() override
    {
        bus.reset();
        // The daemons the bus started were handed to this process when the bus ended.
        for (int i = 0; i < 100 && waitpid(-1, nullptr, WNOHANG) >= 0; ++i) {
            usleep(50000);
        }
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }
    static fs::path Keyfile() { return home_ / "config/glib-2.0/settings/keyfile"; }
    // Started on first use; the daemons it starts end with it.
    static std::optional<ReadyChild> bus;

private:
    static fs::path home_;
};
fs::path OwnHome::home_;
std::optional<ReadyChild> OwnHome::bus;
[[maybe_unused]] testing::Environment* const ownHome
    = testing::AddGlobalTestEnvironment(new OwnHome);

// ---- GNOME ------------------------------------------------------------------------------------

constexpr const char* kSchema = "org.gnome.desktop.background";
const platform::DesktopSession kGnome { "ubuntu:GNOME", "x11", ":0" };

class GnomeTest : public testing::Test {
protected:
    void SetUp() override
    {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        GSettingsSchema* schema
            = source != nullptr ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
        if (schema == nullptr) {
            GTEST_SKIP() << kSchema << " is not installed (gsettings-desktop-schemas)";
        }
        g_settings_schema_unref(schema);
        settings_ = g_settings_new(kSchema);
    }
    void TearDown() override
    {
        if (settings_ != nullptr) {
            g_object_unref(settings_);
        }
    }
    // The user's settings before the mode: each key given as GVariant text, the others at
    // their defaults. Returns the keyfile's text.
    std::string SetBefore(const Values& values)
    {
        for (const char* key : { "picture-uri", "picture-uri-dark", "picture-options" }) {
            g_settings_reset(settings_, key);
        }
        for (const auto& [key, text] : values) {
            GVariant* value = g_variant_parse(nullptr, text.c_str(), nullptr, nullptr, nullptr);
            EXPECT_NE(value, nullptr) << text;
            g_settings_set_value(settings_, key.c_str(), value);
            g_variant_unref(value);
        }
        g_settings_sync();
        return FileText(OwnHome::Keyfile());
    }
    std::string Get(const char* key)
    {
        gchar* value = g_settings_get_string(settings_, key);
        std::string text = value;
        g_free(value);
        return text;
    }
    GSettings* settings_ = nullptr;
};

struct GnomeCase {
    const char* name;
    Values before;
    Values saved; // what Read keeps: "" for a key at its default
};

TEST_F(GnomeTest, ShowsThePictureStretchedAndPutsEveryKeyBackByteForByte)
{
    const std::vector<GnomeCase> cases {
        { "every key set, the dark picture an empty text",
            { { "picture-uri", "'file:///home/u/Bilder/S\u00fcd b.jpg'" },
                { "picture-uri-dark", "''" }, { "picture-options", "'zoom'" } },
            { { "picture-uri", "'file:///home/u/Bilder/S\u00fcd b.jpg'" },
                { "picture-uri-dark", "''" }, { "picture-options", "'zoom'" } } },
        { "only the picture set, the rest at the defaults",
            { { "picture-uri", "'file:///usr/share/backgrounds/a.png'" } },
            { { "picture-uri", "'file:///usr/share/backgrounds/a.png'" },
                { "picture-uri-dark", "" }, { "picture-options", "" } } },
    };
    for (const GnomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string keyfileBefore = SetBefore(c.before);
        platform::GnomeDesktopSettings gnome(kGnome);

        const auto saved = gnome.Read();
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->kind, "gnome");
        EXPECT_EQ(saved->values, c.saved);

        ASSERT_TRUE(Succeeded(gnome.ShowPicture("/opt/zin taro/Back.jpg")));
        EXPECT_EQ(Get("picture-uri"), "file:///opt/zin%20taro/Back.jpg");
        EXPECT_EQ(Get("picture-uri-dark"), "file:///opt/zin%20taro/Back.jpg");
        EXPECT_EQ(Get("picture-options"), "stretched");
        EXPECT_NE(
            FileText(OwnHome::Keyfile()).find("picture-options='stretched'"), std::string::npos);

        ASSERT_TRUE(Succeeded(gnome.Restore(*saved)));
        EXPECT_EQ(FileText(OwnHome::Keyfile()), keyfileBefore);
    }
}

// What a crash leaves: the kept file, read by a new program whose session may choose other
// settings now; the kind in the file decides, and the X root's settings are left alone.
class FakeRootSettings final : public platform::DesktopSettings {
public:
    std::string Unavailable() override { return {}; }
    std::optional<platform::SavedDesktop> Read() override
    {
        return platform::SavedDesktop { "ignored", { { "_XROOTPMAP_ID", "" } } };
    }
    platform::Result ShowPicture(const std::string&) override
    {
        ++shows;
        return {};
    }
    platform::Result Restore(const platform::SavedDesktop&) override
    {
        ++restores;
        return {};
    }
    int shows = 0;
    int restores = 0;
};

TEST_F(GnomeTest, AKeptFileFromAGnomeSessionIsPutBackByGnomeAfterACrash)
{
    const std::string keyfileBefore = SetBefore({ { "picture-uri", "'file:///home/u/x%25=y.jpg'" },
        { "picture-uri-dark", "''" }, { "picture-options", "'spanned'" } });
    std::string kept;
    {
        FakeRootSettings root;
        platform::LinuxDesktopSettings settings(kGnome, root);
        const auto saved = settings.Read();
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->kind, "gnome");
        kept = desktop::SerializeSavedDesktop(*saved);
        ASSERT_TRUE(Succeeded(settings.ShowPicture("/opt/zintaro/Back.jpg")));
        EXPECT_EQ(root.shows, 0);
    }
    ASSERT_NE(FileText(OwnHome::Keyfile()), keyfileBefore);

    FakeRootSettings root;
    platform::LinuxDesktopSettings afterCrash({ "", "x11", ":0" }, root);
    const auto parsed = desktop::ParseSavedDesktop(kept);
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(Succeeded(afterCrash.Restore(*parsed)));
    EXPECT_EQ(FileText(OwnHome::Keyfile()), keyfileBefore);
    EXPECT_EQ(root.restores, 0);
}

// The kept file is outside input: a value of the wrong type or outside the key's choices, or a
// key the mode never writes, is refused before anything is written (and GLib, which ends the
// program on such a write under fatal criticals, never sees it).
TEST_F(GnomeTest, RestoreRefusesAKeptFileItCannotPutBackExactly)
{
    const std::string keyfileBefore
        = SetBefore({ { "picture-uri", "'file:///a.jpg'" }, { "picture-options", "'centered'" } });
    const std::vector<Values> refused {
        { { "picture-uri", "'file:///b.jpg'" }, { "picture-options", "'sideways'" } },
        { { "picture-uri", "'file:///b.jpg'" }, { "picture-options", "42" } },
        { { "picture-uri", "'file:///b.jpg" } },
        { { "picture-uri", "'file:///b.jpg'" }, { "primary-color", "'#ff0000'" } },
    };
    platform::GnomeDesktopSettings gnome(kGnome);
    for (const Values& values : refused) {
        SCOPED_TRACE(values.back().first + "=" + values.back().second);
        EXPECT_FALSE(gnome.Restore({ "gnome", values }).ok());
        EXPECT_EQ(FileText(OwnHome::Keyfile()), keyfileBefore);
    }
}

TEST(LinuxDesktopSettingsTest, WithoutGnomeOrXfceTheXRootSettingsAreUsed)
{
    FakeRootSettings root;
    platform::LinuxDesktopSettings settings({ "LXDE", "x11", ":0" }, root);
    const auto saved = settings.Read();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->kind, "x11");
    EXPECT_TRUE(Succeeded(settings.ShowPicture("/opt/zintaro/Back.jpg")));
    EXPECT_EQ(root.shows, 1);
    EXPECT_TRUE(Succeeded(settings.Restore(*saved)));
    EXPECT_EQ(root.restores, 1);
    EXPECT_FALSE(settings.Restore({ "kde", {} }).ok());
    EXPECT_EQ(root.restores, 1);
}

TEST(GnomePresence, OnlySessionsThatDrawTheGnomeBackground)
{
    const struct {
        const char* currentDesktop;
        bool present;
    } cases[] = {
        { "GNOME", true },
        { "ubuntu:GNOME", true },
        { "Budgie:GNOME", true },
        { "Unity", true },
        { "gnome", true },
        { "XFCE", false },
        { "X-Cinnamon", false },
        { "MATE", false },
        { "GNOMEISH", false },
        { "", false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            platform::GnomeDesktopSettings({ c.currentDesktop, "x11", ":0" }).Present(), c.present)
            << c.currentDesktop;
    }
}

// ---- XFCE -------------------------------------------------------------------------------------

constexpr const char* kMonitor = "/backdrop/screen0/monitorVirtual-1/";

class XfceTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!platform::FindProgram("dbus-daemon") || !platform::FindProgram("xfconf-query")) {
            GTEST_SKIP() << "needs dbus-daemon and xfconf (xfconfd, xfconf-query)";
        }
        if (!OwnHome::bus) {
            OwnHome::bus.emplace(std::vector<std::string> {
                "dbus-daemon", "--session", "--nofork", "--print-address={fd}" });
            setenv("DBUS_SESSION_BUS_ADDRESS", OwnHome::bus->Line().c_str(), 1);
        }
        ASSERT_NE(OwnHome::bus->Line(), "") << "the session bus did not start";
        ASSERT_TRUE(xfconf_init(nullptr));
        channel_ = xfconf_channel_get("xfce4-desktop");
    }
    void TearDown() override
    {
        if (channel_ != nullptr) {
            xfconf_channel_reset_property(channel_, "/backdrop", TRUE);
            xfconf_shutdown();
        }
    }
    // Every property of the channel with its value, as another program sees them.
    static std::string Listing()
    {
        const auto run = platform::RunCaptured(*platform::FindProgram("xfconf-query"),
            { "-c", "xfce4-desktop", "-l", "-v" }, std::chrono::seconds(20), 1 << 20);
        EXPECT_EQ(run.outcome, platform::CapturedRun::Outcome::Exited);
        return run.output;
    }
    // One property's value, as another program sees it.
    static std::string Property(const std::string& name)
    {
        const auto run = platform::RunCaptured(*platform::FindProgram("xfconf-query"),
            { "-c", "xfce4-desktop", "-p", name }, std::chrono::seconds(20), 1 << 20);
        return run.output;
    }
    XfconfChannel* channel_ = nullptr;
};

TEST_F(XfceTest, ShowsThePictureStretchedOnEveryWorkspaceAndPutsEverythingBack)
{
    const std::string w0 = std::string(kMonitor) + "workspace0/";
    const std::string w1 = std::string(kMonitor) + "workspace1/";
    xfconf_channel_set_string(channel_, (w0 + "last-image").c_str(), "/home/u/S\u00fcd b.png");
    xfconf_channel_set_int(channel_, (w0 + "image-style").c_str(), 5);
    xfconf_channel_set_int(channel_, (w0 + "color-style").c_str(), 1);
    xfconf_channel_set_string(channel_, (w1 + "last-image").c_str(), "");
    const std::string before = Listing();
    ASSERT_NE(before.find("workspace1/last-image"), std::string::npos) << before;

    platform::XfceDesktopSettings xfce({ "XFCE", "x11", ":0" });
    ASSERT_TRUE(xfce.Present());
    const auto saved = xfce.Read();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->kind, "xfce");
    EXPECT_EQ(saved->values,
        (Values { { w0 + "last-image", "'/home/u/S\u00fcd b.png'" }, { w0 + "image-style", "5" },
            { w1 + "last-image", "''" }, { w1 + "image-style", "" } }));

    ASSERT_TRUE(Succeeded(xfce.ShowPicture("/opt/zin taro/Back.jpg")));
    for (const std::string& folder : { w0, w1 }) {
        EXPECT_EQ(Property(folder + "last-image"), "/opt/zin taro/Back.jpg\n");
        EXPECT_EQ(Property(folder + "image-style"), "3\n");
    }

    // Through the kept file and a fresh object, as after a crash.
    const auto parsed = desktop::ParseSavedDesktop(desktop::SerializeSavedDesktop(*saved));
    ASSERT_TRUE(parsed);
    platform::XfceDesktopSettings afterCrash({ "", "x11", ":0" });
    ASSERT_TRUE(Succeeded(afterCrash.Restore(*parsed)));
    EXPECT_EQ(Listing(), before);
}

TEST_F(XfceTest, RestoreWritesOnlyBackdropPictureSettings)
{
    xfconf_channel_set_string(channel_, "/desktop-icons/style", "2");
    const std::string before = Listing();
    platform::XfceDesktopSettings xfce({ "XFCE", "x11", ":0" });
    EXPECT_FALSE(xfce.Restore({ "xfce", { { "/desktop-icons/style", "'0'" } } }).ok());
    EXPECT_FALSE(
        xfce.Restore({ "xfce",
                         { { std::string(kMonitor) + "workspace0/last-image", "'/a.png'" },
                             { std::string(kMonitor) + "workspace0/image-style", "'3'" } } })
            .ok());
    EXPECT_EQ(Listing(), before);
    xfconf_channel_reset_property(channel_, "/desktop-icons", TRUE);
}

TEST_F(XfceTest, PresentOnlyInAnXfceSessionWithXfconf)
{
    EXPECT_TRUE(platform::XfceDesktopSettings({ "XFCE", "x11", ":0" }).Present());
    EXPECT_FALSE(platform::XfceDesktopSettings({ "GNOME", "x11", ":0" }).Present());

    // Chosen over the X root's settings when present.
    xfconf_channel_set_string(
        channel_, (std::string(kMonitor) + "workspace0/last-image").c_str(), "/home/u/a.png");
    FakeRootSettings root;
    platform::LinuxDesktopSettings settings({ "XFCE", "x11", ":0" }, root);
    const auto saved = settings.Read();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->kind, "xfce");
}

// ---- Whether anything drawn can show ------------------------------------------------------

class DisplayTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        xvfb_ = new ReadyChild(
            { "Xvfb", "-displayfd", "{fd}", "-screen", "0", "320x240x24", "-nolisten", "tcp" });
    }
    static void TearDownTestSuite()
    {
        delete xvfb_;
        xvfb_ = nullptr;
    }
    void SetUp() override
    {
        if (xvfb_->Line().empty()) {
            GTEST_SKIP() << "Xvfb did not start";
        }
        name_ = ":" + xvfb_->Line();
        display_ = XOpenDisplay(name_.c_str());
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override
    {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    Window MakeWindow(Window parent, bool desktopType, bool mapped)
    {
        const Window window = XCreateSimpleWindow(display_, parent, 0, 0, 100, 100, 0, 0, 0);
        if (desktopType) {
            const Atom type = XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False);
            const Atom desktop = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
            XChangeProperty(display_, window, type, XA_ATOM, 32, PropModeReplace,
                reinterpret_cast<const unsigned char*>(&desktop), 1);
        }
        if (mapped) {
            XMapWindow(display_, window);
        }
        XSync(display_, False);
        return window;
    }
    static ReadyChild* xvfb_;
    std::string name_;
    Display* display_ = nullptr;
};
ReadyChild* DisplayTest::xvfb_ = nullptr;

TEST_F(DisplayTest, FindsTheShownWindowOfTypeDesktop)
{
    const Window root = DefaultRootWindow(display_);
    EXPECT_EQ(platform::FindDesktopWindow(display_), 0U);
    MakeWindow(root, false, true); // an ordinary window
    MakeWindow(root, true, false); // a desktop window not shown
    EXPECT_EQ(platform::FindDesktopWindow(display_), 0U);

    // In a frame, as a reparenting window manager keeps it.
    const Window frame = MakeWindow(root, false, true);
    const Window framed = MakeWindow(frame, true, true);
    EXPECT_EQ(platform::FindDesktopWindow(display_), framed);
    XDestroyWindow(display_, frame);
    XSync(display_, False);
    EXPECT_EQ(platform::FindDesktopWindow(display_), 0U);

    // Named in the window manager's client list.
    const Window listed = MakeWindow(root, true, true);
    const Atom clientList = XInternAtom(display_, "_NET_CLIENT_LIST", False);
    XChangeProperty(display_, root, clientList, XA_WINDOW, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(&listed), 1);
    XSync(display_, False);
    EXPECT_EQ(platform::FindDesktopWindow(display_), listed);
    // A listed window that is gone by the time it is looked at does not end the program.
    XDestroyWindow(display_, listed);
    const Window gone = listed;
    XChangeProperty(display_, root, clientList, XA_WINDOW, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(&gone), 1);
    XSync(display_, False);
    EXPECT_EQ(platform::FindDesktopWindow(display_), 0U);
    XDeleteProperty(display_, root, clientList);
    XSync(display_, False);
}

// With GNOME's or XFCE's settings the desktop window shows the black background; with only the
// root's, a desktop window (Plasma, MATE, Cinnamon, LXQt on X) would cover the black root.
TEST_F(DisplayTest, DrawingIsUnavailableUnderWaylandWithoutADisplayOrUnderACompositor)
{
    const Window root = DefaultRootWindow(display_);
    const Atom compositor = XInternAtom(display_, "_NET_WM_CM_S0", False);
    enum class Screen { Plain, Composited, CompositedWithDesktopWindow, DesktopWindow };
    const struct {
        const char* name;
        platform::DesktopSession session;
        Screen screen;
        bool unavailableWithDesktopSettings;
        bool unavailableWithRootOnly;
    } cases[] = {
        { "plain X", { "", "x11", name_ }, Screen::Plain, false, false },
        { "no session type", { "", "", name_ }, Screen::Plain, false, false },
        { "Wayland", { "GNOME", "wayland", "" }, Screen::Plain, true, true },
        { "XWayland", { "GNOME", "wayland", name_ }, Screen::Plain, true, true },
        { "XWayland saying only WAYLAND_DISPLAY", { "GNOME", "", name_, "wayland-0" },
            Screen::Plain, true, true },
        { "no display", { "", "x11", "" }, Screen::Plain, true, true },
        { "a display that cannot be opened", { "", "x11", ":4999" }, Screen::Plain, true, true },
        { "a compositor", { "", "x11", name_ }, Screen::Composited, true, true },
        { "a compositor and a desktop window", { "", "x11", name_ },
            Screen::CompositedWithDesktopWindow, false, true },
        { "a desktop window of another desktop", { "KDE", "x11", name_ }, Screen::DesktopWindow,
            false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window owner = None;
        Window desktop = None;
        if (c.screen == Screen::Composited || c.screen == Screen::CompositedWithDesktopWindow) {
            owner = MakeWindow(root, false, false);
            XSetSelectionOwner(display_, compositor, owner, CurrentTime);
        }
        if (c.screen == Screen::CompositedWithDesktopWindow || c.screen == Screen::DesktopWindow) {
            desktop = MakeWindow(root, true, true);
        }
        XSync(display_, False);
        EXPECT_EQ(platform::DesktopDrawingUnavailable(
                      c.session, platform::BackgroundOwner::DesktopSettings)
                      .empty(),
            !c.unavailableWithDesktopSettings);
        FakeRootSettings rootSettings;
        EXPECT_EQ(platform::LinuxDesktopSettings(c.session, rootSettings).Unavailable().empty(),
            !c.unavailableWithRootOnly);
        for (const Window window : { owner, desktop }) {
            if (window != None) {
                XDestroyWindow(display_, window);
            }
        }
        XSync(display_, False);
    }
}

} // namespace
