#pragma once

#include <vector>

// Kept free of Xlib's header, whose macros (None, Bool, Status) clash with Qt's names.
typedef struct _XDisplay Display;

namespace platform {

// The desktop program's icon view: the viewable window whose _NET_WM_WINDOW_TYPE holds
// _NET_WM_WINDOW_TYPE_DESKTOP, looked for in the window manager's client list, then among the
// root's children and their children (a reparenting window manager's frames). An X Window id;
// 0 (None) when the desktop has none.
unsigned long FindDesktopWindow(Display* display);

// Every such window, in the same order: some desktop programs keep one for each monitor.
std::vector<unsigned long> FindDesktopWindows(Display* display);

} // namespace platform
