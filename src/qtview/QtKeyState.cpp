/*
 * Keeps two key flags up to date from the key events that pass through an application-wide filter,
 * so a query just reads a flag.
 */
#include "qtview/QtKeyState.h"

#include <QApplication>
#include <QKeyEvent>

namespace qtview {

QtKeyState::QtKeyState()
{
    // The application object must exist before this one is made.
    qApp->installEventFilter(this);
}

bool QtKeyState::IsKeyDown(platform::Key key) const
{
    switch (key) {
    case platform::Key::Enter:
        return enterDown_;
    case platform::Key::Delete:
        return deleteDown_;
    }
    return false;
}

bool QtKeyState::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        // Auto-repeat can send release and press pairs while the key is held; counting them would
        // make the flag flicker.
        if (!keyEvent->isAutoRepeat()
            && (keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter)) {
            enterDown_ = event->type() == QEvent::KeyPress;
        }
        if (!keyEvent->isAutoRepeat() && keyEvent->key() == Qt::Key_Delete) {
            deleteDown_ = event->type() == QEvent::KeyPress;
        }
    } else if (event->type() == QEvent::ApplicationDeactivate) {
        enterDown_ = false; // releases we will never see
        deleteDown_ = false;
    }
    // The base filter returns false, so watched events still reach their receivers.
    return QObject::eventFilter(watched, event);
}

} // namespace qtview
