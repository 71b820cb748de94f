#pragma once

// Xlib's connection type, declared as Xlib does, so that users need not see Xlib's macros.
typedef struct _XDisplay Display; // NOLINT(modernize-use-using)

namespace platform {

// The window of type desktop (_NET_WM_WINDOW_TYPE_DESKTOP) that is shown on the screen: the
// icon view of desktop programs such as xfdesktop, pcmanfm or nautilus. Looked for among the
// window manager's clients (_NET_CLIENT_LIST), then among the root's children and their children
// (a window manager that keeps no list, a frame around the window). 0 when there is none.
unsigned long FindDesktopWindow(Display* display);

} // namespace platform
