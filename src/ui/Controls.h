#pragma once

#include "base/Signal.h"
#include "ui/Keys.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ui {

class Form;
class Label;
class MenuItem;
class Panel;
class PopupMenu;
class TextMetrics;
class Timer;

enum class ControlKind {
    Form,
    Panel,
    Label,
    Image,
    TreeView,
    BrowserHost,
    ListBox,
    ScrollBox,
    Edit,
    CheckBox,
    ComboBox,
};

enum class MouseButton { Left, Right, Middle };

// A press or release: the button, and where the pointer is in the window's own coordinates
// (top-left of the form at 0, 0).
struct MouseEvent {
    MouseButton button = MouseButton::Left;
    int x = 0;
    int y = 0;
    // For a move: whether the left button is held down.
    bool leftHeld = false;
};

enum class WindowState { Normal, Minimized, Maximized };

// Colours are kept as the stored files keep them: blue-green-red.
using Color = std::uint32_t;
inline constexpr Color kWhite = 0xFFFFFF;
inline constexpr Color kBlack = 0x000000;
inline constexpr Color kRed = 0x0000FF;

// A plain control: geometry relative to its parent, visibility and enabled state. Setters
// notify the view through Changed; a size change also runs OnResize, as the toolkit would.
// Controls are members of their form and live exactly as long as it; UI thread only.
class Control {
public:
    Control(Control* parent, std::string name, ControlKind kind);
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& Name() const { return name_; }
    ControlKind Kind() const { return kind_; }
    Control* Parent() const { return parent_; }
    const std::vector<Control*>& Children() const { return children_; }
    Form* OwnerForm();

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Visible() const { return visible_; }
    bool Enabled() const { return enabled_; }

    void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
    void SetTop(int top) { SetBounds(left_, top, width_, height_); }
    void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
    void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
    virtual void SetBounds(int left, int top, int width, int height);
    void SetVisible(bool visible);
    void SetEnabled(bool enabled);

    // The tooltip; fixed design text, but for a window's own (set before a change of its
    // caption, which the view follows).
    const std::string& Hint() const { return hint_; }
    void SetHint(std::string hint) { hint_ = std::move(hint); }

    // Whether the tab key stops here. A picture or label stops only when it can be clicked.
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool tabStop) { tabStop_ = tabStop; }

    // What a screen reader calls the control when it has no caption or hint of its own.
    const std::string& AccessibleName() const { return accessibleName_; }
    void SetAccessibleName(std::string name) { accessibleName_ = std::move(name); }

    // The pop-up menu a right click over the control opens; none when null.
    PopupMenu* Popup() const { return popup_; }
    void SetPopup(PopupMenu* popup) { popup_ = popup; }

    // Asks the view to paint the control now, for progress shown while the program is busy.
    void RepaintNow() { RepaintRequested.Emit(); }
    // Asks the view to give the control the keyboard focus.
    void SetFocus() { FocusRequested.Emit(); }

    std::function<void()> OnResize;
    // Mouse events the view forwards. A move over a control without OnMouseMove goes to the
    // nearest parent that has one, as it would in the toolkit.
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    std::function<void(const MouseEvent&)> OnMouseDown;
    std::function<void(const MouseEvent&)> OnMouseUp;
    std::function<void()> OnMouseMove;
    // A move over the control, or anywhere while it holds the mouse after a press on it, with
    // the pointer's place; runs before OnMouseMove.
    std::function<void(const MouseEvent&)> OnMouseMoveAt;
    // The arrow keys on a slider's knob: -1 for left and down, +1 for right and up.
    std::function<void(int step)> OnStep;
    Signal<> Changed;
    Signal<> RepaintRequested;
    Signal<> FocusRequested;

protected:
    void NotifyChanged() { Changed.Emit(); }
    // Sets the size without running OnResize; for design values given at construction.
    void SetDesignBounds(int left, int top, int width, int height);

private:
    Control* parent_;
    std::string name_;
    ControlKind kind_;
    std::vector<Control*> children_;
    std::string hint_;
    std::string accessibleName_;
    PopupMenu* popup_ = nullptr;
    bool tabStop_ = true;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;

    friend class Form;
};

