#pragma once

#include <optional>
#include <string>

namespace directory {
class StationSearch;
}

namespace downloads {
class TForm6;
}

namespace app {

class TForm1;

// What only the view knows, asked of the browser and the toolkit each time the report is made.
struct ViewFacts {
    // The player page's address.
    std::string location;
    // The player's media element: state, time, address and status line, separated by "|";
    // "none" when the page holds no player.
    std::string media;
    // When the page drew its first content (Unix milliseconds); "" before it has.
    std::string painted;
    // The name of the nearest named widget holding the keyboard focus; "" when none has it.
    std::string focus;
    // The text of the message box shown over the program, when one is.
    std::optional<std::string> message;
};

// The windows' state as the integration tests, the start-up benchmark and automation read it,
// one "Name: value" line each: the main window's captions, stream, timer and player, a fingerprint
// of the auto-advance's last picture, the stream list, the download queue's rows with their
// status, the station search's rows, the update screen, the focus and any message shown.
std::string StateReportText(const TForm1& form, const downloads::TForm6& queue,
    const ViewFacts& view, const directory::StationSearch* stations = nullptr);

} // namespace app
