#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <string>

namespace platform {

// What the session's environment says about the desktop, taken once so that the choice of
// background settings and the check for a visible desktop can be tried with any values.
struct DesktopSession {
    std::string currentDesktop; // $XDG_CURRENT_DESKTOP: names separated by ':'
    std::string sessionType; // $XDG_SESSION_TYPE: "x11", "wayland", ...
    std::string display; // $DISPLAY; empty when unset
    std::string waylandDisplay {}; // $WAYLAND_DISPLAY; empty when unset

    static DesktopSession FromEnvironment()
    {
        const auto get = [](const char* name) {
            const char* value = std::getenv(name);
            return std::string(value != nullptr ? value : "");
        };
        return { get("XDG_CURRENT_DESKTOP"), get("XDG_SESSION_TYPE"), get("DISPLAY"),
            get("WAYLAND_DISPLAY") };
    }

    // A Wayland session, also one that does not say so in its type (started by hand, or from
    // a terminal that kept only WAYLAND_DISPLAY): its compositor shows nothing drawn under X.
    bool IsWayland() const { return sessionType == "wayland" || !waylandDisplay.empty(); }

    // True when one of the names in currentDesktop is `name`, ignoring case.
    bool IsDesktop(const std::string& name) const
    {
        const auto lower = [](std::string text) {
            for (char& c : text) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            return text;
        };
        const std::string wanted = lower(name);
        const std::string names = lower(currentDesktop);
        std::size_t start = 0;
        while (start <= names.size()) {
            const std::size_t end = std::min(names.find(':', start), names.size());
            if (names.compare(start, end - start, wanted) == 0) {
                return true;
            }
            start = end + 1;
        }
        return false;
    }
};

} // namespace platform
