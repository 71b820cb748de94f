// The plain X background and the painting onto the desktop, against a real X server (the
// script starts one of the test's own: 640x480, root background #336699, no window manager).
#include <gtest/gtest.h>

#include "desktop/VideoDesktop.h"
#include "fakes/FakeSeams.h"
#include "fakes/Succeeded.h"
#include "platform/linux/LinuxFiles.h"
#include "platform/linux/X11Desktop.h"
#include "platform/linux/X11DesktopWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kUserBackground = 0x336699;
constexpr std::uint32_t kWindowColour = 0x00cc44;
constexpr std::uint32_t kRed = 0xff0000;
constexpr std::uint32_t kGreen = 0x00ff00;
constexpr std::uint32_t kBlue = 0x0000ff;
constexpr std::uint32_t kWhite = 0xffffff;
constexpr std::uint32_t kBlack = 0x000000;

struct Point {
    int x;
    int y;
};

// A picture of the given colours, row by row.
platform::Picture24 Frame(int width, int height, const std::vector<std::uint32_t>& colours)
{
    platform::Picture24 frame { width, height, {} };
    for (const std::uint32_t colour : colours) {
        frame.pixels.push_back(static_cast<std::uint8_t>(colour >> 16));
        frame.pixels.push_back(static_cast<std::uint8_t>(colour >> 8));
        frame.pixels.push_back(static_cast<std::uint8_t>(colour));
    }
    return frame;
}

// The test's own connection: its windows, its properties and its screenshots.
class X11DesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr) << "no X display";
        root_ = DefaultRootWindow(display_);
        ASSERT_EQ(DisplayWidth(display_, DefaultScreen(display_)), 640);
        ASSERT_EQ(DisplayHeight(display_, DefaultScreen(display_)), 480);
        for (const char* name : { "_XROOTPMAP_ID", "ESETROOT_PMAP_ID", "_NET_CLIENT_LIST" }) {
            XDeleteProperty(display_, root_, Intern(name));
        }
        XClearArea(display_, root_, 0, 0, 0, 0, False);
        XSync(display_, False);
        ASSERT_EQ(Pixel({ 1, 1 }), kUserBackground) << "the script sets the root's background";
    }

    void TearDown() override
    {
        if (display_ == nullptr) {
            return;
        }
        for (const ::Atom monitor : monitors_) {
            XRRDeleteMonitor(display_, root_, monitor);
        }
        // The next test starts from the user's background again.
        XClearArea(display_, root_, 0, 0, 0, 0, False);
        XCloseDisplay(display_);
    }

    // Two monitors side by side, the right one the primary, until the test ends.
    void SplitScreenRightPrimary()
    {
        for (const bool right : { false, true }) {
            XRRMonitorInfo* monitor = XRRAllocateMonitor(display_, 0);
            monitor->name = Intern(right ? "ZINTARO-RIGHT" : "ZINTARO-LEFT");
            monitor->x = right ? 320 : 0;
            monitor->y = 0;
            monitor->width = 320;
            monitor->height = 480;
            monitor->primary = right ? True : False;
            XRRSetMonitor(display_, root_, monitor);
            monitors_.push_back(monitor->name);
            XRRFreeMonitors(monitor);
        }
        XSync(display_, False);
    }

    ::Atom Intern(const char* name) { return XInternAtom(display_, name, False); }

    // What the screen shows at the point, as 0xRRGGBB.
    std::uint32_t Pixel(Point at)
    {
        XSync(display_, False);
        XImage* image = XGetImage(display_, root_, at.x, at.y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) {
            ADD_FAILURE() << "no screenshot";
            return 0xdeadbe;
        }
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return static_cast<std::uint32_t>(pixel & 0xffffff);
    }

    // A mapped window of one colour, which nothing of the desktop may paint over.
    Window MakeWindow(int x, int y, int width, int height, std::uint32_t colour, Window parent = 0)
    {
        XSetWindowAttributes attributes {};
        // The script's server has 24-bit true colour, red highest: pixels are 0xRRGGBB.
        attributes.background_pixel = colour;
        attributes.override_redirect = True;
        const Window window = XCreateWindow(display_, parent == 0 ? root_ : parent, x, y,
            static_cast<unsigned>(width), static_cast<unsigned>(height), 0, CopyFromParent,
            InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
        XMapWindow(display_, window);
        XSync(display_, False);
        return window;
    }

    void MarkDesktop(Window window)
    {
        const long desktop = static_cast<long>(Intern("_NET_WM_WINDOW_TYPE_DESKTOP"));
        XChangeProperty(display_, window, Intern("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32,
            PropModeReplace, reinterpret_cast<const unsigned char*>(&desktop), 1);
        XSync(display_, False);
    }

    // What a desktop program draws: black, and a white "icon".
    void DrawIcon(Window window, int x, int y, int size) { DrawIcon(display_, window, x, y, size); }
    static void DrawIcon(Display* display, Window window, int x, int y, int size)
    {
        GC gc = XCreateGC(display, window, 0, nullptr);
        XSetForeground(display, gc, kWhite);
        XFillRectangle(
            display, window, gc, x, y, static_cast<unsigned>(size), static_cast<unsigned>(size));
        XFreeGC(display, gc);
        XSync(display, False);
    }

    // The raw items of a root property, or nothing when it is missing.
    std::optional<std::vector<unsigned long>> RootProperty(const char* name)
    {
        ::Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display_, root_, Intern(name), 0, 64, False, AnyPropertyType, &type,
            &format, &count, &after, &data);
        std::optional<std::vector<unsigned long>> items;
        if (type != 0) {
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            items.emplace(values, values + count);
        }
        if (data != nullptr) {
            XFree(data);
        }
        return items;
    }

    void SetRootPixmapProperty(const char* name, Pixmap pixmap)
    {
        const long value = static_cast<long>(pixmap);
        XChangeProperty(display_, root_, Intern(name), XA_PIXMAP, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(&value), 1);
        XSync(display_, False);
    }

    Display* display_ = nullptr;
    Window root_ = 0;
    std::vector<::Atom> monitors_;
};

