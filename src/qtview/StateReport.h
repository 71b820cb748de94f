#pragma once

namespace app {
class TForm1;
}
namespace downloads {
class TForm6;
}

namespace qtview {

class WebEngineBrowser;

// For the integration tests: when ZINTARO_STATE_FILE names a file, the main window's state is
// written there after start-up and then twice a second: the stream list, what plays, the
// player's media element (its state, time, address and status line), when its page first
// painted, and a fingerprint of the auto-advance's last picture; and the download queue's rows with
// their status.
void StartStateReport(app::TForm1& form, downloads::TForm6& queue, WebEngineBrowser& browser);

} // namespace qtview
