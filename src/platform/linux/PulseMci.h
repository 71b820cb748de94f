#pragma once

#include "platform/Mci.h"
#include "platform/MciCommand.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class PulseCapture;

// The recording device over PulseAudio (or PipeWire's PulseAudio service): it records what the
// computer plays, from the monitor of the default output, on a thread of its own into a hidden
// temporary file in the given folder; SAVE writes a RIFF wave file from it. One alias at a time.
class PulseMci final : public Mci {
public:
    // folder: where recordings are kept while they run (MyFiles), ending with "/". Leftovers of
    // a run that was killed are removed here.
    explicit PulseMci(std::string folder);
    ~PulseMci() override;
    PulseMci(const PulseMci&) = delete;
    PulseMci& operator=(const PulseMci&) = delete;

    int SendString(const std::string& command) override;

private:
    int Record();
    int Stop();
    int Save(const std::string& path);
    void Discard();

    std::string folder_;
    std::string alias_; // empty: no device open
    platform::WaveFormat format_;
    std::string tempPath_;
    int tempFd_ = -1;
    std::unique_ptr<PulseCapture> capture_; // while recording
    bool lost_ = false;
    std::uint64_t bytes_ = 0; // in the temporary file, once stopped
};

} // namespace platform
