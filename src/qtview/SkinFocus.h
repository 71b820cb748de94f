#pragma once

#include "ui/Controls.h"

#include <QHash>
#include <QLabel>
#include <QObject>

class QFocusEvent;
class QWidget;

namespace qtview {

// The focus mark of a skinned picture or label: a one-pixel dotted outline drawn inside the
// widget's own rectangle, so nothing moves. It shows only once the keyboard has brought the
// focus, as the window's first activation puts it on the first stop unasked.
class FocusOutline {
public:
    void FocusIn(const QFocusEvent* event);
    void Paint(QWidget* widget) const;

private:
    bool byKeyboard_ = false;
};

// A label of the skin: a plain label that can show the focus outline.
class SkinLabel : public QLabel {
public:
    explicit SkinLabel(QWidget* parent)
        : QLabel(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    FocusOutline outline_;
};

// The keys of the skinned pictures and labels that can be clicked: Space and Enter click; a
// label with a drop-down opens it with the arrow down (also Space and Enter, through its
// click), the arrows move between the drop-down's entries, Escape closes it and gives the
// focus back to its label. On a slider's knob the arrows step it.
class KeyboardButtons : public QObject {
public:
    explicit KeyboardButtons(QObject* parent)
        : QObject(parent)
    {
    }

    // Makes the widget a tab stop that answers the keys above.
    void Watch(QWidget* widget, ui::Control& control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ui::Label* HeaderOf(const ui::Control& entry) const;
    void FocusEntry(const ui::Panel& panel, const ui::Control* from, int step);
    void Focus(const ui::Control& control);

    QHash<QObject*, ui::Control*> controls_;
    QHash<const ui::Control*, QWidget*> widgets_;
};

} // namespace qtview
