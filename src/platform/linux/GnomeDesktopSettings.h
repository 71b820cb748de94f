#pragma once

#include "platform/Desktop.h"
#include "platform/linux/DesktopSession.h"

#include <optional>
#include <string>

namespace platform {

// The background settings of GNOME and of the desktops that draw their background from the same
// schema (org.gnome.desktop.background): picture-uri, picture-uri-dark where the schema has it,
// and picture-options. Through GSettings, so the session's own backend (dconf, or a keyfile)
// takes the values and the desktop applies them as soon as they change.
//
// A value is kept as GVariant text with its type; a key left at its default is kept as "" and
// reset again on restore, so the user's settings end exactly as they were.
class GnomeDesktopSettings : public DesktopSettings {
public:
    static constexpr const char* kKind = "gnome";

    explicit GnomeDesktopSettings(DesktopSession session);

    // The schema is installed and the session is one whose background it draws.
    bool Present() const;

    std::string Unavailable() override;
    std::optional<SavedDesktop> Read() override;
    Result ShowPicture(const std::string& picturePath) override;
    Result Restore(const SavedDesktop& saved) override;

private:
    DesktopSession session_;
};

} // namespace platform
