/*
 * Draws the focus outline on skinned widgets and turns key presses into clicks, steps and
 * drop-down moves. Watch ties a widget to its control in two maps: the event filter looks up the
 * control from the widget, and moving the focus looks up the widget from the control. Keys act
 * through the control's own OnClick and OnStep, and the focus then follows whether the drop-down
 * is visible. The maps hold bare pointers, so a watched pair must stay alive while keys can
 * arrive.
 */
#include "qtview/SkinFocus.h"

#include "qtview/SkinPalette.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include <vector>

namespace qtview {

void FocusOutline::FocusIn(const QFocusEvent* event)
{
    // The window getting the focus back returns it to where it was, with the mark it had.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        byKeyboard_ = true;
    }
}

void FocusOutline::Paint(QWidget* widget) const
{
    if (!byKeyboard_ || !widget->hasFocus()) {
        return;
    }
    QPainter p(widget);
    // A one-pixel pen draws one pixel beyond the rectangle's size: for a 100 by 20 widget, 99 by
    // 19 keeps the right and bottom edges inside.
    const QRect edge = widget->rect().adjusted(0, 0, -1, -1);
    p.setPen(QPen(palette::kFocusUnder, 1));
    p.drawRect(edge);
    p.setPen(QPen(palette::kFocusDots, 1, Qt::DotLine));
    p.drawRect(edge);
}

void SkinLabel::paintEvent(QPaintEvent* event)
{
    // The label paints first, or its picture would cover the outline.
    QLabel::paintEvent(event);
    outline_.Paint(this);
}

void SkinLabel::focusInEvent(QFocusEvent* event)
{
    outline_.FocusIn(event);
    QLabel::focusInEvent(event);
    update();
}

void SkinLabel::focusOutEvent(QFocusEvent* event)
{
    QLabel::focusOutEvent(event);
    update();
}

void KeyboardButtons::Watch(QWidget* widget, ui::Control& control)
{
    controls_.insert(widget, &control);
    widgets_.insert(&control, widget);
    // Tab focus only: a mouse click does not move the focus here, so it does not bring up the
    // outline either.
    widget->setFocusPolicy(Qt::TabFocus);
    widget->installEventFilter(this);
}

// An entry is known by its parent: the panel that some watched label has as its drop-down. Labels
// never passed to Watch are not found.
ui::Label* KeyboardButtons::HeaderOf(const ui::Control& entry) const
{
    for (ui::Control* control : controls_) {
        if (control->Kind() == ui::ControlKind::Label
            && static_cast<ui::Label*>(control)->DropDown() == entry.Parent()) {
            return static_cast<ui::Label*>(control);
        }
    }
    return nullptr;
}

void KeyboardButtons::Focus(const ui::Control& control)
{
    if (QWidget* widget = widgets_.value(&control)) {
        widget->setFocus(Qt::TabFocusReason);
    }
}

// Moves to the next (step 1) or previous (step -1) entry of the panel that can take the focus,
// round the ends; from null starts before the first.
void KeyboardButtons::FocusEntry(const ui::Panel& panel, const ui::Control* from, int step)
{
    std::vector<const ui::Control*> entries;
    for (const ui::Control* child : panel.Children()) {
        const QWidget* widget = widgets_.value(child);
        if (widget != nullptr && widget->isVisible() && widget->isEnabled()) {
            entries.push_back(child);
        }
    }
    const int count = static_cast<int>(entries.size());
    if (count == 0) {
        return;
    }
    // Starts just outside the list, for when `from` is null or not among the entries: step 1 then
    // lands on 0, step -1 on count - 1.
    int at = step > 0 ? -1 : count;
    for (int i = 0; i < count; ++i) {
        if (entries[static_cast<std::size_t>(i)] == from) {
            at = i;
        }
    }
    // C++ keeps the sign in a remainder, hence the added count. With three entries, going back
    // from 0 gives -1, then 2; going on from 2 gives 0.
    const int next = ((at + step) % count + count) % count;
    Focus(*entries[static_cast<std::size_t>(next)]);
}

// Returning true consumes the key; false leaves it to the widget and the toolkit.
bool KeyboardButtons::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    ui::Control* control = controls_.value(watched);
    if (control == nullptr) {
        return false;
    }
    auto* label
        = control->Kind() == ui::ControlKind::Label ? static_cast<ui::Label*>(control) : nullptr;
    ui::Panel* dropDown = label != nullptr ? label->DropDown() : nullptr;
    ui::Label* header = HeaderOf(*control);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Comes before the switch, so on a control with OnStep the up and down arrows step it and
    // never reach the drop-down cases.
    if (control->OnStep) {
        if (key == Qt::Key_Left || key == Qt::Key_Down) {
            control->OnStep(-1);
            return true;
        }
        if (key == Qt::Key_Right || key == Qt::Key_Up) {
            control->OnStep(1);
            return true;
        }
    }
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (control->OnClick) {
            control->OnClick();
        }
        // A chosen entry closes its drop-down: the focus goes back to the drop-down's label.
        if (header != nullptr && !header->DropDown()->Visible()) {
            Focus(*header);
        }
        return true;
    case Qt::Key_Down:
        if (dropDown != nullptr) {
            // Opening is left to the click handler, so visibility is tested again before the focus
            // moves in.
            if (!dropDown->Visible() && control->OnClick) {
                control->OnClick();
            }
            if (dropDown->Visible()) {
                FocusEntry(*dropDown, nullptr, 1);
            }
            return true;
        }
        if (header != nullptr) {
            FocusEntry(*header->DropDown(), control, 1);
            return true;
        }
        return false;
    case Qt::Key_Up:
        if (header != nullptr) {
            FocusEntry(*header->DropDown(), control, -1);
            return true;
        }
        return false;
    case Qt::Key_Escape:
        if (header != nullptr || (dropDown != nullptr && dropDown->Visible())) {
            // From an entry the owner is its header; from an open drop-down's own label it is that
            // label.
            ui::Label* owner = header != nullptr ? header : label;
            owner->CloseDropDown();
            Focus(*owner);
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace qtview
