#pragma once

#include "platform/Desktop.h"

#include <optional>
#include <string>

namespace platform {
class Browser;
class Files;
} // namespace platform

namespace desktop {

// The file, in the program folder, that keeps the user's background settings while the mode
// is on, so that a start after a crash can put them back.
inline constexpr const char* kSavedDesktopFile = "VideoDesktop.saved";

std::string SerializeSavedDesktop(const platform::SavedDesktop& saved);
std::optional<platform::SavedDesktop> ParseSavedDesktop(const std::string& text);

// The video desktop: the playing video painted onto the desktop behind its icons, on a black
// background, and the user's background put back when it ends. UI thread.
class VideoDesktop {
public:
    VideoDesktop(platform::DesktopSettings& settings, platform::DesktopView& view,
        platform::Browser& player, platform::Files& files, std::string programFolder);

    enum class Start {
        Started,
        NotAVideo, // the current stream is not the video site's: line 10
        Unavailable, // nothing drawn could show in this session: line 212
        NoSettings, // the background settings could not be read: nothing changed
    };
    Start SwitchOn(int currentType);
    // One frame; the mode ends at the first tick after the stream stopped being a video.
    void Tick(int currentType);
    void SwitchOff();
    bool On() const { return on_; }
    // Why the last SwitchOn gave NoSettings, when the system said: "" when the settings gave
    // no answer.
    const std::string& SettingsError() const { return settingsError_; }

    // At start: a mode that a crash left on is undone from the kept settings.
    void RecoverAfterCrash();

private:
    std::string SavedPath() const;

    platform::DesktopSettings& settings_;
    platform::DesktopView& view_;
    platform::Browser& player_;
    platform::Files& files_;
    const std::string programFolder_;
    bool on_ = false;
    bool attached_ = false;
    platform::SavedDesktop saved_;
    std::string settingsError_;
};

} // namespace desktop
