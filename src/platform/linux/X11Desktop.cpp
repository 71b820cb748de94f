#include "platform/linux/X11Desktop.h"

#include "platform/linux/X11DesktopWindow.h"
#include "platform/linux/X11ErrorTrap.h"
#include "platform/linux/X11RootProperties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

namespace platform {

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

std::string NoDisplayText()
{
    return std::string("cannot open the X display \"") + XDisplayName(nullptr) + "\"";
}

// A property's saved value (FormatRawProperty); "" when the property is missing; nothing when it
// cannot be read whole.
std::optional<std::string> ReadRawProperty(Display* display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The convention's value is one pixmap id; anything far larger is not what it should be.
    constexpr long kMaxLongs = 1024;
    const int status = XGetWindowProperty(display, window, property, 0, kMaxLongs, False,
        AnyPropertyType, &type, &format, &count, &after, &data);
    std::optional<std::string> text;
    if (status == Success && type == None) {
        text = "";
    } else if (status == Success && after == 0 && (format == 8 || format == 16 || format == 32)) {
        char* typeName = XGetAtomName(display, type);
        if (typeName != nullptr) {
            const RawProperty raw { typeName, format, ItemsOfXlibData(data, format, count) };
            XFree(typeName);
            text = FormatRawProperty(raw);
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return text;
}

void WriteRawProperty(Display* display, Window window, Atom property, const RawProperty& raw)
{
    const Atom type = XInternAtom(display, raw.type.c_str(), False);
    const std::vector<unsigned char> data = XlibDataOf(raw);
    XChangeProperty(display, window, property, type, raw.format, PropModeReplace, data.data(),
        static_cast<int>(raw.items.size()));
}

// Drawing that leaves every child window alone.
GC ChildSafeGc(Display* display, Drawable drawable, unsigned long foreground)
{
    XGCValues values {};
    values.foreground = foreground;
    values.subwindow_mode = ClipByChildren;
    values.graphics_exposures = False;
    return XCreateGC(
        display, drawable, GCForeground | GCSubwindowMode | GCGraphicsExposures, &values);
}

} // namespace

std::optional<SavedDesktop> X11RootSettings::Read()
{
    const DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) {
        return std::nullopt;
    }
    X11ErrorTrap trap(display.get());
    const Window root = DefaultRootWindow(display.get());
    SavedDesktop saved { kX11RootKind, {} };
    for (const char* name : kRootPixmapProperties) {
        const auto value
            = ReadRawProperty(display.get(), root, XInternAtom(display.get(), name, False));
        if (!value) {
            return std::nullopt;
        }
        saved.values.emplace_back(name, *value);
    }
    if (!trap.Clean()) {
        return std::nullopt;
    }
    return saved;
}

Result X11RootSettings::ShowPicture(const std::string& /*picturePath*/)
{
    const DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) {
        return Result::Failure(NoDisplayText());
    }
    Display* d = display.get();
    X11ErrorTrap trap(d);
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    GC gc = ChildSafeGc(d, root, BlackPixel(d, screen));
    XFillRectangle(d, root, gc, 0, 0, static_cast<unsigned>(DisplayWidth(d, screen)),
        static_cast<unsigned>(DisplayHeight(d, screen)));
    XFreeGC(d, gc);
    if (!trap.Clean()) {
        return Result::Failure("the X server refused to paint the root window");
    }
    return {};
}

Result X11RootSettings::Restore(const SavedDesktop& saved)
{
    // Everything is checked before anything is written: a damaged value writes nothing, and
    // no other property than the convention's two is ever touched.
    const RootRestore plan = PlanRootRestore(saved);
    if (!plan.error.empty()) {
        return Result::Failure(plan.error);
    }
    const DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) {
        return Result::Failure(NoDisplayText());
    }
    Display* d = display.get();
    X11ErrorTrap trap(d);
    const Window root = DefaultRootWindow(d);
    for (const RootPropertyWrite& write : plan.writes) {
        const Atom property = XInternAtom(d, write.name.c_str(), False);
        if (write.value) {
            WriteRawProperty(d, root, property, *write.value);
        } else {
            XDeleteProperty(d, root, property);
        }
    }
    // The background attribute was never changed: clearing repaints the user's own, and the
    // exposures tell programs that draw on the root to draw again.
    XClearArea(d, root, 0, 0, 0, 0, True);
    if (!trap.Clean()) {
        return Result::Failure("the X server refused to restore the root window's background");
    }
    return {};
}

