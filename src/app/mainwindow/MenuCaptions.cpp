// Captions of the top menu, its drop-down panels and the loading strip, from the language
// file, and their placement: the top labels keep 25-pixel gaps whatever the language.
#include "app/mainwindow/Hauptform.h"

#include <algorithm>
#include <vector>

namespace app {
namespace {

// The largest width w such that the widths, each cut to at most w, add up to no more than
// room; the widest width itself when they fit already.
int WidestThatFits(std::vector<int> widths, int room)
{
    std::sort(widths.begin(), widths.end());
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const int rest = static_cast<int>(widths.size() - i);
        if (widths[i] * rest > room) {
            return std::max(0, room / rest);
        }
        room -= widths[i];
    }
    return widths.empty() ? 0 : widths.back();
}

} // namespace

void TForm1::SetCaptionsFromLanguage()
{
    const LanguageLines& t = Language;

    ui::Label* const top[] = { &Onlinelabel, &Medialabel, &Optionlabel, &Extralabel };
    for (ui::Label* label : top) {
        label->SetAutoSize(true);
    }
    Onlinelabel.SetCaption(t.Text(1, Onlinelabel.Caption()));
    Medialabel.SetCaption(t.Text(3, Medialabel.Caption()));
    Optionlabel.SetCaption(t.Text(4, Optionlabel.Caption()));
    Extralabel.SetCaption(t.Text(5, Extralabel.Caption()));
    // The labels are drawn above the caption buttons, which begin 116 pixels from the right edge,
    // and the window is never narrower than its minimum. When long translated captions would
    // reach the buttons there, the widest labels are cut to one common width, the largest that
    // lets all four fit, so every menu stays on screen.
    constexpr int kGap = 25;
    const int room = MinWidth() - 116 - 5 - 170 - 3 * kGap;
    const int cap = WidestThatFits(
        { Onlinelabel.Width(), Medialabel.Width(), Optionlabel.Width(), Extralabel.Width() }, room);
    for (ui::Label* label : top) {
        if (label->Width() > cap) {
            label->SetAutoSize(false);
            label->SetWidth(cap);
        }
    }
    Onlinelabel.SetLeft(170);
    Medialabel.SetLeft(Onlinelabel.Left() + Onlinelabel.Width() + kGap);
    Optionlabel.SetLeft(Medialabel.Left() + Medialabel.Width() + kGap);
    Extralabel.SetLeft(Optionlabel.Left() + Optionlabel.Width() + kGap);

    Loadbarlabel.SetCaption(t.Text(6, Loadbarlabel.Caption()));
    Loadbarlabel.SetLeft((Loadpanel.Width() - Loadbarlabel.Width()) / 2);

    Zintaronetlabel.SetCaption(t.Text(31, Zintaronetlabel.Caption()));
    Communitylabel.SetCaption(t.Text(32, Communitylabel.Caption()));
    AutoUpdatelabel.SetCaption(t.Text(34, AutoUpdatelabel.Caption()));
    Findstationslabel.SetCaption(t.Text(228, Findstationslabel.Caption()));
    Packagelabel.SetCaption(t.Text(51, Packagelabel.Caption()));
    Downloadlabel.SetCaption(t.Text(52, Downloadlabel.Caption()));
    Recordlabel.SetCaption(t.Text(53, Recordlabel.Caption()));
    Songslabel.SetCaption(t.Text(240, Songslabel.Caption()));
    // Rows are 14 high, so the row highlight steps 1, 15, 29, 43. Whole rows react to the mouse in
    // the online and media panels, so their entries span the panel; the extras keep their text's
    // width.
    constexpr int kRowHeight = 14;
    for (ui::Label* entry : { &Zintaronetlabel, &Communitylabel, &AutoUpdatelabel,
             &Findstationslabel, &Packagelabel, &Downloadlabel, &Recordlabel, &Songslabel }) {
        entry->SetAutoSize(false);
        entry->SetBounds(entry->Left(), entry->Top(), entry->Parent()->Width() - 2, kRowHeight);
    }
    for (ui::Label* entry : { &VDLabel, &HQLabel }) {
        entry->SetAutoSize(false);
        entry->SetHeight(kRowHeight);
    }
}

} // namespace app
