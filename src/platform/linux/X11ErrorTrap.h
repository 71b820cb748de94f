#pragma once

#include <X11/Xlib.h>

namespace platform {

// Keeps X protocol errors on one connection from reaching Xlib's default handler, which ends
// the process: other programs' windows may vanish or change at any moment. The handler is
// process-wide, so errors on any other connection still go to the handler there was before.
// One thread at a time (the UI thread); traps may nest.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits for the server to answer every request sent so far; true when none failed since
    // the trap was set (or since the last call).
    bool Clean();

private:
    static int Handle(Display* display, XErrorEvent* error);

    Display* display_;
    XErrorHandler previousHandler_;
    X11ErrorTrap* previousTrap_;
    bool failed_ = false;
};

} // namespace platform
