#pragma once

#include "ui/Controls.h"

class QWidget;

namespace qtview {

// What a screen reader is told of the skinned controls, through Qt's accessibility interfaces:
// a picture or label that can be clicked is a button with a press action, named by its
// caption, the caption of the label drawn on it, its hint or its accessible name; a label drawn
// on a picture is no object of its own. Installs its factory into Qt at the first call.
void MakeAccessibleButton(QWidget* widget, ui::Control& control);
void HideFromScreenReader(QWidget* widget);

} // namespace qtview
