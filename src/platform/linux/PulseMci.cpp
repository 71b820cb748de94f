/*
 * Turns MCI command strings into recordings of what the computer plays. SendString() parses each
 * text, checks it against the one open alias and hands the work to Record(), Stop() or Save().
 * Sound collects in one temporary file whose descriptor outlives a stop, so several rounds of
 * record and stop build one recording. Save() copies it behind a wave header, and Discard() throws
 * it away on close or destruction. An open has to come first, and a record before a save.
 */
#include "platform/linux/PulseMci.h"

#include "platform/linux/FileDescriptor.h"
#include "platform/linux/PulseCapture.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr const char* kTempPrefix = ".Stream-";
constexpr const char* kTempSuffix = ".rec";
// What the computer plays: the default output's monitor, not the default input, which is
// usually a microphone.
constexpr const char* kMonitor = "@DEFAULT_MONITOR@";

bool ValidFormat(const platform::WaveFormat& f)
{
    return (f.bitsPerSample == 8 || f.bitsPerSample == 16) && (f.channels == 1 || f.channels == 2)
        && f.samplesPerSecond >= 8000 && f.samplesPerSecond <= 192000;
}

} // namespace

PulseMci::PulseMci(std::string folder)
    : folder_(std::move(folder))
{
    if (DIR* dir = ::opendir(folder_.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.starts_with(kTempPrefix) && name.ends_with(kTempSuffix)) {
                ::unlink((folder_ + name).c_str());
            }
        }
        ::closedir(dir);
    }
}

PulseMci::~PulseMci()
{
    Discard();
}

int PulseMci::SendString(const std::string& text)
{
    const auto command = platform::ParseMciCommand(text);
    if (!command) {
        return kMciUnknownCommand;
    }
    using Verb = platform::MciCommand::Verb;
    if (command->verb == Verb::Open) {
        if (!alias_.empty()) {
            return kMciDeviceOpen; // a recording under way goes on
        }
        if (!command->newWaveAudio) {
            return kMciInvalidDevice;
        }
        alias_ = command->alias;
        format_ = {};
        return kMciOk;
    }
    if (alias_.empty() || command->alias != alias_) {
        return kMciInvalidDevice;
    }
    switch (command->verb) {
    case Verb::Set: {
        // Changes go into a copy, so a refused set leaves format_ as it was, and what the command
        // does not name keeps its value. During a recording every set is refused, as the running
        // capture was built with format_.
        platform::WaveFormat wanted = format_;
        wanted.bitsPerSample = command->bitsPerSample.value_or(wanted.bitsPerSample);
        wanted.channels = command->channels.value_or(wanted.channels);
        wanted.samplesPerSecond = command->samplesPerSecond.value_or(wanted.samplesPerSecond);
        if (!ValidFormat(wanted) || capture_ != nullptr) {
            return kMciBadParameter;
        }
        format_ = wanted;
        return kMciOk;
    }
    case Verb::Record:
        return Record();
    case Verb::Stop:
        return Stop();
    case Verb::Save:
        return Save(command->path);
    case Verb::Close:
        Discard();
        alias_.clear();
        return kMciOk;
    case Verb::Open:
        break;
    }
    return kMciUnknownCommand;
}

int PulseMci::Record()
{
    if (capture_ != nullptr) {
        return kMciOk;
    }
    // A file still open from an earlier stop is used again, and bytes_ with it; a new one starts
    // at 0.
    if (tempFd_ < 0) {
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::mt19937 random(std::random_device {}());
        // O_EXCL fails with EEXIST when the name is taken, and only then is another name worth
        // trying. An error such as a missing folder would come back each time, so it ends the
        // loop.
        for (int attempt = 0; attempt < 100 && tempFd_ < 0; ++attempt) {
            std::string name = kTempPrefix;
            for (int i = 0; i < 8; ++i) {
                // sizeof counts the closing NUL: 37 - 1 gives 36, so the index runs from 0 to 35.
                name += kLetters[random() % (sizeof kLetters - 1)];
            }
            tempPath_ = folder_ + name + kTempSuffix;
            tempFd_ = ::open(tempPath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (tempFd_ < 0 && errno != EEXIST) {
                break;
            }
        }
        if (tempFd_ < 0) {
            tempPath_.clear();
            return kMciFileNotSaved;
        }
        bytes_ = 0;
    }
    // A recording after a stop goes on at the end of what there is.
    auto capture = std::make_unique<PulseCapture>(
        format_, tempFd_, bytes_, platform::MaxWaveDataBytes(format_));
    if (const Result started = capture->Start(kMonitor); !started) {
        std::fprintf(stderr, "Zintaro: recording: %s\n", started.error().c_str());
        // capture_ stays null and the temporary file stays open, so a later record can try again.
        lost_ = true;
        return kMciNoSoundServer;
    }
    lost_ = false;
    capture_ = std::move(capture);
    return kMciOk;
}

int PulseMci::Stop()
{
    if (capture_ == nullptr) {
        return kMciOk;
    }
    capture_->Stop();
    // Both results are read before the reset destroys their owner. bytes_ is replaced, not added
    // to, and is the start offset of the next capture.
    bytes_ = capture_->Written();
    lost_ = capture_->Lost();
    capture_.reset();
    return lost_ ? kMciNoSoundServer : kMciOk;
}

int PulseMci::Save(const std::string& path)
{
    // Ends a running capture first, so that bytes_ and lost_ are settled before they are used
    // below.
    Stop();
    if (tempFd_ < 0) {
        return kMciFileNotSaved;
    }
    // The sound server never gave a sound: an empty wave file would become a silent MP3 that
    // passes for a recording.
    if (lost_ && bytes_ == 0) {
        return kMciNoSoundServer;
    }
    // Written beside the target and renamed at the end, so a failed copy leaves an earlier file at
    // path untouched.
    const std::string part = path + ".part";
    const int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        return kMciFileNotSaved;
    }
    const auto data = static_cast<std::uint32_t>(bytes_);
    const std::string header = platform::WaveHeader(format_, data);
    bool ok = WriteFully(out, header.data(), header.size());
    std::vector<char> buffer(1 << 20);
    off_t offset = 0;
    while (ok && offset < static_cast<off_t>(data)) {
        const ssize_t got = ::pread(tempFd_, buffer.data(), buffer.size(), offset);
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = WriteFully(out, buffer.data(), static_cast<std::size_t>(got));
        offset += got;
    }
    // close() stands first so that the descriptor is released even after a failed write; the
    // rename happens only if the copy and the close went well.
    ok = ::close(out) == 0 && ok && ::rename(part.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(part.c_str());
        return kMciFileNotSaved;
    }
    // With lost_ set the file is still in place, holding the sound that did arrive.
    return lost_ ? kMciNoSoundServer : kMciOk;
}

void PulseMci::Discard()
{
    // The capture was given tempFd_, so it has to go before the descriptor is closed.
    capture_.reset(); // what the server still holds goes with the recording
    if (tempFd_ >= 0) {
        ::close(tempFd_);
        tempFd_ = -1;
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
    bytes_ = 0;
}

} // namespace platform
