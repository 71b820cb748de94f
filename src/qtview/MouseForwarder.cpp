/*
 * Filters the mouse events of watched widgets, calls the matching control's handlers and carries
 * out window moves. Watch fills the table that eventFilter looks controls up in. A press records
 * its place before the handler runs; that handler may call Move, which either arms a system move
 * or starts one by hand. Later motion then goes to the move first and to the controls only if none
 * is under way.
 */
#include "qtview/MouseForwarder.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

namespace qtview {
namespace {

// Motion events carry no button and so come out as Left; leftHeld tells whether it is really down.
ui::MouseButton ButtonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::RightButton:
        return ui::MouseButton::Right;
    case Qt::MiddleButton:
        return ui::MouseButton::Middle;
    default:
        return ui::MouseButton::Left;
    }
}

} // namespace

MouseForwarder::MouseForwarder(QWidget* window)
    : QObject(window)
    , window_(window)
{
}

void MouseForwarder::Watch(QWidget* widget, ui::Control& control)
{
    controls_.insert(widget, &control);
    // Without tracking, Qt sends moves only while a button is held, and hovering would go
    // unnoticed.
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
}

void MouseForwarder::Move(ui::MouseButton button)
{
    // Where in the window the pointer took hold. A press at 500, 320 on a window at 400, 300 gives
    // 100, 20; a pointer at 510, 330 then puts the window at 410, 310.
    grabOffset_ = pressGlobal_ - window_->pos();
    if (button == ui::MouseButton::Left && window_->windowHandle() != nullptr) {
        moveArmed_ = true;
        return;
    }
    movingByHand_ = true;
}

bool MouseForwarder::eventFilter(QObject* watched, QEvent* event)
{
    ui::Control* control = controls_.value(watched);
    if (control == nullptr) {
        return false;
    }
    // The tree handles its own mouse; it is only watched for moves over the stream list.
    const bool own = control->Kind() != ui::ControlKind::TreeView;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        // Before the handler, since Move may be called from it and reads this.
        pressGlobal_ = me->globalPosition().toPoint();
        if (own && control->OnMouseDown) {
            control->OnMouseDown(InWindow(watched, me));
        }
        // True ends the event here, so neither the widget nor its parents see it; the tree gets
        // false and handles the press itself.
        return own;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (moveArmed_) {
            StartArmedMove(me);
            return true;
        }
        if (movingByHand_) {
            window_->move(me->globalPosition().toPoint() - grabOffset_);
            return true;
        }
        if (own && control->OnMouseMoveAt) {
            ui::MouseEvent at = InWindow(watched, me);
            at.leftHeld = (me->buttons() & Qt::LeftButton) != 0;
            control->OnMouseMoveAt(at);
        }
        // The nearest control with a handler takes the move, starting at the one under the
        // pointer; those further up are not told.
        for (ui::Control* c = control; c != nullptr; c = c->Parent()) {
            if (c->OnMouseMove) {
                c->OnMouseMove();
                break;
            }
        }
        return own;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        moveArmed_ = false; // a click, not a drag
        if (movingByHand_) {
            // The move lasts until the last button is up, whichever was released first.
            if (me->buttons() == Qt::NoButton) {
                movingByHand_ = false;
            }
            return true;
        }
        if (!own) {
            return false;
        }
        if (control->OnMouseUp) {
            control->OnMouseUp(InWindow(watched, me));
        }
        // Qt sends the release to the widget that was pressed, even from outside it. Letting go
        // elsewhere calls off the click, though OnMouseUp has still run.
        const auto* widget = static_cast<QWidget*>(watched);
        if (me->button() == Qt::LeftButton && control->OnClick
            && widget->rect().contains(me->position().toPoint())) {
            control->OnClick();
        }
        return true;
    }
    case QEvent::MouseButtonDblClick:
        if (own && control->OnDblClick) {
            control->OnDblClick();
        }
        return own;
    default:
        return false;
    }
}

void MouseForwarder::StartArmedMove(const QMouseEvent* me)
{
    const QPoint now = me->globalPosition().toPoint();
    // The button went up without a release being seen here, so the move is dropped.
    if ((me->buttons() & Qt::LeftButton) == 0) {
        moveArmed_ = false;
        return;
    }
    // Horizontal and vertical distance are added: 6 across and 5 down make 11, enough for a drag
    // distance of 10.
    if ((now - pressGlobal_).manhattanLength()
        < QGuiApplication::styleHints()->startDragDistance()) {
        return;
    }
    moveArmed_ = false;
    // The window manager moves the window with the pointer from here on, keeping the spot
    // under it: the way to the drag distance is not made up.
    if (!window_->windowHandle()->startSystemMove()) {
        // The system refused, so the next motion moves the window with the offset Move has already
        // stored.
        movingByHand_ = true;
    }
}

ui::MouseEvent MouseForwarder::InWindow(QObject* watched, const QMouseEvent* me) const
{
    const QPoint p = static_cast<QWidget*>(watched)->mapTo(window_, me->position().toPoint());
    return ui::MouseEvent { ButtonOf(me->button()), p.x(), p.y() };
}

} // namespace qtview
