#pragma once

#include "platform/Desktop.h"
#include "platform/linux/DesktopSession.h"

#include <optional>
#include <string>

namespace platform {

// XFCE's background settings: in the xfconf channel xfce4-desktop, one last-image and one
// image-style under /backdrop/ for each screen, monitor and workspace that xfdesktop keeps.
// Through libxfconf, which asks the session's xfconf daemon.
//
// A value is kept as GVariant text with its type; a property that did not exist is kept as ""
// and removed again on restore.
class XfceDesktopSettings : public DesktopSettings {
public:
    static constexpr const char* kKind = "xfce";

    explicit XfceDesktopSettings(DesktopSession session);

    // The session is XFCE and its xfconf daemon answers.
    bool Present() const;

    std::string Unavailable() override;
    std::optional<SavedDesktop> Read() override;
    Result ShowPicture(const std::string& picturePath) override;
    Result Restore(const SavedDesktop& saved) override;

private:
    DesktopSession session_;
};

} // namespace platform
