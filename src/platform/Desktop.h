#pragma once

#include "platform/Browser.h"
#include "platform/Result.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// The desktop background as it was before the video desktop changed it: the raw value of every
// setting the mode writes, by the kind of desktop that holds them ("gnome", "xfce", "x11"). An
// empty value stands for a setting that was not set, and is removed or reset again on restore.
struct SavedDesktop {
    std::string kind;
    std::vector<std::pair<std::string, std::string>> values;
    bool operator==(const SavedDesktop&) const = default;
};

// The desktop's background settings: read, replace with a picture, and put back.
class DesktopSettings {
public:
    virtual ~DesktopSettings() = default;
    // Why nothing drawn onto the desktop could show in this session (Wayland, a compositor
    // without a desktop window), or "" when it can.
    virtual std::string Unavailable() = 0;
    // Nothing when the settings cannot be read; the mode then changes nothing.
    virtual std::optional<SavedDesktop> Read() = 0;
    // Shows the picture as the background; a failure carries the system's text.
    virtual Result ShowPicture(const std::string& picturePath) = 0;
    // Writes back exactly what Read gave, empty values included; a failure carries the
    // system's text.
    virtual Result Restore(const SavedDesktop& saved) = 0;
};

// The desktop's icon view, which the video is painted onto with the icons kept on top.
class DesktopView {
public:
    virtual ~DesktopView() = default;
    // Finds the icon view on the primary monitor; false when there is none, and then nothing is
    // painted (never over other windows or the whole screen).
    virtual bool Attach() = 0;
    // Paints a frame scaled to the screen, the icons drawn back on top.
    virtual void Paint(const Picture24& frame) = 0;
    virtual void Detach() = 0;
};

} // namespace platform
