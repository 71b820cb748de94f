#pragma once

#include "platform/KeyState.h"

#include <QObject>

namespace qtview {

// Follows the keyboard through the application's key events, so a handler can ask whether a
// key is down at this moment.
class QtKeyState : public QObject, public platform::KeyState {
public:
    QtKeyState();
    bool IsKeyDown(platform::Key key) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool enterDown_ = false;
    bool deleteDown_ = false;
};

} // namespace qtview
