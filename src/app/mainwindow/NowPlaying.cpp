// What the stream says it plays (the window's title and tool tip show it), and the songs the
// relay keeps while "Save songs" is on.
#include "app/mainwindow/Hauptform.h"

#include "catalogue/StationRelay.h"
#include "platform/Browser.h"
#include "platform/Dialogs.h"

namespace app {

std::string TForm1::StreamTitle()
{
    return (ExternalPlayerVisible() ? seams_.externalBrowser : seams_.mainBrowser).StreamTitle();
}

void TForm1::StreamTitleChanged()
{
    const std::string title = StreamTitle();
    SetHint(title);
    // The taskbar names the song; the caption above the player keeps the station's name,
    // which recordings are named after.
    SetCaption(title.empty() ? "Zintaro" : title + " \u2014 Zintaro");
}

// The entry's colour is the mode, as with the high-quality mode: red while on. The relay
// begins with the next song; the one playing now is not whole any more.
void TForm1::SongslabelClick()
{
    const bool on = !SavingSongs();
    SetSavingSongs(on);
    if (const std::string error
        = Settings.SetLine(SettingsLines::kSaveSongs, on ? "SAVESONGS=1" : "SAVESONGS=0");
        !error.empty()) {
        seams_.dialogs.ShowMessage(error);
    }
    Mediapanelback.SetVisible(false);
    Mediapanel.SetVisible(false);
}

void TForm1::SetSavingSongs(bool on)
{
    Songslabel.SetFontColor(on ? ui::kRed : ui::kWhite);
    if (stations_ != nullptr) {
        stations_->SetSaving(on);
    }
}

// A full disk: saving ends (the songs kept so far stay), and the user hears why.
void TForm1::SavingSongsFailed(const std::string& error)
{
    SetSavingSongs(false);
    static_cast<void>(Settings.SetLine(SettingsLines::kSaveSongs, "SAVESONGS=0"));
    seams_.dialogs.ShowMessage(Language.Text(241) + error);
}

} // namespace app
