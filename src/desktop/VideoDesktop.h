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

// What the file keeps: the user's settings, and the settings as the mode left them once its
// picture showed, by which a later start tells whether the picture is still the background.
struct KeptDesktop {
    platform::SavedDesktop saved;
    std::optional<platform::SavedDesktop> shown; // none in a file of an older version
    bool operator==(const KeptDesktop&) const = default;
};

std::string SerializeSavedDesktop(const platform::SavedDesktop& saved);
std::optional<platform::SavedDesktop> ParseSavedDesktop(const std::string& text);
std::string SerializeKeptDesktop(const KeptDesktop& kept);
std::optional<KeptDesktop> ParseKeptDesktop(const std::string& text);

// The video desktop: the playing video painted onto the desktop behind its icons, on a black
// background, and the user's background put back when it ends. UI thread.
class VideoDesktop {
public:
    VideoDesktop(platform::DesktopSettings& settings, platform::DesktopView& view,
        platform::Browser& player, platform::Files& files, std::string programFolder,
        std::string backPicture = {});

    enum class Start {
        Started,
        NotAVideo, // the current stream is not the video site's: line 10
        Unavailable, // nothing drawn could show in this session: line 212
        NoSettings, // the background settings could not be read or kept: nothing changed
    };
    Start SwitchOn(int currentType);
    // One frame. At the first tick after the stream stopped being a video the mode ends; the
    // result is the reason when putting the background back failed then, else "". A failed end
    // is not tried again by the ticks, only by SwitchOff.
    [[nodiscard]] std::string Tick(int currentType);
    // Puts the user's background back and ends the mode; "" when done. On failure the mode stays
    // on, its kept file too, and the result is the reason: it can be tried again.
    [[nodiscard]] std::string SwitchOff();
    bool On() const { return on_; }
    // Why the last SwitchOn gave NoSettings, when the system said: "" when the settings gave
    // no answer.
    const std::string& SettingsError() const { return settingsError_; }

    // At start: a mode that a crash (or a failed end) left on is undone from the kept settings,
    // but only while the mode's picture is still the background: one the user set since stays.
    void RecoverAfterCrash();

private:
    enum class Kept { None, StillShown, ChangedSince, CannotTell };
    // Whether the kept file's mode still shows its picture; `kept` gets the file's content.
    Kept JudgeKept(KeptDesktop& kept);
    std::string SavedPath() const;

    platform::DesktopSettings& settings_;
    platform::DesktopView& view_;
    platform::Browser& player_;
    platform::Files& files_;
    const std::string programFolder_;
    // Back.jpg: the updated or the shipped one.
    const std::string backPicture_;
    bool on_ = false;
    bool attached_ = false;
    bool endFailed_ = false; // the last end could not put the background back
    platform::SavedDesktop saved_;
    std::string settingsError_;
};

} // namespace desktop
