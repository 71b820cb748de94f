#pragma once

#include "ui/Controls.h"

#include <functional>

namespace platform {
class Browser;
}

namespace catalogue {

// The external player window: a sizeable tool window, kept on top, whose whole client area is
// a browser. While it is shown the stream plays there. Made hidden at start; closing hides it.
class TForm2 : public ui::Form {
public:
    TForm2(ui::TextMetrics& metrics, platform::Browser& browser);
    ~TForm2() override;
    TForm2(const TForm2&) = delete;
    TForm2& operator=(const TForm2&) = delete;

    ui::BrowserHost ExternalStream { this, "ExternalStream", 0, 0, 185, 129 };

    // Moves playback back to the main window; set by the program object.
    std::function<void()> OnPlaybackReturns;

    void FormResize() override;
    // The window's close box: the player stops here and goes on in the main window.
    void FormClose();
    // Every loaded document: no scroll bars, no border.
    void ExternalStreamDocumentComplete();

    platform::Browser& Player() { return browser_; }

private:
    platform::Browser& browser_;
};

} // namespace catalogue