// Points of the root outside the test's window (at 280,200, 80x80), and points inside it.
const std::vector<Point> kOutside { { 0, 0 }, { 639, 0 }, { 0, 479 }, { 639, 479 }, { 320, 100 } };
const std::vector<Point> kInside { { 281, 201 }, { 320, 240 }, { 359, 279 } };

TEST_F(X11DesktopTest, RootTurnsBlackAroundWindowsAndTheUsersBackgroundComesBack)
{
    struct Case {
        const char* name;
        bool rootPixmap; // _XROOTPMAP_ID set before the mode
        bool esetroot; // ESETROOT_PMAP_ID set before the mode
    };
    const Case cases[] = {
        { "neither property", false, false },
        { "_XROOTPMAP_ID alone", true, false },
        { "both properties", true, true },
    };
    const Window window = MakeWindow(280, 200, 80, 80, kWindowColour);
    const Pixmap pixmap = XCreatePixmap(display_, root_, 8, 8, 24);
    const Pixmap other = XCreatePixmap(display_, root_, 8, 8, 24);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XDeleteProperty(display_, root_, Intern("_XROOTPMAP_ID"));
        XDeleteProperty(display_, root_, Intern("ESETROOT_PMAP_ID"));
        if (c.rootPixmap) {
            SetRootPixmapProperty("_XROOTPMAP_ID", pixmap);
        }
        if (c.esetroot) {
            SetRootPixmapProperty("ESETROOT_PMAP_ID", pixmap);
        }
        const auto rootPixmapBefore = RootProperty("_XROOTPMAP_ID");
        const auto esetrootBefore = RootProperty("ESETROOT_PMAP_ID");

        platform::X11RootSettings settings;
        EXPECT_EQ(settings.Unavailable(), "");
        const std::optional<platform::SavedDesktop> saved = settings.Read();
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->kind, "x11");

        EXPECT_TRUE(fakes::Succeeded(settings.ShowPicture("Back.jpg")));
        for (const Point at : kOutside) {
            EXPECT_EQ(Pixel(at), kBlack) << at.x << "," << at.y;
        }
        for (const Point at : kInside) {
            EXPECT_EQ(Pixel(at), kWindowColour) << at.x << "," << at.y;
        }
        EXPECT_EQ(RootProperty("_XROOTPMAP_ID"), rootPixmapBefore);
        EXPECT_EQ(RootProperty("ESETROOT_PMAP_ID"), esetrootBefore);

        // Meanwhile another program set a root pixmap of its own.
        SetRootPixmapProperty("_XROOTPMAP_ID", other);
        SetRootPixmapProperty("ESETROOT_PMAP_ID", other);

        // Through the file that outlives a crash, as the mode keeps it.
        const auto kept = desktop::ParseSavedDesktop(desktop::SerializeSavedDesktop(*saved));
        ASSERT_TRUE(kept.has_value());
        EXPECT_TRUE(fakes::Succeeded(settings.Restore(*kept)));
        for (const Point at : kOutside) {
            EXPECT_EQ(Pixel(at), kUserBackground) << at.x << "," << at.y;
        }
        for (const Point at : kInside) {
            EXPECT_EQ(Pixel(at), kWindowColour) << at.x << "," << at.y;
        }
        EXPECT_EQ(RootProperty("_XROOTPMAP_ID"), rootPixmapBefore);
        EXPECT_EQ(RootProperty("ESETROOT_PMAP_ID"), esetrootBefore);
    }
    // The pixmaps and their owner live on.
    Window rootOfPixmap = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    EXPECT_NE(
        XGetGeometry(display_, pixmap, &rootOfPixmap, &x, &y, &width, &height, &border, &depth), 0);
    XFreePixmap(display_, pixmap);
    XFreePixmap(display_, other);
    XDestroyWindow(display_, window);
}

