#pragma once

#include "platform/MediaPlayer.h"

#include <cstdint>

namespace qtview {

// org.freedesktop.ScreenSaver on the session bus. Without a bus or a screensaver there,
// nothing is held and nothing is said.
class DBusScreenSaver final : public platform::ScreenSaver {
public:
    DBusScreenSaver() = default;
    // Gives back what is still held.
    ~DBusScreenSaver() override;
    DBusScreenSaver(const DBusScreenSaver&) = delete;
    DBusScreenSaver& operator=(const DBusScreenSaver&) = delete;

    void Inhibit(const std::string& reason) override;
    void Release() override;

private:
    bool held_ = false;
    std::uint32_t cookie_ = 0;
};

} // namespace qtview
