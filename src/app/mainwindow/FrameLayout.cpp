// The main window's frame layout: every size change places the frame pictures, the caption
// buttons and the two panels from scratch.
#include "app/mainwindow/Hauptform.h"

namespace app {

// Reads the window's size once, then places across before down. Later lines read positions set by
// earlier ones, so the order matters: Header ends where Topright was just put, and both side bars
// end at the new Footer top.
void TForm1::FormResize()
{
    const int w = Width();
    const int h = Height();

    Topright.SetLeft(w - Topright.Width() - 1);
    Header.SetWidth(Topright.Left() - Topleft.Width());
    Resize.SetLeft(w - Resize.Width() - 1);
    Footer.SetWidth(Resize.Left() - Bottomleft.Width());
    Rightbar.SetLeft(w - Rightbar.Width() - 1);
    // At a width of 640 the list gets 213 and starts at 417, and Streampanel gets 397, which
    // leaves 10 at the right edge and 20 to share out left of and between the panels.
    Streamlist.SetWidth(w / 3);
    Streamlist.SetLeft(w - Streamlist.Width() - 10);
    Streampanel.SetWidth(w - Streamlist.Width() - 30);
    Bicomin.SetLeft(w - 116);
    // Each step adds the width of the button being placed, so the gap is 5 as long as the buttons
    // are equally wide.
    Bicomax.SetLeft(Bicomin.Left() + Bicomax.Width() + 5);
    Bicoclose.SetLeft(Bicomax.Left() + Bicoclose.Width() + 5);
    Footer.SetTop(h - Footer.Height() - 1);
    Bottomleft.SetTop(h - Bottomleft.Height() - 1);
    Resize.SetTop(h - Resize.Height() - 1);
    Leftbar.SetHeight(Footer.Top());
    Rightbar.SetHeight(Footer.Top());
    Streamlist.SetHeight(h - Streamlist.Top() - 35);
    // Measured from Streamlist's top as well, which keeps both panels equally high.
    Streampanel.SetHeight(h - Streamlist.Top() - 35);
    Statelabel.SetTop(Footer.Top() + 3);
    SetRoundRegion(5, 5);
}

// Connected to the panel's OnResize. The bottom strip is placed first, Optionspanel stands on it,
// and the player gets the height left between the top strip and Optionspanel, less 5.
void TForm1::StreampanelResize()
{
    const int sw = Streampanel.Width();
    const int sh = Streampanel.Height();

    Streamtopright.SetLeft(sw - Streamtopright.Width());
    Streamtop.SetWidth(sw - Streamtopleft.Width() - Streamtopright.Width());
    Streambottomright.SetLeft(sw - Streambottomright.Width());
    Streambottom.SetWidth(sw - Streambottomleft.Width() - Streambottomright.Width());
    Optionspanel.SetLeft(sw / 2 - Optionspanel.Width() / 2);
    Runningstream.SetWidth(sw - 2);
    // Centred for the caption's present width only; code that changes the text has to centre it
    // again, as FormShow does.
    Streamcaption.SetLeft(sw / 2 - Streamcaption.Width() / 2);
    Streambottom.SetTop(sh - Streambottom.Height());
    Streambottomleft.SetTop(Streambottom.Top());
    Streambottomright.SetTop(Streambottom.Top());
    Optionspanel.SetTop(sh - Optionspanel.Height() - Streambottom.Height());
    Runningstream.SetHeight(Optionspanel.Top() - Streamtop.Height() - 5);
}

// The tree fills the space between the top and bottom strips at the list's full width.
void TForm1::StreamlistResize()
{
    const int lw = Streamlist.Width();
    const int lh = Streamlist.Height();

    Slistbottom.SetTop(lh - Slistbottom.Height());
    Slistbottomleft.SetTop(Slistbottom.Top());
    Slistbottomright.SetTop(Slistbottom.Top());
    List.SetHeight(lh - Slistbottom.Height() - Slisttop.Height());
    SLcaption.SetLeft(lw / 2 - SLcaption.Width() / 2);
    List.SetWidth(lw);
    Slisttopright.SetLeft(lw - Slisttopright.Width());
    // Slisttop runs from its own left edge to the right corner, so the corner must be moved first;
    // the bottom strip follows the same rule.
    Slisttop.SetWidth(Slisttopright.Left() - Slisttop.Left());
    Slistbottomright.SetLeft(lw - Slistbottomright.Width());
    Slistbottom.SetWidth(Slistbottomright.Left() - Slistbottom.Left());
}

} // namespace app
