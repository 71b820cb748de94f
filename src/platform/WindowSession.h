#pragma once

namespace platform {

// The window system the program's windows live in. A native Wayland session gives a program
// no say over its windows' stacking and no desktop to draw on.
enum class WindowSession { X11, Wayland };

} // namespace platform
