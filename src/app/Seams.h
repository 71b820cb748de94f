#pragma once

namespace platform {
class Browser;
class ChildProcesses;
class Clock;
class Dialogs;
class Files;
class KeyState;
class Mci;
class ProgramFiles;
class Shell;
class UpdateSystem;
class UrlDownload;
} // namespace platform

namespace ui {
class TextMetrics;
}

namespace app {

// The outside services the windows use, made by the composition root.
struct Seams {
    platform::Files& files;
    platform::Clock& clock;
    platform::Dialogs& dialogs;
    ui::TextMetrics& metrics;
    platform::Shell& shell;
    platform::KeyState& keys;
    // The main window's player, Runningstream.
    platform::Browser& mainBrowser;
    // The downloads' transfers and converters.
    platform::UrlDownload& net;
    platform::ChildProcesses& children;
    platform::ProgramFiles& programFiles;
    // The recording device.
    platform::Mci& mci;
    // The updater's transfers, signature checks and script start; no updater without it.
    platform::UpdateSystem* update = nullptr;
};

} // namespace app
