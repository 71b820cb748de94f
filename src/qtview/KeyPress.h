#pragma once

#include "ui/Keys.h"

class QKeyEvent;

namespace qtview {

// A toolkit key press as the controls' key rules read it. Only printable text is passed on:
// Backspace, Delete and control characters type nothing into a search.
ui::KeyPress ToKeyPress(const QKeyEvent& event);

} // namespace qtview
