#pragma once

#include <string>

namespace platform {

// The recording device, driven by command strings on an alias, as the recording window sends
// them: "OPEN NEW TYPE WAVEAUDIO ALIAS mysound", "set mysound time format ms bitspersample 16
// Channels 2 samplespersec 44100", "RECORD mysound", "STOP mysound", "SAVE mysound "PATH"",
// "CLOSE mysound". Keywords in any letter case. UI thread.
class Mci {
public:
    virtual ~Mci() = default;
    // 0 when the command was carried out, else an error number (kMci...).
    virtual int SendString(const std::string& command) = 0;
};

inline constexpr int kMciOk = 0;
inline constexpr int kMciUnknownCommand = 261;
inline constexpr int kMciInvalidDevice = 263;
inline constexpr int kMciDeviceOpen = 289; // the alias is open already
inline constexpr int kMciBadParameter = 274;
inline constexpr int kMciNoSoundServer = 346; // the sound server could not be reached or was lost
inline constexpr int kMciFileNotSaved = 286;

} // namespace platform
