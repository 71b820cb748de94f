#include "platform/linux/X11DesktopWindow.h"

#include "platform/linux/X11ErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// The 32-bit items (atoms, windows) of a window's property of the given type; none when it is
// missing, of another type or the window is gone.
std::vector<unsigned long> PropertyItems(Display* display, Window window, Atom property, Atom type)
{
    std::vector<unsigned long> items;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // A client list of a few thousand windows is more than any desktop has.
    constexpr long kMaxItems = 4096;
    if (XGetWindowProperty(display, window, property, 0, kMaxItems, False, type, &actualType,
            &actualFormat, &count, &after, &data)
            == Success
        && data != nullptr) {
        if (actualType == type && actualFormat == 32) {
            // Xlib hands 32-bit items back as longs.
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            items.assign(values, values + count);
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return items;
}

bool IsViewableDesktop(Display* display, Window window, Atom windowType, Atom desktopType)
{
    bool typed = false;
    for (const unsigned long atom : PropertyItems(display, window, windowType, XA_ATOM)) {
        typed = typed || atom == desktopType;
    }
    if (!typed) {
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
        // Topmost last in X's order: look at the topmost first.
        children.assign(list, list + count);
        children = std::vector<Window>(children.rbegin(), children.rend());
    }
    if (list != nullptr) {
        XFree(list);
    }
    return children;
}

} // namespace

std::vector<unsigned long> FindDesktopWindows(Display* display)
{
    std::vector<unsigned long> found;
    if (display == nullptr) {
        return found;
    }
    // Windows may vanish while they are looked at; such an error only means "not this one".
    X11ErrorTrap trap(display);
    const Window root = DefaultRootWindow(display);
    const Atom windowType = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom desktopType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    const auto consider = [&](Window window) {
        if (std::find(found.begin(), found.end(), window) == found.end()
            && IsViewableDesktop(display, window, windowType, desktopType)) {
            found.push_back(window);
        }
    };

    for (const unsigned long window : PropertyItems(display, root, clientList, XA_WINDOW)) {
        consider(window);
    }
    const std::vector<Window> topLevel = Children(display, root);
    for (const Window window : topLevel) {
        consider(window);
    }
    for (const Window frame : topLevel) {
        for (const Window window : Children(display, frame)) {
            consider(window);
        }
    }
    return found;
}

unsigned long FindDesktopWindow(Display* display)
{
    const std::vector<unsigned long> found = FindDesktopWindows(display);
    return found.empty() ? None : found.front();
}

} // namespace platform
