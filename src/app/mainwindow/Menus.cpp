// The top menu: four labels with a highlight that follows the mouse, three drop-down panels
// whose rows highlight under the mouse, and what each entry opens or switches.
#include "app/mainwindow/Hauptform.h"

#include "base/WebServices.h"
#include "catalogue/PlaybackPage.h"
#include "catalogue/mStream.h"
#include "downloads/Process.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"

#include <optional>
#include <string>

namespace app {

// Routes mouse moves and clicks of the top labels, the panel rows and the surfaces around them to
// the methods below. Each handler captures this, which holds because the controls are members of
// the same form and do not outlive it.
void TForm1::ConnectMenus()
{
    OnMouseMove = [this] { FormMouseMove(); };
    Title.OnMouseMove = [this] { TitleMouseMove(); };
    Header.OnMouseMove = [this] { HeaderMouseMove(); };
    Streamlist.OnMouseMove = [this] { StreamlistMouseMove(); };
    Onlinelabel.OnMouseMove = [this] { OnlinelabelMouseMove(); };
    Medialabel.OnMouseMove = [this] { MedialabelMouseMove(); };
    Optionlabel.OnMouseMove = [this] { OptionlabelMouseMove(); };
    Extralabel.OnMouseMove = [this] { ExtralabelMouseMove(); };
    Onlinelabel.OnClick = [this] { OnlinelabelClick(); };
    Medialabel.OnClick = [this] { MedialabelClick(); };
    Optionlabel.OnClick = [this] { OptionlabelClick(); };
    Extralabel.OnClick = [this] { ExtralabelClick(); };
    // Three labels get a panel. Optionlabel gets none, because its click opens a window instead.
    Onlinelabel.SetDropDown(&Onlinepanel);
    Medialabel.SetDropDown(&Mediapanel);
    Extralabel.SetDropDown(&Extrapanel);

    Zintaronetlabel.OnMouseMove = [this] { ZintaronetlabelMouseMove(); };
    Communitylabel.OnMouseMove = [this] { CommunitylabelMouseMove(); };
    AutoUpdatelabel.OnMouseMove = [this] { AutoUpdatelabelMouseMove(); };
    Findstationslabel.OnMouseMove = [this] { FindstationslabelMouseMove(); };
    Packagelabel.OnMouseMove = [this] { PackagelabelMouseMove(); };
    Downloadlabel.OnMouseMove = [this] { DownloadlabelMouseMove(); };
    Recordlabel.OnMouseMove = [this] { RecordlabelMouseMove(); };
    Songslabel.OnMouseMove = [this] { SongslabelMouseMove(); };
    VDLabel.OnMouseMove = [this] { VDLabelMouseMove(); };
    HQLabel.OnMouseMove = [this] { HQLabelMouseMove(); };
    Zintaronetlabel.OnClick = [this] { ZintaronetlabelClick(); };
    Communitylabel.OnClick = [this] { CommunitylabelClick(); };
    AutoUpdatelabel.OnClick = [this] { AutoUpdatelabelClick(); };
    Findstationslabel.OnClick = [this] { FindstationslabelClick(); };
    Packagelabel.OnClick = [this] { PackagelabelClick(); };
    Downloadlabel.OnClick = [this] { DownloadlabelClick(); };
    Recordlabel.OnClick = [this] { RecordlabelClick(); };
    Songslabel.OnClick = [this] { SongslabelClick(); };
    VDLabel.OnClick = [this] { VDLabelClick(); };
    HQLabel.OnClick = [this] { HQLabelClick(); };
}

// The four top labels share one strip, so showing it at one label takes it away from the previous
// one. It starts 2 pixels left of the label and ends 1 pixel past its right edge: a label at 170
// with width 70 gives a strip from 168 to 241. Taking the width from the label keeps this right
// for translated and cut captions.
void TForm1::ShowHighlight(const ui::Label& label)
{
    Labelback.SetLeft(label.Left() - 2);
    Labelback.SetWidth(label.Width() + 3);
    Labelback.SetVisible(true);
}

void TForm1::OnlinelabelMouseMove()
{
    ShowHighlight(Onlinelabel);
}

void TForm1::MedialabelMouseMove()
{
    ShowHighlight(Medialabel);
}

void TForm1::OptionlabelMouseMove()
{
    ShowHighlight(Optionlabel);
}

void TForm1::ExtralabelMouseMove()
{
    ShowHighlight(Extralabel);
}

// Moving onto the bare form, the title or the header takes the strip away; an open panel stays
// open.
void TForm1::FormMouseMove()
{
    Labelback.SetVisible(false);
}

void TForm1::TitleMouseMove()
{
    Labelback.SetVisible(false);
}

void TForm1::HeaderMouseMove()
{
    Labelback.SetVisible(false);
}

// Only the online panel reaches over towards the list; the others stay open.
void TForm1::StreamlistMouseMove()
{
    Onlinepanel.SetVisible(false);
}

// The other two panels close first, so no two menus are open at once. The label's own panel
// toggles, so a second click closes it.
void TForm1::OnlinelabelClick()
{
    Mediapanel.SetVisible(false);
    Extrapanel.SetVisible(false);
    // The panel's place is worked out at each click from where the label stands now: Onlinelabel
    // at 170 puts it at 168.
    Onlinepanel.SetLeft(Onlinelabel.Left() - 2);
    Onlinepanel.SetVisible(!Onlinepanel.Visible());
    // Without this the panel would open again with the row last pointed at still marked; the next
    // mouse move over a row shows the highlight again.
    Onlinepanelback.SetVisible(false);
}

void TForm1::MedialabelClick()
{
    Onlinepanel.SetVisible(false);
    Extrapanel.SetVisible(false);
    // This label's left depends on the caption width of the label before it, so a fixed position
    // would drift away from it in another language.
    Mediapanel.SetLeft(Medialabel.Left() - 2);
    Mediapanel.SetVisible(!Mediapanel.Visible());
    Mediapanelback.SetVisible(false);
}

void TForm1::ExtralabelClick()
{
    Mediapanel.SetVisible(false);
    Onlinepanel.SetVisible(false);
    Extrapanel.SetLeft(Extralabel.Left() - 2);
    Extrapanel.SetVisible(!Extrapanel.Visible());
    Extrapanelback.SetVisible(false);
}

// There is no panel to toggle here, so all three close, and they do so even when there is no
// options window to show.
void TForm1::OptionlabelClick()
{
    Onlinepanel.SetVisible(false);
    Mediapanel.SetVisible(false);
    Extrapanel.SetVisible(false);
    if (options_ != nullptr) {
        options_->ShowNormal();
    }
}

// The panel's highlight goes behind the row under the mouse: the first row, or the row below
// rowAbove.
void TForm1::MoveRowHighlight(ui::Image& highlight, const ui::Label* rowAbove)
{
    highlight.SetVisible(false);
    // The row's top is the bottom edge of the row above: for Communitylabel 1 + 14 = 15, for
    // AutoUpdatelabel 15 + 14 = 29. This relies on the 14-pixel row height that
    // SetCaptionsFromLanguage gives the entries; a row left at another height would put the
    // highlight off its text.
    highlight.SetTop(rowAbove == nullptr ? 1 : rowAbove->Top() + rowAbove->Height());
    highlight.SetVisible(true);
}

void TForm1::ZintaronetlabelMouseMove()
{
    MoveRowHighlight(Onlinepanelback, nullptr);
}

void TForm1::CommunitylabelMouseMove()
{
    MoveRowHighlight(Onlinepanelback, &Zintaronetlabel);
}

void TForm1::AutoUpdatelabelMouseMove()
{
    MoveRowHighlight(Onlinepanelback, &Communitylabel);
}

void TForm1::FindstationslabelMouseMove()
{
    MoveRowHighlight(Onlinepanelback, &AutoUpdatelabel);
}

void TForm1::PackagelabelMouseMove()
{
    MoveRowHighlight(Mediapanelback, nullptr);
}

void TForm1::DownloadlabelMouseMove()
{
    MoveRowHighlight(Mediapanelback, &Packagelabel);
}

void TForm1::RecordlabelMouseMove()
{
    MoveRowHighlight(Mediapanelback, &Downloadlabel);
}

void TForm1::SongslabelMouseMove()
{
    MoveRowHighlight(Mediapanelback, &Recordlabel);
}

void TForm1::VDLabelMouseMove()
{
    MoveRowHighlight(Extrapanelback, nullptr);
}

// VDLabel is the row above, so the highlight lands at 1 + 14 = 15.
void TForm1::HQLabelMouseMove()
{
    MoveRowHighlight(Extrapanelback, &VDLabel);
}

// The address goes to the desktop's opener as one argument; a failure to start it is told.
void TForm1::OpenLink(const char* address)
{
    if (const platform::Result opened = seams_.shell.OpenDocument(address); !opened) {
        seams_.dialogs.ShowMessage(Language.Text(219) + address + ": " + opened.error());
    }
}

void TForm1::ZintaronetlabelClick()
{
    OpenLink(web::kSiteLink);
    Onlinepanel.SetVisible(false);
}

void TForm1::CommunitylabelClick()
{
    OpenLink(web::kCommunityLink);
    Onlinepanel.SetVisible(false);
}

void TForm1::FindstationslabelClick()
{
    Onlinepanel.SetVisible(false);
    // The pointer may be null; the click then only closes the panel.
    if (stationSearch_ != nullptr) {
        stationSearch_->ShowNormal();
    }
}

void TForm1::PackagelabelClick()
{
    // The reset and the closing of the panel come before the dialog, so they also happen when the
    // user cancels; the tree and CatalogueFile then keep what they had.
    NextIndex = 0;
    Mediapanel.SetVisible(false);
    const std::optional<std::string> path = seams_.dialogs.OpenFile("Playlists|*.tpl|Pakete|*.tsl");
    if (!path) {
        return;
    }
    // Whatever plays goes on playing; only the tree changes. The file is named before it loads:
    // the nodes a package load opens read it again from CatalogueFile.
    List.Clear();
    CatalogueFile = *path;
    // The ending of the chosen path decides, not the filter picked in the dialog. The comparison
    // is exact: "a.tsl" loads as a package, while "a.TSL" goes to the playlist loader.
    if (IsPackagePath(*path)) {
        // Loading a package stops the auto-advance; loading a playlist leaves the timer as it was.
        StreamTimer.SetEnabled(false);
        stream_->LoadPackage(*path, catalogue::Stream::Report::ToUser);
    } else {
        stream_->LoadPlaylist(*path, catalogue::Stream::Report::ToUser);
    }
}

// Keeps the order of PackagelabelClick, with the list emptied and the file named before the load.
// The path is not tested for a package, so callers must pass a playlist. StreamTimer is not
// touched.
void TForm1::ShowPlaylist(const std::string& path)
{
    NextIndex = 0;
    List.Clear();
    CatalogueFile = path;
    stream_->LoadPlaylist(path, catalogue::Stream::Report::ToUser);
}

void TForm1::DownloadlabelClick()
{
    Mediapanel.SetVisible(false);
    if (downloads_ != nullptr) {
        downloads_->ShowNormal();
    }
}

void TForm1::RecordlabelClick()
{
    Mediapanel.SetVisible(false);
    if (recording_ != nullptr) {
        recording_->ShowNormal();
    }
}

// The entry's colour is the mode: red while on. The suffix applies to the next stream started.
void TForm1::HQLabelClick()
{
    // No separate flag exists, so giving this label another font colour elsewhere would change
    // what the next click does. Both branches set colour and suffix together to keep them in step:
    // white turns red and sets the suffix, any other colour turns white and clears it.
    if (HQLabel.FontColor() == ui::kWhite) {
        HQLabel.SetFontColor(ui::kRed);
        QualitySuffix = std::string(catalogue::kHighQualitySuffix);
    } else {
        HQLabel.SetFontColor(ui::kWhite);
        QualitySuffix.clear();
    }
    Extrapanelback.SetVisible(false);
    Extrapanel.SetVisible(false);
}

} // namespace app
