/*
 * Keeps the state of the controls and reports changes to the view. A setter stores the new value
 * and emits Changed, mostly only when the value differs; constructors use SetDesignBounds, which
 * stays silent. Labels climb the parent chain to their form for its text metrics and size
 * themselves by them. Forms add a minimum size, the window state, and showing and closing.
 */
#include "ui/Controls.h"

#include "ui/TextMetrics.h"

#include <algorithm>
#include <utility>

namespace ui {

Control::Control(Control* parent, std::string name, ControlKind kind)
    : parent_(parent)
    , name_(std::move(name))
    , kind_(kind)
{
    // Children are listed in the order of their construction. The list holds plain pointers and
    // owns nothing.
    if (parent_ != nullptr) {
        parent_->children_.push_back(this);
    }
}

Form* Control::OwnerForm()
{
    Control* c = this;
    while (c->parent_ != nullptr) {
        c = c->parent_;
    }
    // The kind is checked before the cast, so a tree whose top is not a form yields null.
    return c->kind_ == ControlKind::Form ? static_cast<Form*>(c) : nullptr;
}

void Control::SetBounds(int left, int top, int width, int height)
{
    if (left == left_ && top == top_ && width == width_ && height == height_) {
        return;
    }
    // Compared before the fields are overwritten. A mere move emits Changed but does not run
    // OnResize, and both see the new geometry.
    const bool resized = width != width_ || height != height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    NotifyChanged();
    if (resized && OnResize) {
        OnResize();
    }
}

void Control::SetDesignBounds(int left, int top, int width, int height)
{
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
}

void Control::SetVisible(bool visible)
{
    if (visible != visible_) {
        visible_ = visible;
        NotifyChanged();
    }
}

void Control::SetEnabled(bool enabled)
{
    if (enabled != enabled_) {
        enabled_ = enabled;
        NotifyChanged();
    }
}

Panel::Panel(
    Control* parent, std::string name, int left, int top, int width, int height, Color color)
    : Control(parent, std::move(name), ControlKind::Panel)
    , color_(color)
{
    SetDesignBounds(left, top, width, height);
}

ScrollBox::ScrollBox(
    Control* parent, std::string name, int left, int top, int width, int height, int step)
    : Control(parent, std::move(name), ControlKind::ScrollBox)
    , step_(step)
{
    SetDesignBounds(left, top, width, height);
}

Image::Image(Control* parent, std::string name, int left, int top, int width, int height, Fit fit)
    : Control(parent, std::move(name), ControlKind::Image)
    , fit_(fit)
{
    SetDesignBounds(left, top, width, height);
}

void Image::SetPictureIndex(int index)
{
    if (index != pictureIndex_) {
        pictureIndex_ = index;
        NotifyChanged();
    }
}

Label::Label(Control* parent, std::string name, int left, int top, std::string caption)
    : Control(parent, std::move(name), ControlKind::Label)
    , caption_(std::move(caption))
{
    // The zero size stands only until the caption is measured. A label without a form above it has
    // no metrics and keeps 0 × 0.
    SetDesignBounds(left, top, 0, 0);
    FitToText();
}

void Label::SetCaption(std::string caption)
{
    if (caption == caption_) {
        return;
    }
    caption_ = std::move(caption);
    NotifyChanged();
    // Emits Changed a second time when the new caption needs another size, and runs OnResize then.
    FitToText();
}

void Label::SetFontColor(Color color)
{
    if (color != fontColor_) {
        fontColor_ = color;
        NotifyChanged();
    }
}

void Label::SetBold(bool bold)
{
    if (bold != bold_) {
        bold_ = bold;
        // Refits first, so that the size already suits the new weight when the Changed below goes
        // out.
        FitToText();
        NotifyChanged();
    }
}

void Label::SetFontHeight(int pixels)
{
    if (pixels != fontHeight_) {
        fontHeight_ = pixels;
        FitToText();
        NotifyChanged();
    }
}

void Label::CloseDropDown()
{
    if (dropDown_ != nullptr) {
        dropDown_->SetVisible(false);
    }
}

void Label::SetAutoSize(bool autoSize)
{
    // Switching it off leaves the label at its present size, since FitToText then returns at once.
    autoSize_ = autoSize;
    FitToText();
}

void Label::FitToText()
{
    Form* form = OwnerForm();
    if (!autoSize_ || form == nullptr) {
        return;
    }
    const TextMetrics& metrics = form->Metrics();
    // An explicit font height takes precedence over bold, which plays no part in this measurement.
    if (fontHeight_ > 0) {
        SetBounds(Left(), Top(), metrics.TextWidthAt(caption_, fontHeight_),
            metrics.TextHeightAt(fontHeight_));
        return;
    }
    SetBounds(Left(), Top(), bold_ ? metrics.BoldTextWidth(caption_) : metrics.TextWidth(caption_),
        metrics.TextHeight());
}

Edit::Edit(Control* parent, std::string name, int left, int top, int width, int height,
    std::string text, int maxLength)
    : Control(parent, std::move(name), ControlKind::Edit)
    , text_(std::move(text))
    , maxLength_(maxLength)
{
    SetDesignBounds(left, top, width, height);
}

void Edit::SetText(std::string text)
{
    if (text != text_) {
        text_ = std::move(text);
        NotifyChanged();
    }
}

CheckBox::CheckBox(Control* parent, std::string name, int left, int top, int width, int height,
    std::string caption)
    : Control(parent, std::move(name), ControlKind::CheckBox)
    , caption_(std::move(caption))
{
    SetDesignBounds(left, top, width, height);
}

void CheckBox::SetCaption(std::string caption)
{
    if (caption != caption_) {
        caption_ = std::move(caption);
        NotifyChanged();
    }
}

void CheckBox::SetChecked(bool checked)
{
    if (checked != checked_) {
        checked_ = checked;
        NotifyChanged();
    }
}

BrowserHost::BrowserHost(
    Control* parent, std::string name, int left, int top, int width, int height)
    : Control(parent, std::move(name), ControlKind::BrowserHost)
{
    SetDesignBounds(left, top, width, height);
}

Form::Form(std::string name, std::string caption, int width, int height, TextMetrics& metrics)
    : Control(nullptr, std::move(name), ControlKind::Form)
    , caption_(std::move(caption))
    , metrics_(metrics)
{
    // The form starts hidden at its design size, and FormResize does not run here. The handler set
    // below is what makes later size changes through SetBounds reach the derived form's
    // FormResize.
    SetDesignBounds(0, 0, width, height);
    Control::SetVisible(false);
    OnResize = [this] { FormResize(); };
}

void Form::SetCaption(std::string caption)
{
    if (caption != caption_) {
        caption_ = std::move(caption);
        NotifyChanged();
    }
}

void Form::SetMinSize(int width, int height)
{
    // The present size is not adjusted; the minimum takes effect at the next SetBounds or
    // ApplySize.
    minWidth_ = width;
    minHeight_ = height;
}

void Form::SetRoundRegion(int ellipseWidth, int ellipseHeight)
{
    regionEllipseW_ = ellipseWidth;
    regionEllipseH_ = ellipseHeight;
    NotifyChanged();
}

void Form::SetBounds(int left, int top, int width, int height)
{
    // The minimum is applied before the base class compares sizes. With a minimum width of 300,
    // asking a form already 300 wide for 200 changes nothing and runs no handler. SetWidth and the
    // other single-value setters come through here as well.
    Control::SetBounds(left, top, std::max(width, minWidth_), std::max(height, minHeight_));
}

void Form::ApplySize(int width, int height)
{
    // Stored without OnResize, which would run FormResize as well. The direct call below runs it
    // exactly once, even when the size is unchanged.
    SetDesignBounds(Left(), Top(), std::max(width, minWidth_), std::max(height, minHeight_));
    NotifyChanged();
    FormResize();
}

void Form::SetWindowState(WindowState state)
{
    if (state != state_) {
        const WindowState previous = state_;
        // Stored before Changed goes out, so that a view answering at once through
        // ApplyWindowState with the same state finds nothing to do and OnWindowStateChange runs
        // only once.
        state_ = state;
        NotifyChanged();
        if (OnWindowStateChange) {
            OnWindowStateChange(previous);
        }
    }
}

// Unlike SetWindowState it emits no Changed, because the view is where this change comes from.
void Form::ApplyWindowState(WindowState state)
{
    if (state != state_) {
        const WindowState previous = state_;
        state_ = state;
        if (OnWindowStateChange) {
            OnWindowStateChange(previous);
        }
    }
}

void Form::ShowNormal()
{
    // The state is set before showing, so a minimised or maximised window is already normal when
    // FormShow runs.
    SetWindowState(WindowState::Normal);
    Show();
    ActivateRequested.Emit();
}

void Form::Show()
{
    SetVisible(true);
    if (!shownOnce_) {
        // Set before the call, so that a Show from within FormShow does not run it again.
        shownOnce_ = true;
        FormShow();
    }
}

void Form::Hide()
{
    SetVisible(false);
}

void Form::UserClose()
{
    // Without a query the window simply hides.
    if (OnCloseQuery && !OnCloseQuery()) {
        return;
    }
    Hide();
}

void Form::Close()
{
    // Does not ask OnCloseQuery, unlike UserClose. The request goes out while the window still
    // counts as visible.
    CloseRequested.Emit();
    SetVisible(false);
}

} // namespace ui
