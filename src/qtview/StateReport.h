#pragma once

namespace app {
class TForm1;
}
namespace directory {
class StationSearch;
}
namespace downloads {
class TForm6;
}

namespace qtview {

class WebEngineBrowser;

// For the integration tests: when ZINTARO_STATE_FILE names a file, the windows' state
// (app::StateReportText) is written there after start-up and then twice a second, with what only
// the view knows: the player's page address and media element (its state, time, address and
// status line), when its page first painted, the keyboard focus and a message box shown.
void StartStateReport(app::TForm1& form, downloads::TForm6& queue, WebEngineBrowser& browser,
    const directory::StationSearch* stations = nullptr);

} // namespace qtview