namespace {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
};

Rect Intersect(const Rect& a, const Rect& b)
{
    const int left = std::max(a.x, b.x);
    const int top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width);
    const int bottom = std::min(a.y + a.height, b.y + b.height);
    return { left, top, right - left, bottom - top };
}

// The primary monitor in root coordinates; else the first; else the whole screen.
Rect PrimaryMonitor(Display* display, Window root)
{
    const int screen = DefaultScreen(display);
    Rect whole { 0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen) };
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase)
        || !XRRQueryVersion(display, &major, &minor) || (major == 1 && minor < 5)) {
        return whole;
    }
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
    if (monitors == nullptr) {
        return whole;
    }
    Rect chosen = whole;
    if (count > 0) {
        const XRRMonitorInfo* primary = &monitors[0];
        for (int i = 0; i < count; ++i) {
            if (monitors[i].primary) {
                primary = &monitors[i];
                break;
            }
        }
        chosen = { primary->x, primary->y, primary->width, primary->height };
    }
    XRRFreeMonitors(monitors);
    return Intersect(chosen, whole).Empty() ? whole : chosen;
}

// The window of type desktop that holds the monitor's centre, else the first one; None when
// there is none.
Window DesktopWindowOf(Display* display, Window root, const Rect& monitor)
{
    const int centreX = monitor.x + monitor.width / 2;
    const int centreY = monitor.y + monitor.height / 2;
    const std::vector<unsigned long> windows = FindDesktopWindows(display);
    for (const Window window : windows) {
        XWindowAttributes attributes {};
        int x = 0;
        int y = 0;
        Window child = None;
        if (XGetWindowAttributes(display, window, &attributes) != 0
            && XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child) && centreX >= x
            && centreX < x + attributes.width && centreY >= y && centreY < y + attributes.height) {
            return window;
        }
    }
    return windows.empty() ? None : windows.front();
}

// Where an 8-bit channel goes in a pixel of a true-colour visual.
struct Channel {
    int shift = 0;
    int bits = 0;
    unsigned long Place(unsigned value) const
    {
        const unsigned long scaled = bits <= 8 ? value >> (8 - bits) : value << (bits - 8);
        return scaled << shift;
    }
};

Channel ChannelOf(unsigned long mask)
{
    return { std::countr_zero(mask), std::popcount(mask) };
}

XImage* NewImage(Display* display, Visual* visual, int depth, int width, int height)
{
    XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
        static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) {
        return nullptr;
    }
    // Zeroed: an overlay that could not be copied is all transparent. XDestroyImage frees it.
    image->data = static_cast<char*>(
        std::calloc(static_cast<std::size_t>(image->bytes_per_line) * height, 1));
    if (image->data == nullptr) {
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

// The same in memory shared with a server on this machine, which then reads a frame without
// its going through the socket; nothing when the server cannot (not local, no MIT-SHM).
XImage* NewSharedImage(
    Display* display, Visual* visual, int depth, int width, int height, XShmSegmentInfo& shared)
{
    if (!XShmQueryExtension(display)) {
        return nullptr;
    }
    XImage* image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
        &shared, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr) {
        return nullptr;
    }
    // This user's processes only; the server of another user cannot attach, and the frames
    // then go through the socket.
    shared.shmid = shmget(IPC_PRIVATE,
        static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height),
        IPC_CREAT | 0600);
    if (shared.shmid < 0) {
        XDestroyImage(image);
        return nullptr;
    }
    shared.shmaddr = static_cast<char*>(shmat(shared.shmid, nullptr, 0));
    bool attached = false;
    if (shared.shmaddr != reinterpret_cast<char*>(-1)) {
        shared.readOnly = False;
        X11ErrorTrap trap(display);
        XShmAttach(display, &shared);
        attached = trap.Clean();
    }
    // Freed once both sides have let go, also when this process dies.
    shmctl(shared.shmid, IPC_RMID, nullptr);
    if (!attached) {
        if (shared.shmaddr != reinterpret_cast<char*>(-1)) {
            shmdt(shared.shmaddr);
        }
        XDestroyImage(image);
        return nullptr;
    }
    image->data = shared.shmaddr;
    return image;
}

} // namespace