class Panel : public Control {
public:
    Panel(Control* parent, std::string name, int left, int top, int width, int height,
        Color color = kBlack);
    Color BackgroundColor() const { return color_; }

private:
    Color color_;
};

// A borderless area whose children scroll together under one vertical scroll bar, by Step
// pixels per line.
class ScrollBox : public Control {
public:
    ScrollBox(
        Control* parent, std::string name, int left, int top, int width, int height, int step = 38);
    int Step() const { return step_; }

private:
    int step_;
};

// A picture from the program's skin, named by the control; the view draws it.
class Image : public Control {
public:
    enum class Fit { Natural, Stretch };
    Image(Control* parent, std::string name, int left, int top, int width, int height,
        Fit fit = Fit::Natural);
    Fit PictureFit() const { return fit_; }
    // A picture from the form's picture list instead of the control's own; -1 for its own.
    int PictureIndex() const { return pictureIndex_; }
    void SetPictureIndex(int index);
    // The label drawn on this picture, if any: to the keyboard and a screen reader the two are
    // one button, named by the label's caption.
    Label* CaptionLabel() const { return captionLabel_; }
    void SetCaptionLabel(Label* label) { captionLabel_ = label; }

private:
    Fit fit_;
    int pictureIndex_ = -1;
    Label* captionLabel_ = nullptr;
};

// A text label. With AutoSize (the default) its width follows the caption's text width.
class Label : public Control {
public:
    Label(Control* parent, std::string name, int left, int top, std::string caption);

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption);
    Color FontColor() const { return fontColor_; }
    void SetFontColor(Color color);
    bool Bold() const { return bold_; }
    void SetBold(bool bold);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);
    // The font's height in pixels; 0 for the labels' usual font.
    int FontHeight() const { return fontHeight_; }
    void SetFontHeight(int pixels);

    // The drop-down panel a click on this label opens and closes, if any; the keyboard opens
    // it with the arrow down and leaves it with Escape.
    Panel* DropDown() const { return dropDown_; }
    void SetDropDown(Panel* panel) { dropDown_ = panel; }
    void CloseDropDown();

private:
    void FitToText();

    std::string caption_;
    Color fontColor_ = kWhite;
    bool bold_ = false;
    bool autoSize_ = true;
    int fontHeight_ = 0;
    Panel* dropDown_ = nullptr;
};

// A one-line text field of at most MaxLength characters (0: no limit); the user's typing
// arrives through SetText.
class Edit : public Control {
public:
    Edit(Control* parent, std::string name, int left, int top, int width, int height,
        std::string text, int maxLength = 0);
    const std::string& Text() const { return text_; }
    void SetText(std::string text);
    int MaxLength() const { return maxLength_; }

    // A key pressed in the field, before the field's own editing; true when it was answered
    // here, and the field does nothing more with it.
    std::function<bool(const KeyPress&)> OnKeyPress;

private:
    std::string text_;
    int maxLength_;
};

// A check box with a caption.
class CheckBox : public Control {
public:
    CheckBox(Control* parent, std::string name, int left, int top, int width, int height,
        std::string caption);
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);

private:
    std::string caption_;
    bool checked_ = false;
};

// The area the embedded browser fills.
class BrowserHost : public Control {
public:
    BrowserHost(Control* parent, std::string name, int left, int top, int width, int height);
};

