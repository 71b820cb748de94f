#pragma once

#include <cstdint>

namespace platform {

// A volume word (0 to 65535) on a sound server's scale, whose full volume is norm, and back.
// Both round to nearest, so a word written reads back unchanged as long as norm >= 65535.
constexpr std::uint32_t WordToServerVolume(std::uint16_t word, std::uint32_t norm)
{
    return static_cast<std::uint32_t>(
        (static_cast<std::uint64_t>(word) * norm + 65535 / 2) / 65535);
}

constexpr std::uint16_t ServerVolumeToWord(std::uint32_t volume, std::uint32_t norm)
{
    const std::uint64_t word = (static_cast<std::uint64_t>(volume) * 65535 + norm / 2) / norm;
    return static_cast<std::uint16_t>(word > 65535 ? 65535 : word);
}

} // namespace platform
