// The main window's side of the updater: the daily check, the check from the menu, and the
// update screen shown while a check runs.
#include "app/mainwindow/Hauptform.h"

#include "platform/Clock.h"

namespace app {

void TForm1::UpdateTimerTimer()
{
    if (autoUpdate_ != nullptr
        && Settings.Line(SettingsLines::kUpdateSearch)
            != "UPDATESEARCH=" + seams_.clock.DateText()) {
        autoUpdate_->CheckForUpdate(update::CheckKind::Automatic);
    }
    UpdateTimer.SetEnabled(false);
    AfterUpdateCheck();
}

void TForm1::AutoUpdatelabelClick()
{
    Onlinepanel.SetVisible(false);
    Labelback.SetVisible(false);
    if (autoUpdate_ != nullptr) {
        autoUpdate_->CheckForUpdate(update::CheckKind::Manual);
    }
    AfterUpdateCheck();
}

void TForm1::OpenHandedOverFile(const std::string& path)
{
    // Not under the update screen: the file opens once the check is over.
    if (autoUpdate_ != nullptr && autoUpdate_->Checking()) {
        handedOverDuringCheck_.push_back(path);
        return;
    }
    OpenFile(path);
    ShowNormal();
}

void TForm1::AfterUpdateCheck()
{
    // A call from inside a running check (a nested menu click) leaves it all to that check.
    if (autoUpdate_ != nullptr && autoUpdate_->Checking()) {
        return;
    }
    std::vector<std::string> handedOver;
    handedOver.swap(handedOverDuringCheck_);
    // The program closed, for the swap or by a close asked meanwhile: nothing opens any more.
    if (!Visible()) {
        return;
    }
    for (const std::string& path : handedOver) {
        OpenHandedOverFile(path);
    }
}

void TForm1::ShowUpdateScreen(const std::string& status)
{
    SetEnabled(false);
    Streampanel.SetVisible(false);
    Streamlist.SetVisible(false);
    Leftbar.SetVisible(false);
    Rightbar.SetVisible(false);
    const int width = 490;
    const int height = 430;
    const int centredTop = (Height() - height) / 2;
    UpdateImage.SetBounds(
        (Width() - width) / 2, centredTop >= 30 ? centredTop : Title.Height(), width, height);
    UpdateImage.SetVisible(true);
    UpdateStatusLabel.SetCaption(status);
    PlaceUpdateStatus();
    UpdateStatusLabel.SetVisible(true);
    RepaintNow();
}

void TForm1::ShowUpdateStatus(const std::string& status)
{
    UpdateStatusLabel.SetCaption(status);
    PlaceUpdateStatus();
    RepaintNow();
}

void TForm1::PlaceUpdateStatus()
{
    UpdateStatusLabel.SetLeft((Width() - UpdateStatusLabel.Width()) / 2);
    UpdateStatusLabel.SetTop(((Height() - UpdateStatusLabel.Height()) / 4) * 3);
}

void TForm1::RestoreFromUpdate()
{
    SetEnabled(true);
    Streampanel.SetVisible(true);
    Streamlist.SetVisible(true);
    UpdateImage.SetVisible(false);
    UpdateStatusLabel.SetVisible(false);
    Leftbar.SetVisible(true);
    Rightbar.SetVisible(true);
}

void TForm1::CloseForSwap()
{
    RequestClose(CloseBy::UpdateSwap);
}

} // namespace app
