/*
 * Translates a Qt key event into the ui::KeyPress that the controls read. ToKeyPress maps the key
 * through KeyOf, adds the text if Printable accepts it, copies three modifiers and stamps the
 * time. The clock, started by the first press, is the only state kept between calls.
 */
#include "qtview/KeyPress.h"

#include <QElapsedTimer>
#include <QKeyEvent>

namespace qtview {
namespace {

ui::Key KeyOf(int key)
{
    switch (key) {
    case Qt::Key_Up:
        return ui::Key::Up;
    case Qt::Key_Down:
        return ui::Key::Down;
    case Qt::Key_Left:
        return ui::Key::Left;
    case Qt::Key_Right:
        return ui::Key::Right;
    case Qt::Key_Home:
        return ui::Key::Home;
    case Qt::Key_End:
        return ui::Key::End;
    case Qt::Key_PageUp:
        return ui::Key::PageUp;
    case Qt::Key_PageDown:
        return ui::Key::PageDown;
    case Qt::Key_Plus:
        return ui::Key::Plus;
    case Qt::Key_Minus:
        return ui::Key::Minus;
    case Qt::Key_Space:
        return ui::Key::Space;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return ui::Key::Enter;
    case Qt::Key_Escape:
        return ui::Key::Escape;
    case Qt::Key_F4:
        return ui::Key::F4;
    case Qt::Key_Insert:
        return ui::Key::Insert;
    case Qt::Key_Delete:
        return ui::Key::Delete;
    // Letters and digits end up here too; the text of the press tells them apart.
    default:
        return ui::Key::Other;
    }
}

// One unprintable character rejects the whole text, and so does an empty one, as from a bare
// Shift.
bool Printable(const QString& text)
{
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        if (!c.isPrint()) {
            return false;
        }
    }
    return true;
}

} // namespace

ui::KeyPress ToKeyPress(const QKeyEvent& event)
{
    // The event's own time stamp is missing on synthetic events; a clock of our own serves all.
    static QElapsedTimer clock;
    if (!clock.isValid()) {
        clock.start();
    }
    ui::KeyPress press;
    press.key = KeyOf(event.key());
    if (event.key() != Qt::Key_Backspace && event.key() != Qt::Key_Delete
        && Printable(event.text())) {
        press.text = event.text().toStdString();
    }
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    press.ctrl = (modifiers & Qt::ControlModifier) != 0;
    press.alt = (modifiers & Qt::AltModifier) != 0;
    press.meta = (modifiers & Qt::MetaModifier) != 0;
    // Milliseconds since the first press handled here, not a time of day: only the difference
    // between two presses means anything.
    press.timeMs = static_cast<std::uint64_t>(clock.elapsed());
    return press;
}

} // namespace qtview
