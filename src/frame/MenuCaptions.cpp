// Captions of the top menu, its drop-down panels and the loading strip, from the language
// file, and their placement: the top labels keep 25-pixel gaps whatever the language.
#include "app/Hauptform.h"

#include <algorithm>

namespace app {

void TForm1::SetCaptionsFromLanguage()
{
    const LanguageLines& t = Language;

    for (ui::Label* label : { &Onlinelabel, &Medialabel, &Optionlabel, &Extralabel }) {
        label->SetAutoSize(true);
    }
    Onlinelabel.SetCaption(t.Text(1, Onlinelabel.Caption()));
    Medialabel.SetCaption(t.Text(3, Medialabel.Caption()));
    Optionlabel.SetCaption(t.Text(4, Optionlabel.Caption()));
    Extralabel.SetCaption(t.Text(5, Extralabel.Caption()));
    Onlinelabel.SetLeft(170);
    Medialabel.SetLeft(Onlinelabel.Left() + Onlinelabel.Width() + 25);
    Optionlabel.SetLeft(Medialabel.Left() + Medialabel.Width() + 25);
    Extralabel.SetLeft(Optionlabel.Left() + Optionlabel.Width() + 25);
    // The labels are drawn above the caption buttons, which begin 116 pixels from the right edge;
    // the window is never narrower than its minimum, so a long translated caption is cut short
    // where it would reach them there (a label pushed wholly past that point shrinks to nothing).
    const int menuRight = MinWidth() - 116 - 5;
    for (ui::Label* label : { &Onlinelabel, &Medialabel, &Optionlabel, &Extralabel }) {
        if (label->Left() + label->Width() > menuRight) {
            label->SetAutoSize(false);
            label->SetLeft(std::min(label->Left(), menuRight));
            label->SetWidth(menuRight - label->Left());
        }
    }

    Loadbarlabel.SetCaption(t.Text(6, Loadbarlabel.Caption()));
    Loadbarlabel.SetLeft((Loadpanel.Width() - Loadbarlabel.Width()) / 2);

    Zintaronetlabel.SetCaption(t.Text(31, Zintaronetlabel.Caption()));
    Communitylabel.SetCaption(t.Text(32, Communitylabel.Caption()));
    AutoUpdatelabel.SetCaption(t.Text(34, AutoUpdatelabel.Caption()));
    Packagelabel.SetCaption(t.Text(51, Packagelabel.Caption()));
    Downloadlabel.SetCaption(t.Text(52, Downloadlabel.Caption()));
    Recordlabel.SetCaption(t.Text(53, Recordlabel.Caption()));
    // Rows are 14 high, so the row highlight steps 1, 15, 29. Whole rows react to the mouse in
    // the online and media panels, so their entries span the panel; the extras keep their text's
    // width.
    constexpr int kRowHeight = 14;
    for (ui::Label* entry : { &Zintaronetlabel, &Communitylabel, &AutoUpdatelabel, &Packagelabel,
             &Downloadlabel, &Recordlabel }) {
        entry->SetAutoSize(false);
        entry->SetBounds(entry->Left(), entry->Top(), entry->Parent()->Width() - 2, kRowHeight);
    }
    for (ui::Label* entry : { &VDLabel, &HQLabel }) {
        entry->SetAutoSize(false);
        entry->SetHeight(kRowHeight);
    }
}

} // namespace app