struct X11DesktopView::State {
    DisplayPtr display;
    Window view = None;
    bool isRoot = true;
    GC gc = nullptr;
    Rect monitor; // in the view's coordinates
    Rect painted; // the part of the monitor inside the view
    XImage* image = nullptr; // what is put on the view, reused every tick
    bool sharedImage = false; // image's pixels are shared with the server
    XShmSegmentInfo shared {};
    XImage* overlay = nullptr; // the icon view's own pixels; none on the root
    Damage damage = None;
    XserverRegion region = None;

    std::array<unsigned long, 256> red {};
    std::array<unsigned long, 256> green {};
    std::array<unsigned long, 256> blue {};
    unsigned long colourMask = 0;
    unsigned long opaque = 0; // the alpha bits of a 32-bit visual, all set
    bool fastPixels = false; // 32 bits a pixel in this machine's byte order

    // The frame's column and row of each painted pixel, for the last frame size.
    int scaledWidth = -1;
    int scaledHeight = -1;
    std::vector<int> columns;
    std::vector<int> rows;

    ~State()
    {
        Display* d = display.get();
        if (d == nullptr) {
            return;
        }
        X11ErrorTrap trap(d);
        if (damage != None) {
            XDamageDestroy(d, damage);
        }
        if (region != None) {
            XFixesDestroyRegion(d, region);
        }
        if (image != nullptr && sharedImage) {
            XShmDetach(d, &shared);
            XSync(d, False);
            image->data = nullptr; // not XDestroyImage's to free
            XDestroyImage(image);
            shmdt(shared.shmaddr);
        } else if (image != nullptr) {
            XDestroyImage(image);
        }
        if (overlay != nullptr) {
            XDestroyImage(overlay);
        }
        if (gc != nullptr) {
            XFreeGC(d, gc);
        }
    }

