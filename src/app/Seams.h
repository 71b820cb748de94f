#pragma once

namespace platform {
class Files;
class Clock;
class Dialogs;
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
};

} // namespace app
