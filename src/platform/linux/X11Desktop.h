#pragma once

#include "platform/Desktop.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

// The background of a plain X root window (no desktop program holds it). X cannot read a
// root's background back (a colour set with xsetroot is not stored anywhere readable), so the
// root's background attribute is never changed: the black is drawn over the root, and putting
// back is clearing the root, which repaints the user's own background exactly. What the mode
// saves is the root pixmap convention's two properties, written back as they were; their
// pixmaps are left alone (their owners are never killed). Each call opens its own connection.
class X11RootSettings : public DesktopSettings {
public:
    std::string Unavailable() override { return ""; }
    std::optional<SavedDesktop> Read() override;
    // The picture is the mode's black one: the root is painted black outside every window.
    Result ShowPicture(const std::string& picturePath) override;
    Result Restore(const SavedDesktop& saved) override;
};

// Paints onto the desktop program's icon view (the window of type desktop) or, when there is
// none, onto the root window, on the primary monitor only, and never over other windows. The
// icons are the icon view's own pixels, copied only from a state this view did not draw: once
// at Attach, then wherever the window reports damage that our own painting did not cause.
// Keeps its own connection while attached. UI thread.
class X11DesktopView : public DesktopView {
public:
    X11DesktopView();
    ~X11DesktopView() override;
    X11DesktopView(const X11DesktopView&) = delete;
    X11DesktopView& operator=(const X11DesktopView&) = delete;

    bool Attach() override;
    void Paint(const Picture24& frame) override;
    void Detach() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
