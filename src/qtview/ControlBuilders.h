#pragma once

#include "ui/Controls.h"

#include <QString>

#include <functional>
#include <string>

class QScrollArea;
class QWidget;

namespace ui {
class ComboBox;
class ListBox;
} // namespace ui

namespace qtview {

class Pictures;

// One builder per kind of control: each makes the control's widget and binds the two, the
// widget following the control's changes and handing what the user does back to it. FormView
// walks the form, calls them and gives every widget what all controls share (geometry, mouse,
// focus, hints, pop-up menus). The subscriptions a builder makes go to connections, which the
// view ends before its widgets go.

QString Text(const std::string& text);
// Places, enables and shows the widget as its control says.
void SyncGeometry(QWidget* widget, const ui::Control& control);

QWidget* BuildPanel(ui::Panel& panel, QWidget* parent);
QWidget* BuildPicture(
    ui::Image& image, const Pictures& pictures, QWidget* parent, ui::Connections& connections);
QWidget* BuildLabel(ui::Label& label, QWidget* parent, ui::Connections& connections);
QWidget* BuildListBox(ui::ListBox& list, QWidget* parent, ui::Connections& connections);
QWidget* BuildEdit(ui::Edit& edit, QWidget* parent, ui::Connections& connections);
QWidget* BuildCheckBox(ui::CheckBox& box, QWidget* parent, ui::Connections& connections);
QWidget* BuildComboBox(ui::ComboBox& box, QWidget* parent, ui::Connections& connections);

// A scroll box, already placed and following its control: its children go in inner, and fit
// sizes inner to them once they are built.
struct ScrollBoxWidgets {
    QScrollArea* area = nullptr;
    QWidget* inner = nullptr;
    std::function<void()> fit;
};
ScrollBoxWidgets BuildScrollBox(ui::ScrollBox& box, QWidget* parent, ui::Connections& connections);

// A black area for a control whose content is shown by a widget made elsewhere, when there is
// none.
QWidget* BuildBlank(QWidget* parent);

} // namespace qtview
