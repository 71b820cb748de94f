#pragma once

#include <string>

namespace platform {

// Starting the program together with the user's desktop session.
class Autostart {
public:
    virtual ~Autostart() = default;
    // From the next session on, the desktop starts the program at programPath. Returns the
    // system's text on failure, else "".
    virtual std::string Enable(const std::string& programPath) = 0;
    // The desktop no longer starts the program; nothing to undo is no error.
    virtual void Disable() = 0;
};

} // namespace platform
