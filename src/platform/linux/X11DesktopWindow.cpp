#include "platform/linux/X11DesktopWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace platform {

namespace {

// Another program's windows may go away between listing and asking about them, and Xlib's
// default answer to the error that follows is to end this program: while the finder runs,
// errors only make the request in question fail. UI thread only, like every Xlib use here.
class IgnoreXErrors {
public:
    explicit IgnoreXErrors(Display* display)
        : display_(display)
        , previous_(XSetErrorHandler(&Ignore))
    {
    }
    ~IgnoreXErrors()
    {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    IgnoreXErrors(const IgnoreXErrors&) = delete;
    IgnoreXErrors& operator=(const IgnoreXErrors&) = delete;

private:
    static int Ignore(Display*, XErrorEvent*) { return 0; }
    Display* display_;
    XErrorHandler previous_;
};

// The 32-bit items of a window's property of the given type; empty when it has none.
std::vector<unsigned long> ListProperty(Display* display, Window window, Atom property, Atom type)
{
    std::vector<unsigned long> items;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Up to 64 Ki items: far more windows or window types than any session has.
    if (XGetWindowProperty(display, window, property, 0, 65536, False, type, &actualType, &format,
            &count, &after, &data)
            == Success
        && data != nullptr) {
        if (actualType == type && format == 32) {
            // Xlib hands 32-bit items over as longs.
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            items.assign(values, values + count);
        }
        XFree(data);
    }
    return items;
}

bool IsShownDesktopWindow(Display* display, Window window, Atom windowType, Atom desktopType)
{
    bool isDesktop = false;
    for (const unsigned long type : ListProperty(display, window, windowType, XA_ATOM)) {
        isDesktop = isDesktop || type == desktopType;
    }
    if (!isDesktop) {
        return false;
    }
    XWindowAttributes attributes {};
    return XGetWindowAttributes(display, window, &attributes) != 0
        && attributes.map_state == IsViewable;
}

std::vector<Window> Children(Display* display, Window window)
{
    std::vector<Window> children;
    Window root = None;
    Window parent = None;
    Window* list = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &list, &count) != 0 && list != nullptr) {
        children.assign(list, list + count);
        XFree(list);
    }
    return children;
}

} // namespace

unsigned long FindDesktopWindow(Display* display)
{
    if (display == nullptr) {
        return 0;
    }
    const IgnoreXErrors ignore(display);
    const Window root = DefaultRootWindow(display);
    const Atom windowType = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom desktopType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);

    for (const unsigned long client : ListProperty(display, root, clientList, XA_WINDOW)) {
        if (IsShownDesktopWindow(display, client, windowType, desktopType)) {
            return client;
        }
    }
    for (const Window child : Children(display, root)) {
        if (IsShownDesktopWindow(display, child, windowType, desktopType)) {
            return child;
        }
        for (const Window grandchild : Children(display, child)) {
            if (IsShownDesktopWindow(display, grandchild, windowType, desktopType)) {
                return grandchild;
            }
        }
    }
    return 0;
}

} // namespace platform
