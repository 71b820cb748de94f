#pragma once

#include <array>
#include <string>
#include <vector>

namespace platform {

// What this program puts into its own environment for itself and the web engine's helper
// processes: the marking of its sound streams, the engine's drawing and its switches.
inline constexpr std::array<const char*, 5> kOwnEnvironment { "PULSE_PROP_OVERRIDE",
    "QT_QUICK_BACKEND", "QT_XCB_GL_INTEGRATION", "QTWEBENGINE_CHROMIUM_FLAGS",
    "QTWEBENGINE_DISABLE_SANDBOX" };

// Notes those variables as the user started the program with them; main() calls it before it
// changes any of them. A later call takes a new note.
void NoteUserEnvironment();

// The environment for a program this one starts: ours, with each of our own variables as the
// user had it. A browser opened from a link must not pass for this program at the sound server
// (the volume slider would set its sound), nor draw as our engine was told to. Without a note
// it is our environment as it is. Built before the start, as posix_spawn wants it whole.
class ChildEnvironment {
public:
    ChildEnvironment();
    ChildEnvironment(const ChildEnvironment&) = delete;
    ChildEnvironment& operator=(const ChildEnvironment&) = delete;

    char** Get() { return pointers_.data(); }

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

} // namespace platform
