#pragma once

namespace platform {

// The window system the program's windows live in. In a Wayland session the compositor draws
// the desktop, so no program draws on it, X clients through Xwayland included; natively a
// program has no say over its windows' stacking either.
enum class WindowSession { X11, Xwayland, Wayland };

} // namespace platform
