#pragma once

class QWidget;

namespace qtview {

// For the integration tests: when ZINTARO_LAYOUT_FILE names a file, the main window's state
// and the place of each of its named widgets, in window coordinates, are written there
// whenever they change.
void StartLayoutReport(QWidget* window);

} // namespace qtview