    // The damage the view reported since the last call, in its coordinates, and no events
    // left queued on this connection.
    std::vector<XRectangle> TakeDamage()
    {
        Display* d = display.get();
        std::vector<XRectangle> rectangles;
        if (damage != None) {
            XDamageSubtract(d, damage, None, region);
            int count = 0;
            XRectangle* list = XFixesFetchRegion(d, region, &count);
            if (list != nullptr) {
                rectangles.assign(list, list + count);
                XFree(list);
            }
        }
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
        }
        return rectangles;
    }

    // Copies the icon view's current pixels inside the rectangle (view coordinates). Where other
    // windows cover it the copy holds their pixels, which are never shown: once uncovered, the
    // desktop program draws there again and that damage is copied anew.
    void CopyOverlay(const Rect& area)
    {
        const Rect part = Intersect(area, painted);
        if (overlay == nullptr || part.Empty()) {
            return;
        }
        XGetSubImage(display.get(), view, part.x, part.y, static_cast<unsigned>(part.width),
            static_cast<unsigned>(part.height), AllPlanes, ZPixmap, overlay, part.x - painted.x,
            part.y - painted.y);
    }

    // Waits, a bounded time, for the desktop program's drawing after the background changed to
    // settle, so that the first copy is not of a half-drawn window: until its damage has been
    // quiet for a while (a new damage object starts with the whole window), or the limit.
    // Whatever it draws later is taken up at the ticks.
    void WaitForRepaint()
    {
        using Clock = std::chrono::steady_clock;
        constexpr auto kLimit = std::chrono::milliseconds(500);
        constexpr auto kQuiet = std::chrono::milliseconds(100);
        const auto start = Clock::now();
        std::optional<Clock::time_point> lastDamage;
        while (true) {
            const bool damaged = !TakeDamage().empty();
            const auto now = Clock::now();
            if (damaged) {
                lastDamage = now;
            }
            if (now - start >= kLimit || (lastDamage && now - *lastDamage >= kQuiet)) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    void ScaleFor(int frameWidth, int frameHeight)
    {
        if (frameWidth == scaledWidth && frameHeight == scaledHeight) {
            return;
        }
        scaledWidth = frameWidth;
        scaledHeight = frameHeight;
        // Nearest neighbour, from the pixel's centre; the aspect ratio is not kept.
        const auto map = [](int from, int count, int origin, int size) {
            std::vector<int> table(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) {
                const long long inMonitor = i + origin;
                const long long source = (2 * inMonitor + 1) * from / (2LL * size);
                table[static_cast<std::size_t>(i)]
                    = static_cast<int>(std::clamp<long long>(source, 0, from - 1));
            }
            return table;
        };
        columns = map(frameWidth, painted.width, painted.x - monitor.x, monitor.width);
        rows = map(frameHeight, painted.height, painted.y - monitor.y, monitor.height);
    }

    void Compose(const Picture24& frame)
    {
        ScaleFor(frame.width, frame.height);
        const std::uint8_t* pixels = frame.pixels.data();
        const auto rowBytes = static_cast<std::size_t>(frame.width) * 3;
        for (int y = 0; y < painted.height; ++y) {
            const std::uint8_t* source = pixels + rowBytes * static_cast<std::size_t>(rows[y]);
            if (fastPixels) {
                auto* out = reinterpret_cast<std::uint32_t*>(
                    image->data + static_cast<std::ptrdiff_t>(image->bytes_per_line) * y);
                const auto* icons = overlay == nullptr
                    ? nullptr
                    : reinterpret_cast<const std::uint32_t*>(
                        overlay->data + static_cast<std::ptrdiff_t>(overlay->bytes_per_line) * y);
                for (int x = 0; x < painted.width; ++x) {
                    const std::uint8_t* rgb = source + 3 * static_cast<std::size_t>(columns[x]);
                    // Black in the overlay is where the background shows: the video.
                    if (icons != nullptr && (icons[x] & colourMask) != 0) {
                        out[x] = static_cast<std::uint32_t>((icons[x] & colourMask) | opaque);
                    } else {
                        out[x] = static_cast<std::uint32_t>(
                            red[rgb[0]] | green[rgb[1]] | blue[rgb[2]] | opaque);
                    }
                }
                continue;
            }
            for (int x = 0; x < painted.width; ++x) {
                const std::uint8_t* rgb = source + 3 * static_cast<std::size_t>(columns[x]);
                const unsigned long icon = overlay == nullptr ? 0 : XGetPixel(overlay, x, y);
                XPutPixel(image, x, y,
                    (icon & colourMask) != 0 ? (icon & colourMask) | opaque
                                             : red[rgb[0]] | green[rgb[1]] | blue[rgb[2]] | opaque);
            }
        }
    }
};

X11DesktopView::X11DesktopView() = default;

X11DesktopView::~X11DesktopView()
{
    Detach();
}

bool X11DesktopView::Attach()
{
    Detach();
    auto state = std::make_unique<State>();
    state->display.reset(XOpenDisplay(nullptr));
    Display* d = state->display.get();
    if (d == nullptr) {
        return false;
    }
    X11ErrorTrap trap(d);
    const Window root = DefaultRootWindow(d);
    const Rect monitor = PrimaryMonitor(d, root);
    const Window desktop = DesktopWindowOf(d, root, monitor);
    state->isRoot = desktop == None;
    state->view = state->isRoot ? root : desktop;

    XWindowAttributes attributes {};
    if (XGetWindowAttributes(d, state->view, &attributes) == 0 || attributes.visual == nullptr
        || (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor)) {
        return false;
    }
    int viewX = 0;
    int viewY = 0;
    Window child = None;
    if (!XTranslateCoordinates(
            d, root, state->view, monitor.x, monitor.y, &viewX, &viewY, &child)) {
        return false;
    }
    state->monitor = { viewX, viewY, monitor.width, monitor.height };
    state->painted = Intersect(state->monitor, { 0, 0, attributes.width, attributes.height });
    if (state->painted.Empty()) {
        return false;
    }

    const Visual* visual = attributes.visual;
    const Channel red = ChannelOf(visual->red_mask);
    const Channel green = ChannelOf(visual->green_mask);
    const Channel blue = ChannelOf(visual->blue_mask);
    for (unsigned value = 0; value < 256; ++value) {
        state->red[value] = red.Place(value);
        state->green[value] = green.Place(value);
        state->blue[value] = blue.Place(value);
    }
    state->colourMask = visual->red_mask | visual->green_mask | visual->blue_mask;
    if (attributes.depth == 32) {
        state->opaque = 0xffffffffUL & ~state->colourMask;
    }
    state->image = NewSharedImage(d, attributes.visual, attributes.depth, state->painted.width,
        state->painted.height, state->shared);
    state->sharedImage = state->image != nullptr;
    if (state->image == nullptr) {
        state->image = NewImage(
            d, attributes.visual, attributes.depth, state->painted.width, state->painted.height);
    }
    if (state->image == nullptr) {
        return false;
    }
    constexpr int kHostOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    state->fastPixels
        = state->image->bits_per_pixel == 32 && state->image->byte_order == kHostOrder;
    state->gc = ChildSafeGc(d, state->view, 0);

    // The root has no icons, and its pixels on screen are other windows' too.
    if (!state->isRoot) {
        state->overlay = NewImage(
            d, attributes.visual, attributes.depth, state->painted.width, state->painted.height);
        if (state->overlay == nullptr) {
            return false;
        }
        int damageEvent = 0;
        int damageError = 0;
        int fixesEvent = 0;
        int fixesError = 0;
        if (XDamageQueryExtension(d, &damageEvent, &damageError)
            && XFixesQueryExtension(d, &fixesEvent, &fixesError)) {
            // Both extensions answer only after their versions were agreed.
            int major = 0;
            int minor = 0;
            XDamageQueryVersion(d, &major, &minor);
            XFixesQueryVersion(d, &major, &minor);
            state->damage = XDamageCreate(d, state->view, XDamageReportNonEmpty);
            state->region = XFixesCreateRegion(d, nullptr, 0);
            state->WaitForRepaint();
        }
        // Damage from here on is drawing the copy has not seen: the first tick takes it up.
        state->CopyOverlay(state->painted);
    }
    if (!trap.Clean()) {
        return false;
    }
    state_ = std::move(state);
    return true;
}

void X11DesktopView::Paint(const Picture24& frame)
{
    if (!state_ || frame.width <= 0 || frame.height <= 0
        || frame.pixels.size()
            < static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3) {
        return;
    }
    State& state = *state_;
    Display* d = state.display.get();
    // The sync at the trap's end also keeps ticks from queueing faster than the server draws.
    X11ErrorTrap trap(d);
    // Damage we did not cause is the desktop program drawing its icons again.
    for (const XRectangle& damaged : state.TakeDamage()) {
        state.CopyOverlay({ damaged.x, damaged.y, damaged.width, damaged.height });
    }
    state.Compose(frame);
    const auto width = static_cast<unsigned>(state.painted.width);
    const auto height = static_cast<unsigned>(state.painted.height);
    if (state.sharedImage) {
        // The trap's sync below also means the server has read the frame before the next tick
        // writes the shared memory again.
        XShmPutImage(d, state.view, state.gc, state.image, 0, 0, state.painted.x, state.painted.y,
            width, height, False);
    } else {
        XPutImage(d, state.view, state.gc, state.image, 0, 0, state.painted.x, state.painted.y,
            width, height);
    }
    if (state.damage != None) {
        // What our own frame damaged is not the desktop program's drawing.
        XDamageSubtract(d, state.damage, None, None);
    }
}

void X11DesktopView::Detach()
{
    if (!state_) {
        return;
    }
    {
        State& state = *state_;
        X11ErrorTrap trap(state.display.get());
        // Our last frame goes: the view's owner, or the root's background, paints it again.
        XClearArea(state.display.get(), state.view, state.painted.x, state.painted.y,
            static_cast<unsigned>(state.painted.width), static_cast<unsigned>(state.painted.height),
            True);
    }
    state_.reset();
}

} // namespace platform