TEST_F(X11DesktopTest, RestoreRefusesWhatItCouldNotHaveSaved)
{
    SetRootPixmapProperty("_XROOTPMAP_ID", 0x123456);
    const auto before = RootProperty("_XROOTPMAP_ID");
    struct Case {
        const char* name;
        platform::SavedDesktop saved;
    };
    const Case cases[] = {
        { "another desktop's settings", { "gnome", { { "_XROOTPMAP_ID", "" } } } },
        { "a property of no background", { "x11", { { "WM_NAME", "STRING 8 41" } } } },
        { "a damaged value", { "x11", { { "_XROOTPMAP_ID", "PIXMAP 32 zz" } } } },
        { "an item too wide", { "x11", { { "_XROOTPMAP_ID", "PIXMAP 8 1ff" } } } },
        { "a bad format", { "x11", { { "_XROOTPMAP_ID", "PIXMAP 24 01" } } } },
        // The first is well formed: nothing at all is written when a later one is not.
        { "a later damaged value",
            { "x11", { { "_XROOTPMAP_ID", "" }, { "ESETROOT_PMAP_ID", "PIXMAP" } } } },
    };
    platform::X11RootSettings settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(settings.Restore(c.saved).ok());
        EXPECT_EQ(RootProperty("_XROOTPMAP_ID"), before);
        EXPECT_FALSE(RootProperty("WM_NAME").has_value());
    }
}

