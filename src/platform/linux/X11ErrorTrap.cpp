#include "platform/linux/X11ErrorTrap.h"

namespace platform {

namespace {
X11ErrorTrap* activeTrap = nullptr;
} // namespace

X11ErrorTrap::X11ErrorTrap(Display* display)
    : display_(display)
    , previousHandler_(XSetErrorHandler(&X11ErrorTrap::Handle))
    , previousTrap_(activeTrap)
{
    activeTrap = this;
}

X11ErrorTrap::~X11ErrorTrap()
{
    // Errors of requests still on their way must arrive while this trap is set.
    XSync(display_, False);
    activeTrap = previousTrap_;
    XSetErrorHandler(previousHandler_);
}

bool X11ErrorTrap::Clean()
{
    XSync(display_, False);
    const bool clean = !failed_;
    failed_ = false;
    return clean;
}

int X11ErrorTrap::Handle(Display* display, XErrorEvent* error)
{
    for (X11ErrorTrap* trap = activeTrap; trap != nullptr; trap = trap->previousTrap_) {
        if (trap->display_ == display) {
            trap->failed_ = true;
            return 0;
        }
    }
    // Not ours: whoever handled errors before the outermost trap.
    X11ErrorTrap* outermost = activeTrap;
    while (outermost != nullptr && outermost->previousTrap_ != nullptr) {
        outermost = outermost->previousTrap_;
    }
    if (outermost != nullptr && outermost->previousHandler_ != nullptr) {
        return outermost->previousHandler_(display, error);
    }
    return 0;
}

} // namespace platform
