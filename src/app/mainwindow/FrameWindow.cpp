// What the missing system frame would do: moving by the header and its corners, maximising,
// minimising the whole program, closing, and resizing through the grip.
#include "app/mainwindow/Hauptform.h"

#include "downloads/Process.h"

namespace app {

void TForm1::ConnectFrame()
{
    Header.OnMouseDown = [this](const ui::MouseEvent& e) { HeaderMouseDown(e); };
    Title.OnMouseDown = [this](const ui::MouseEvent& e) { Image1MouseDown(e); };
    Topleft.OnMouseDown = [this](const ui::MouseEvent& e) { TopleftMouseDown(e); };
    Topright.OnMouseDown = [this](const ui::MouseEvent& e) { ToprightMouseDown(e); };
    Header.OnDblClick = [this] { HeaderDblClick(); };
    Title.OnDblClick = [this] { Image1DblClick(); };
    Topleft.OnDblClick = [this] { TopleftDblClick(); };
    Topright.OnDblClick = [this] { ToprightDblClick(); };
    Bicomax.OnClick = [this] { BicomaxClick(); };
    Bicomin.OnClick = [this] { BicominClick(); };
    Bicoclose.OnClick = [this] { BicocloseClick(); };
    Bicomin.SetAccessibleName("Minimize");
    Bicomax.SetAccessibleName("Maximize");
    Bicoclose.SetAccessibleName("Close");
    Resize.OnMouseUp = [this](const ui::MouseEvent& e) { ResizeMouseUp(e); };
    OnWindowStateChange = [this](ui::WindowState previous) { WindowStateChanged(previous); };
}

// Any button moves the window: a right-button drag on the header too.
void TForm1::HeaderMouseDown(const ui::MouseEvent& event)
{
    BeginMove(event.button);
}

void TForm1::Image1MouseDown(const ui::MouseEvent& event)
{
    BeginMove(event.button);
}

void TForm1::TopleftMouseDown(const ui::MouseEvent& event)
{
    BeginMove(event.button);
}

void TForm1::ToprightMouseDown(const ui::MouseEvent& event)
{
    BeginMove(event.button);
}

void TForm1::HeaderDblClick()
{
    ToggleMaximised();
}

void TForm1::Image1DblClick()
{
    ToggleMaximised();
}

void TForm1::TopleftDblClick()
{
    ToggleMaximised();
}

void TForm1::ToprightDblClick()
{
    ToggleMaximised();
}

void TForm1::BicomaxClick()
{
    ToggleMaximised();
}

void TForm1::ToggleMaximised()
{
    SetWindowState(
        State() == ui::WindowState::Normal ? ui::WindowState::Maximized : ui::WindowState::Normal);
}

// The toolkit minimises one window at a time; the program's other open windows go with this
// one and come back when it is restored.
void TForm1::BicominClick()
{
    minimisedTogether_.clear();
    for (ui::Form* form :
        { externalPlayer_, recording_, options_, static_cast<ui::Form*>(downloads_) }) {
        if (form != nullptr && form->Visible() && form->State() != ui::WindowState::Minimized) {
            form->SetWindowState(ui::WindowState::Minimized);
            minimisedTogether_.push_back(form);
        }
    }
    SetWindowState(ui::WindowState::Minimized);
}

void TForm1::WindowStateChanged(ui::WindowState previous)
{
    if (previous != ui::WindowState::Minimized || State() == ui::WindowState::Minimized) {
        return;
    }
    for (ui::Form* form : minimisedTogether_) {
        if (form->Visible() && form->State() == ui::WindowState::Minimized) {
            form->SetWindowState(ui::WindowState::Normal);
        }
    }
    minimisedTogether_.clear();
}

// The queue is saved, then its rows emptied, so a worker that still runs finds its row gone
// and does nothing more to the queue; the lines stay, and nothing saves after this. The end of
// the video desktop comes with that window.
void TForm1::BicocloseClick()
{
    if (downloads_ != nullptr) {
        downloads_->Model().SaveDownloadList();
        downloads_->Model().ClearRows();
    }
    Close();
}

// The grip holds the pointer from the press, so the release arrives here wherever the pointer
// is; its place in the window is the new size. The window keeps its size while dragging.
void TForm1::ResizeMouseUp(const ui::MouseEvent& event)
{
    StreamTimer.SetEnabled(false);
    SetWidth(event.x);
    SetHeight(event.y);
}

} // namespace app