TEST_F(X11DesktopTest, FindsTheWindowOfTypeDesktop)
{
    // None yet: only an ordinary window.
    const Window ordinary = MakeWindow(0, 0, 50, 50, kWindowColour);
    EXPECT_EQ(platform::FindDesktopWindow(display_), 0UL);

    // An unmapped window of type desktop shows nothing.
    const Window hidden = XCreateSimpleWindow(display_, root_, 0, 0, 10, 10, 0, 0, 0);
    MarkDesktop(hidden);
    EXPECT_EQ(platform::FindDesktopWindow(display_), 0UL);

    // Inside a window manager's frame.
    const Window frame = MakeWindow(0, 0, 640, 480, kBlack);
    const Window framed = MakeWindow(0, 0, 640, 480, kBlack, frame);
    MarkDesktop(framed);
    EXPECT_EQ(platform::FindDesktopWindow(display_), framed);

    // In the window manager's list of clients, which is asked first.
    const Window listed = MakeWindow(0, 0, 640, 480, kBlack);
    MarkDesktop(listed);
    const long clients[] = { static_cast<long>(ordinary), static_cast<long>(listed) };
    XChangeProperty(display_, root_, Intern("_NET_CLIENT_LIST"), XA_WINDOW, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(clients), 2);
    XLowerWindow(display_, listed);
    XSync(display_, False);
    EXPECT_EQ(platform::FindDesktopWindow(display_), listed);

    for (const Window window : { listed, framed, frame, hidden, ordinary }) {
        XDestroyWindow(display_, window);
    }
}

TEST_F(X11DesktopTest, PaintsTheRootScaledToTheScreenAroundWindows)
{
    const Window window = MakeWindow(280, 200, 80, 80, kWindowColour);
    platform::X11DesktopView view;
    ASSERT_TRUE(view.Attach());
    // Each quarter of the screen shows one pixel of the frame: no axis or channel swapped.
    view.Paint(Frame(2, 2, { kRed, kGreen, kBlue, kWhite }));
    const struct {
        Point at;
        std::uint32_t colour;
    } expected[] = {
        { { 0, 0 }, kRed },
        { { 160, 120 }, kRed },
        { { 319, 239 - 40 }, kRed },
        { { 639, 0 }, kGreen },
        { { 480, 120 }, kGreen },
        { { 0, 479 }, kBlue },
        { { 160, 360 }, kBlue },
        { { 639, 479 }, kWhite },
        { { 480, 360 }, kWhite },
    };
    for (const auto& [at, colour] : expected) {
        EXPECT_EQ(Pixel(at), colour) << at.x << "," << at.y;
    }
    for (const Point at : kInside) {
        EXPECT_EQ(Pixel(at), kWindowColour) << at.x << "," << at.y;
    }
    // A frame of another size is scaled as well.
    view.Paint(Frame(1, 1, { kBlue }));
    for (const Point at : kOutside) {
        EXPECT_EQ(Pixel(at), kBlue) << at.x << "," << at.y;
    }
    // Our last frame goes with the view.
    view.Detach();
    for (const Point at : kOutside) {
        EXPECT_EQ(Pixel(at), kUserBackground) << at.x << "," << at.y;
    }
    XDestroyWindow(display_, window);
}

TEST_F(X11DesktopTest, PaintsThePrimaryMonitorOnly)
{
    SplitScreenRightPrimary();
    struct Case {
        const char* name;
        bool desktopWindows; // one black desktop window on each monitor
        std::uint32_t leftStays;
    };
    const Case cases[] = {
        { "on the root", false, kUserBackground },
        // The left one is found first; the right one holds the primary monitor.
        { "on the primary monitor's desktop window", true, kBlack },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Window> windows;
        if (c.desktopWindows) {
            windows.push_back(MakeWindow(320, 0, 320, 480, kBlack));
            windows.push_back(MakeWindow(0, 0, 320, 480, kBlack));
            for (const Window window : windows) {
                MarkDesktop(window);
            }
        }
        platform::X11DesktopView view;
        ASSERT_TRUE(view.Attach());
        view.Paint(Frame(2, 1, { kRed, kGreen }));
        EXPECT_EQ(Pixel({ 0, 0 }), c.leftStays);
        EXPECT_EQ(Pixel({ 160, 240 }), c.leftStays);
        EXPECT_EQ(Pixel({ 319, 479 }), c.leftStays);
        EXPECT_EQ(Pixel({ 320, 240 }), kRed);
        EXPECT_EQ(Pixel({ 479, 0 }), kRed);
        EXPECT_EQ(Pixel({ 480, 479 }), kGreen);
        EXPECT_EQ(Pixel({ 639, 240 }), kGreen);
        view.Detach();
        for (const Window window : windows) {
            XDestroyWindow(display_, window);
        }
    }
}

