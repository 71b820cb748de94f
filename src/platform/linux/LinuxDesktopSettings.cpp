/*
 * Tells whether anything drawn on the desktop could show, and passes the reading, setting and
 * restoring of the background on to one of three settings objects. Read picks the object and
 * remembers it in chosen_, so that a later ShowPicture goes to the same one even if the session
 * would choose differently by then. Restore takes no notice of that memory and goes by the kind
 * stored in the saved data.
 */
#include "platform/linux/LinuxDesktopSettings.h"

#include "platform/linux/X11DesktopWindow.h"

#include <X11/Xlib.h>

#include <memory>
#include <utility>

namespace platform {

namespace {

constexpr const char* kX11Kind = "x11";

struct DisplayClose {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

} // namespace

std::string DesktopDrawingUnavailable(const DesktopSession& session, BackgroundOwner owner)
{
    if (session.IsWayland()) {
        return "The session is a Wayland session";
    }
    if (session.display.empty()) {
        return "There is no X display";
    }
    // Opened for this check alone; the unique_ptr closes it on each return below.
    const std::unique_ptr<Display, DisplayClose> display(XOpenDisplay(session.display.c_str()));
    if (!display) {
        return "The X display " + session.display + " cannot be opened";
    }
    // A compositor owns this selection for its screen; then only what lies in a window shows.
    const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display.get()));
    // The name carries the screen number: _NET_WM_CM_S0 for screen 0.
    const Atom atom = XInternAtom(display.get(), selection.c_str(), False);
    const bool desktopWindow = FindDesktopWindow(display.get()) != 0;
    if (XGetSelectionOwner(display.get(), atom) != None && !desktopWindow) {
        return "A compositor draws the screen and there is no desktop window";
    }
    if (owner == BackgroundOwner::XRoot && desktopWindow) {
        return "The desktop's own window covers the screen, and its background settings are "
               "neither GNOME's nor XFCE's";
    }
    return {};
}

// gnome_ and xfce_ are built from session_, since the parameter has been moved from by then. This
// needs session_ to stay declared before them. x11Root is kept by reference and must outlive this
// object.
LinuxDesktopSettings::LinuxDesktopSettings(DesktopSession session, DesktopSettings& x11Root)
    : session_(std::move(session))
    , gnome_(session_)
    , xfce_(session_)
    , x11Root_(x11Root)
{
}

std::string LinuxDesktopSettings::Unavailable()
{
    return DesktopDrawingUnavailable(session_,
        &Choose() == &x11Root_ ? BackgroundOwner::XRoot : BackgroundOwner::DesktopSettings);
}

DesktopSettings& LinuxDesktopSettings::Choose()
{
    if (gnome_.Present()) {
        return gnome_;
    }
    if (xfce_.Present()) {
        return xfce_;
    }
    return x11Root_;
}

DesktopSettings* LinuxDesktopSettings::ByKind(const std::string& kind)
{
    if (kind == GnomeDesktopSettings::kKind) {
        return &gnome_;
    }
    if (kind == XfceDesktopSettings::kKind) {
        return &xfce_;
    }
    if (kind == kX11Kind) {
        return &x11Root_;
    }
    return nullptr;
}

std::optional<SavedDesktop> LinuxDesktopSettings::Read()
{
    DesktopSettings& chosen = Choose();
    std::optional<SavedDesktop> saved = chosen.Read();
    // A failed read leaves chosen_ as the last successful one set it.
    if (!saved) {
        return std::nullopt;
    }
    // The kind is what ByKind looks up in Restore, so the two must know the same names.
    saved->kind = &chosen == &gnome_ ? GnomeDesktopSettings::kKind
        : &chosen == &xfce_          ? XfceDesktopSettings::kKind
                                     : kX11Kind;
    chosen_ = &chosen;
    return saved;
}

Result LinuxDesktopSettings::ShowPicture(const std::string& picturePath)
{
    // Without an earlier successful Read, the session decides now.
    DesktopSettings& settings = chosen_ != nullptr ? *chosen_ : Choose();
    return settings.ShowPicture(picturePath);
}

Result LinuxDesktopSettings::Restore(const SavedDesktop& saved)
{
    DesktopSettings* settings = ByKind(saved.kind);
    if (settings == nullptr) {
        return Result::Failure("Unknown kind of background settings: " + saved.kind);
    }
    return settings->Restore(saved);
}

} // namespace platform
