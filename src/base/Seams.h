#pragma once

#include "platform/WindowSession.h"

namespace platform {
class Autostart;
class Browser;
class ChildProcesses;
class Clock;
class DesktopSettings;
class DesktopView;
class Dialogs;
class FileAssociations;
class Files;
class KeyState;
class MediaPlayerService;
class Mci;
class ProgramFiles;
class ScreenSaver;
class Shell;
class UpdateSystem;
class UrlDownload;
class WaveVolume;
class WebQuery;
} // namespace platform

namespace ui {
class TextMetrics;
}

namespace downloads {
struct RetryPlan;
}

namespace app {

class WaitLoops;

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
    // The desktop's side: starting with the session, the program's file types.
    platform::Autostart& autostart;
    platform::FileAssociations& associations;
    // The volume of the program's own sound.
    platform::WaveVolume& volume;
    // The external player window's player, ExternalStream.
    platform::Browser& externalBrowser;
    // The updater's transfers, signature checks and script start; no updater without it.
    platform::UpdateSystem* update = nullptr;
    // The desktop's background and icon view, for the video desktop; without them the mode
    // cannot run.
    platform::DesktopSettings* desktopSettings = nullptr;
    platform::DesktopView* desktopView = nullptr;
    // The waits that process window messages, as the dialogs above count them; the program
    // object keeps its own count without it.
    WaitLoops* waits = nullptr;
    // The desktop's media controls and its screensaver; none without them.
    platform::MediaPlayerService* mediaPlayer = nullptr;
    platform::ScreenSaver* screenSaver = nullptr;
    // When a failed transfer tries again; the usual plan without it.
    const downloads::RetryPlan* retries = nullptr;
    // The station search's queries of the radio directory; no station search without it.
    platform::WebQuery* directory = nullptr;
    // What the window system lets the windows do.
    platform::WindowSession session = platform::WindowSession::X11;
};

} // namespace app