TEST_F(X11DesktopTest, PaintsUnderTheDesktopIconsAndNeverCopiesItsOwnFrame)
{
    const Window desktopWindow = MakeWindow(0, 0, 640, 480, kBlack);
    MarkDesktop(desktopWindow);
    DrawIcon(desktopWindow, 100, 100, 40);
    const Window window = MakeWindow(280, 200, 80, 80, kWindowColour);

    platform::X11DesktopView view;
    ASSERT_TRUE(view.Attach());
    view.Paint(Frame(1, 1, { kRed }));
    EXPECT_EQ(Pixel({ 120, 120 }), kWhite);
    EXPECT_EQ(Pixel({ 10, 10 }), kRed);
    EXPECT_EQ(Pixel({ 639, 479 }), kRed);
    EXPECT_EQ(Pixel({ 320, 240 }), kWindowColour);

    // The red frame on the window is ours: it never becomes part of the icons.
    view.Paint(Frame(1, 1, { kBlue }));
    EXPECT_EQ(Pixel({ 10, 10 }), kBlue);
    EXPECT_EQ(Pixel({ 120, 120 }), kWhite);

    // The desktop program draws a new icon: it is taken up, the rest stays the video.
    DrawIcon(desktopWindow, 500, 50, 30);
    view.Paint(Frame(1, 1, { kBlue }));
    EXPECT_EQ(Pixel({ 510, 60 }), kWhite);
    EXPECT_EQ(Pixel({ 120, 120 }), kWhite);
    EXPECT_EQ(Pixel({ 10, 10 }), kBlue);
    view.Paint(Frame(1, 1, { kGreen }));
    EXPECT_EQ(Pixel({ 10, 10 }), kGreen);
    EXPECT_EQ(Pixel({ 510, 60 }), kWhite);
    EXPECT_EQ(Pixel({ 320, 240 }), kWindowColour);

    // The root behind the desktop window was never painted.
    XUnmapWindow(display_, desktopWindow);
    EXPECT_EQ(Pixel({ 10, 10 }), kUserBackground);
    view.Detach();
    XDestroyWindow(display_, window);
    XDestroyWindow(display_, desktopWindow);
}

