#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// The playback volume of this program's own sound: a 32-bit value with the left channel in
// the low word and the right channel in the high word, each 0 to 65535.
class WaveVolume {
public:
    virtual ~WaveVolume() = default;
    // The current volume; nothing when there is no volume to control (no sound server).
    virtual std::optional<std::uint32_t> GetWaveVolume() = 0;
    // Sets the volume without waiting for it to be applied; false when there is no volume to
    // control. Of values set in quick succession only the latest need arrive.
    virtual bool SetWaveVolume(std::uint32_t value) = 0;
};

} // namespace platform
