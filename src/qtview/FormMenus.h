#pragma once

#include "base/Signal.h"

#include <vector>

class QMenu;
class QMenuBar;
class QWidget;

namespace ui {
class MenuItem;
class PopupMenu;
} // namespace ui

namespace qtview {

// The menus of a form. The menu bar's submenus show check marks and follow their items' changes
// (captions change with the language); pop-up menus hold plain commands and are made anew at
// each opening. The model decides the check marks.

// Adds the form's main menu to the bar, in the menus' light colours. The subscriptions to the
// items' changes go to connections.
void FillMenuBar(
    QMenuBar* bar, const std::vector<ui::MenuItem*>& mainMenu, ui::Connections& connections);

// The widget's context menu, on the right button.
void AttachPopup(QWidget* widget, ui::PopupMenu& popup);

} // namespace qtview
