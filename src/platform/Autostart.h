#pragma once

#include "platform/Result.h"

#include <string>

namespace platform {

// Starting the program together with the user's desktop session.
class Autostart {
public:
    virtual ~Autostart() = default;
    // From the next session on, the desktop starts the program at programPath; a failure
    // carries the system's text.
    virtual Result Enable(const std::string& programPath) = 0;
    // The desktop no longer starts the program; nothing to undo is no error.
    virtual void Disable() = 0;
};

} // namespace platform
