#pragma once

#include "platform/Desktop.h"
#include "platform/linux/DesktopSession.h"
#include "platform/linux/GnomeDesktopSettings.h"
#include "platform/linux/XfceDesktopSettings.h"

#include <optional>
#include <string>

namespace platform {

// Whose settings would hold the mode's black background.
enum class BackgroundOwner {
    DesktopSettings, // GNOME's or XFCE's, which their desktop window draws
    XRoot, // the X root window's: only seen where no desktop window covers the root
};

// Why nothing drawn onto the desktop could show in the session: a Wayland session (also for a
// program under XWayland), no X display, a compositor that draws the screen itself while no
// window of type desktop is there to draw on, or a desktop window (Plasma, MATE, Cinnamon,
// LXQt) whose background settings the program does not know, which would cover the black root.
// "" when drawing can show.
std::string DesktopDrawingUnavailable(const DesktopSession& session, BackgroundOwner owner);

// The background settings the program uses: GNOME's where the session draws them, else XFCE's,
// else the X root window's (`x11Root`). A saved background goes back through the settings of
// the kind it was read from, whatever the session chooses now (a file left by a crash).
class LinuxDesktopSettings : public DesktopSettings {
public:
    LinuxDesktopSettings(DesktopSession session, DesktopSettings& x11Root);

    std::string Unavailable() override;
    std::optional<SavedDesktop> Read() override;
    Result ShowPicture(const std::string& picturePath) override;
    Result Restore(const SavedDesktop& saved) override;

private:
    DesktopSettings& Choose();
    DesktopSettings* ByKind(const std::string& kind);

    DesktopSession session_;
    GnomeDesktopSettings gnome_;
    XfceDesktopSettings xfce_;
    DesktopSettings& x11Root_;
    DesktopSettings* chosen_ = nullptr; // the settings of the last Read
};

} // namespace platform
