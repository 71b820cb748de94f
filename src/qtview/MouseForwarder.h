#pragma once

#include "ui/Controls.h"

#include <QHash>
#include <QObject>
#include <QPoint>

class QMouseEvent;
class QWidget;

namespace qtview {

// Turns the toolkit's mouse events on a form's widgets into the controls' handlers, and moves
// the window by hand when the form asks for a move the window system will not do.
class MouseForwarder : public QObject {
public:
    explicit MouseForwarder(QWidget* window);

    void Watch(QWidget* widget, ui::Control& control);

    // Runs inside the press handler. The window manager's move grabs the pointer: started at
    // the press it would take the second click of a quick double-click (a touchpad tap), and
    // the header would never maximise. So a left press only arms it, and the first motion past
    // the drag distance starts it. A window manager moves with the left button only; bare X has
    // none to ask, and the right button moves by hand at once.
    void Move(ui::MouseButton button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StartArmedMove(const QMouseEvent* me);
    ui::MouseEvent InWindow(QObject* watched, const QMouseEvent* me) const;

    QWidget* window_;
    QHash<QObject*, ui::Control*> controls_;
    QPoint pressGlobal_;
    QPoint grabOffset_;
    bool moveArmed_ = false; // a left press on a drag area, waiting for the drag distance
    bool movingByHand_ = false;
};

} // namespace qtview