TEST_F(X11DesktopTest, IconsPaintedAfterAttachingAreTakenUp)
{
    // The desktop program still shows the user's wallpaper when the view attaches, and paints
    // the black background with its icons a moment later, as after a change of its settings:
    // whether that lands before or after the first copy, the icons are what it drew last.
    const Window desktopWindow = MakeWindow(0, 0, 640, 480, kUserBackground);
    MarkDesktop(desktopWindow);
    std::thread desktopProgram([desktopWindow] {
        Display* display = XOpenDisplay(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        XSetWindowBackground(display, desktopWindow, kBlack);
        XClearWindow(display, desktopWindow);
        DrawIcon(display, desktopWindow, 100, 100, 40);
        XCloseDisplay(display);
    });
    platform::X11DesktopView view;
    const bool attached = view.Attach();
    desktopProgram.join();
    ASSERT_TRUE(attached);
    view.Paint(Frame(1, 1, { kRed }));
    EXPECT_EQ(Pixel({ 10, 10 }), kRed);
    EXPECT_EQ(Pixel({ 120, 120 }), kWhite);
    view.Detach();
    XDestroyWindow(display_, desktopWindow);
}

// The mode itself over these seams: the player's picture on the root around the program's
// windows, and the user's background back when it ends, also after a program that ended
// without switching it off.
TEST_F(X11DesktopTest, TheModeShowsTheVideoAndTheBackgroundComesBackAlsoAfterACrash)
{
    constexpr std::uint32_t kClip = 0xff8000;
    const Window window = MakeWindow(280, 200, 80, 80, kWindowColour);
    std::string folderTemplate = (std::filesystem::temp_directory_path() / "zintaro-x11-XXXXXX");
    ASSERT_NE(mkdtemp(folderTemplate.data()), nullptr);
    const std::string folder = folderTemplate + "/";
    const std::string savedPath = folder + desktop::kSavedDesktopFile;
    platform::LinuxFiles files;
    const auto run = [&](auto&& steps) {
        platform::X11RootSettings settings;
        platform::X11DesktopView view;
        fakes::FakeBrowser player;
        player.picture = Frame(4, 3, std::vector<std::uint32_t>(12, kClip));
        desktop::VideoDesktop mode { settings, view, player, files, folder };
        steps(mode);
    };

    run([&](desktop::VideoDesktop& mode) {
        ASSERT_EQ(mode.SwitchOn(3), desktop::VideoDesktop::Start::Started);
        EXPECT_EQ(mode.Tick(3), "");
        for (const Point at : kOutside) {
            EXPECT_EQ(Pixel(at), kClip) << at.x << "," << at.y;
        }
        for (const Point at : kInside) {
            EXPECT_EQ(Pixel(at), kWindowColour) << at.x << "," << at.y;
        }
        EXPECT_TRUE(files.FileExists(savedPath));
        // Another stream was chosen: the mode ends at this tick.
        EXPECT_EQ(mode.Tick(1), "");
        EXPECT_FALSE(mode.On());
        for (const Point at : kOutside) {
            EXPECT_EQ(Pixel(at), kUserBackground) << at.x << "," << at.y;
        }
        EXPECT_FALSE(files.FileExists(savedPath));
    });

    // A program that is killed while the mode is on: nothing of it ends the mode.
    const pid_t program = fork();
    ASSERT_NE(program, -1);
    if (program == 0) {
        bool shown = false;
        run([&](desktop::VideoDesktop& mode) {
            shown = mode.SwitchOn(3) == desktop::VideoDesktop::Start::Started;
            (void)mode.Tick(3);
            _exit(shown ? 0 : 1);
        });
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Pixel({ 0, 0 }), kClip) << "the killed program's last frame stays";
    EXPECT_TRUE(files.FileExists(savedPath));

    run([&](desktop::VideoDesktop& mode) { mode.RecoverAfterCrash(); });
    for (const Point at : kOutside) {
        EXPECT_EQ(Pixel(at), kUserBackground) << at.x << "," << at.y;
    }
    EXPECT_FALSE(files.FileExists(savedPath));
    std::filesystem::remove_all(folderTemplate);
    XDestroyWindow(display_, window);
}

TEST_F(X11DesktopTest, WithoutADisplayNothingIsTouched)
{
    const std::string display = DisplayString(display_);
    setenv("DISPLAY", ":199999", 1);
    platform::X11DesktopView view;
    EXPECT_FALSE(view.Attach());
    view.Paint(Frame(1, 1, { kRed }));
    view.Detach();
    platform::X11RootSettings settings;
    EXPECT_FALSE(settings.Read().has_value());
    EXPECT_FALSE(settings.ShowPicture("Back.jpg").ok());
    EXPECT_FALSE(settings.Restore({ "x11", { { "_XROOTPMAP_ID", "" } } }).ok());
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(Pixel({ 1, 1 }), kUserBackground);
}

} // namespace
