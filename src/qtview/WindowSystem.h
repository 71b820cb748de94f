#pragma once

#include "platform/WindowSession.h"

namespace qtview {

// Before the application object: in a Wayland session with Xwayland beside it (both
// WAYLAND_DISPLAY and DISPLAY set) the program runs on X, unless the user chose a platform
// (QT_QPA_PLATFORM). X lets it keep the external player on top, place its windows and find
// a desktop window; native Wayland allows none of that. Without Xwayland it runs natively.
void PreferXwayland();

// The window system the application object runs on: X in a Wayland session is Xwayland.
platform::WindowSession CurrentWindowSession();

} // namespace qtview
