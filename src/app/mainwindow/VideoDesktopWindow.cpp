// The main window's side of the video desktop: the extras entry, the frame timer and the end
// of the mode with the window.
#include "app/mainwindow/Hauptform.h"
#include "desktop/VideoDesktop.h"
#include "platform/Dialogs.h"

#include <string>

namespace app {

namespace {

constexpr int kNotAVideoLine = 10;
constexpr int kCannotRunLine = 212;
constexpr int kNotRestoredLine = 223;
constexpr int kNoSettingsLine = 221;
constexpr int kNeedsX11Line = 250;

// A line that leads into a reason, for a failure that has none to give.
std::string WithoutLeadIn(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == ':')) {
        text.pop_back();
    }
    return text;
}

} // namespace

void TForm1::VDLabelClick()
{
    if (VideoDesktopTimer.Enabled()) {
        EndVideoDesktop();
        return;
    }
    if (seams_.session != platform::WindowSession::X11) {
        // The compositor draws the desktop: there is no desktop window to draw on.
        Extrapanelback.SetVisible(false);
        Extrapanel.SetVisible(false);
        seams_.dialogs.ShowMessage(Language.Text(kNeedsX11Line));
        return;
    }
    const desktop::VideoDesktop::Start start = videoDesktop_ != nullptr
        ? videoDesktop_->SwitchOn(CurrentType)
        : desktop::VideoDesktop::Start::Unavailable;
    Extrapanelback.SetVisible(false);
    Extrapanel.SetVisible(false);
    switch (start) {
    case desktop::VideoDesktop::Start::Started:
        VideoDesktopTimer.SetEnabled(true);
        VDLabel.SetFontColor(ui::kRed);
        return;
    case desktop::VideoDesktop::Start::NotAVideo:
        seams_.dialogs.ShowMessage(Language.Text(kNotAVideoLine));
        return;
    case desktop::VideoDesktop::Start::Unavailable:
        seams_.dialogs.ShowMessage(Language.Text(kCannotRunLine));
        return;
    case desktop::VideoDesktop::Start::NoSettings:
        // The mode stays off and nothing was changed.
        if (const std::string& error = videoDesktop_->SettingsError(); !error.empty()) {
            seams_.dialogs.ShowMessage(Language.Text(kNoSettingsLine) + error);
        } else {
            seams_.dialogs.ShowMessage(WithoutLeadIn(Language.Text(kNoSettingsLine)));
        }
        return;
    }
}

void TForm1::VideoDesktopTimerTimer()
{
    // The tick ends the mode itself once another kind of stream plays; a failed end is said
    // once, and the entry stays red for a try by hand.
    const std::string endError = videoDesktop_->Tick(CurrentType);
    if (!endError.empty()) {
        TellWallpaperNotRestored(endError);
    }
    if (!videoDesktop_->On()) {
        EndVideoDesktop();
    }
}

void TForm1::EndVideoDesktop()
{
    Extrapanelback.SetVisible(false);
    Extrapanel.SetVisible(false);
    if (videoDesktop_ != nullptr) {
        const std::string error = videoDesktop_->SwitchOff();
        if (!error.empty()) {
            // The mode stays on with the user's background kept, so a click can try again.
            TellWallpaperNotRestored(error);
            return;
        }
    }
    VideoDesktopTimer.SetEnabled(false);
    VDLabel.SetFontColor(ui::kWhite);
}

void TForm1::TellWallpaperNotRestored(const std::string& reason)
{
    seams_.dialogs.ShowMessage(
        Language.Text(kNotRestoredLine, "The wallpaper could not be restored: ") + reason);
}

void TForm1::FormClose()
{
    if (VideoDesktopTimer.Enabled()) {
        EndVideoDesktop();
    }
}

} // namespace app
