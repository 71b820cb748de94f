#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// One command string of the recording device, taken apart. Keywords in any letter case; the
// alias as written.
struct MciCommand {
    enum class Verb { Open, Set, Record, Stop, Save, Close };
    Verb verb = Verb::Open;
    std::string alias;
    // OPEN: NEW TYPE WAVEAUDIO.
    bool newWaveAudio = false;
    // SET: what it names; the rest stays as it was.
    std::optional<int> bitsPerSample;
    std::optional<int> channels;
    std::optional<int> samplesPerSecond;
    // SAVE: the file, its quotes taken off.
    std::string path;
};

// Nothing when the text is no command this device knows.
std::optional<MciCommand> ParseMciCommand(std::string_view text);

struct WaveFormat {
    int bitsPerSample = 16;
    int channels = 2;
    int samplesPerSecond = 44100;
    int BytesPerFrame() const { return bitsPerSample / 8 * channels; }
};

// The 44 bytes before the samples of a RIFF wave file of PCM data.
std::string WaveHeader(const WaveFormat& format, std::uint32_t dataBytes);

// The most sound bytes a wave file can hold: its sizes are 32-bit. At 16-bit stereo 44.1 kHz
// that is about 6.7 hours; whole frames only.
std::uint32_t MaxWaveDataBytes(const WaveFormat& format);

} // namespace platform