// A top-level window. Its size comes from the toolkit through ApplySize, which always runs
// FormResize, as the toolkit reports the first size at showing.
class Form : public Control {
public:
    Form(std::string name, std::string caption, int width, int height, TextMetrics& metrics);

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption);
    TextMetrics& Metrics() const { return metrics_; }

    // A window with the window system's frame and title bar, and a menu bar when MainMenu has
    // entries; otherwise the skin draws the frame.
    bool Framed() const { return framed_; }
    bool MinimizeButton() const { return minimizeButton_; }
    void SetFrame(bool framed, bool minimizeButton)
    {
        framed_ = framed;
        minimizeButton_ = minimizeButton;
    }
    // A tool window: a slim title bar, no task-bar entry; the window system's utility type.
    bool ToolWindow() const { return toolWindow_; }
    void SetToolWindow(bool toolWindow) { toolWindow_ = toolWindow; }
    // Kept above the program's other windows, as far as the window system allows.
    bool StayOnTop() const { return stayOnTop_; }
    void SetStayOnTop(bool stayOnTop) { stayOnTop_ = stayOnTop; }
    const std::vector<MenuItem*>& MainMenu() const { return mainMenu_; }
    void AddMenu(MenuItem& item) { mainMenu_.push_back(&item); }
    // Asked when the user closes the window; false keeps it open.
    std::function<bool()> OnCloseQuery;
    // The window system's close button: the close query decides, else the window hides.
    void UserClose();

    int MinWidth() const { return minWidth_; }
    int MinHeight() const { return minHeight_; }
    void SetMinSize(int width, int height);

    // A window of a fixed size can be neither resized nor maximised.
    enum class Sizing { Sizeable, Fixed };
    bool FixedSize() const { return sizing_ == Sizing::Fixed; }
    void SetSizing(Sizing sizing) { sizing_ = sizing; }
    // A window whose design gives its size on the screen, frame and title bar included: its
    // client area is what the window system's frame leaves of that, and the same goes for its
    // minimum. 0 × 0: the design size is the client area's, as for every other window.
    int OuterWidth() const { return outerWidth_; }
    int OuterHeight() const { return outerHeight_; }
    int MinOuterWidth() const { return minOuterWidth_; }
    int MinOuterHeight() const { return minOuterHeight_; }
    void SetOuterSize(int width, int height, int minWidth, int minHeight)
    {
        outerWidth_ = width;
        outerHeight_ = height;
        minOuterWidth_ = minWidth;
        minOuterHeight_ = minHeight;
    }

    // Corner ellipse of the window's rounded region; 0 × 0 is a plain rectangle.
    int RegionEllipseWidth() const { return regionEllipseW_; }
    int RegionEllipseHeight() const { return regionEllipseH_; }
    void SetRoundRegion(int ellipseWidth, int ellipseHeight);

    void SetBounds(int left, int top, int width, int height) override;
    void ApplySize(int width, int height);

    // Normal, minimised or maximised: asked for by the program, carried out by the view, which
    // reports every change the window system makes through ApplyWindowState.
    WindowState State() const { return state_; }
    void SetWindowState(WindowState state);
    void ApplyWindowState(WindowState state);
    std::function<void(WindowState previous)> OnWindowStateChange;

    // Moves the window with the pointer until the pressed button is released; called from a
    // press handler, as the window system wants.
    void BeginMove(MouseButton button) { MoveRequested.Emit(button); }
    Signal<MouseButton> MoveRequested;
    // Shows the window in its normal state, on top and active.
    void ShowNormal();
    Signal<> ActivateRequested;

    // Showing and closing, asked for by the program and carried out by the view.
    // Showing is asked for by the program and carried out by the view; the first showing
    // runs FormShow.
    void Show();
    void Hide();
    // Closing the main window ends the program.
    void Close();
    Signal<> CloseRequested;

    void AddTimer(Timer& timer) { timers_.push_back(&timer); }
    const std::vector<Timer*>& Timers() const { return timers_; }

    // The control that holds the keyboard focus when the window first shows; none when null.
    Control* ActiveControl() const { return activeControl_; }
    void SetActiveControl(Control* control) { activeControl_ = control; }

    virtual void FormShow() { }
    virtual void FormResize() { }

private:
    std::string caption_;
    TextMetrics& metrics_;
    bool framed_ = false;
    bool minimizeButton_ = true;
    bool toolWindow_ = false;
    bool stayOnTop_ = false;
    std::vector<MenuItem*> mainMenu_;
    int minWidth_ = 0;
    int minHeight_ = 0;
    Sizing sizing_ = Sizing::Sizeable;
    int outerWidth_ = 0;
    int outerHeight_ = 0;
    int minOuterWidth_ = 0;
    int minOuterHeight_ = 0;
    int regionEllipseW_ = 0;
    int regionEllipseH_ = 0;
    bool shownOnce_ = false;
    WindowState state_ = WindowState::Normal;
    std::vector<Timer*> timers_;
    Control* activeControl_ = nullptr;
};

} // namespace ui
