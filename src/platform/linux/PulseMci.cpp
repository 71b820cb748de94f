#include "platform/linux/PulseMci.h"

#include "platform/linux/FileDescriptor.h"

#include <pulse/error.h>
#include <pulse/simple.h>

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
        platform::WaveFormat wanted = format_;
        wanted.bitsPerSample = command->bitsPerSample.value_or(wanted.bitsPerSample);
        wanted.channels = command->channels.value_or(wanted.channels);
        wanted.samplesPerSecond = command->samplesPerSecond.value_or(wanted.samplesPerSecond);
        if (!ValidFormat(wanted) || capture_.joinable()) {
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
    if (capture_.joinable()) {
        return kMciOk;
    }
    if (tempFd_ < 0) {
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::mt19937 random(std::random_device {}());
        for (int attempt = 0; attempt < 100 && tempFd_ < 0; ++attempt) {
            std::string name = kTempPrefix;
            for (int i = 0; i < 8; ++i) {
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
    // Connecting is quick and tells at once whether there is a sound server at all.
    pa_sample_spec spec {};
    spec.format = format_.bitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    spec.channels = static_cast<std::uint8_t>(format_.channels);
    spec.rate = static_cast<std::uint32_t>(format_.samplesPerSecond);
    int error = 0;
    pa_simple* probe = pa_simple_new(nullptr, "Zintaro", PA_STREAM_RECORD, kMonitor, "Recording",
        &spec, nullptr, nullptr, &error);
    if (probe == nullptr) {
        std::fprintf(stderr, "Zintaro: recording: %s\n", pa_strerror(error));
        lost_ = true;
        return kMciNoSoundServer;
    }
    pa_simple_free(probe);
    stop_ = false;
    lost_ = false;
    capture_ = std::thread([this] { Capture(kMonitor); });
    return kMciOk;
}

void PulseMci::Capture(std::string device)
{
    pa_sample_spec spec {};
    spec.format = format_.bitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    spec.channels = static_cast<std::uint8_t>(format_.channels);
    spec.rate = static_cast<std::uint32_t>(format_.samplesPerSecond);
    // Delivered a tenth of a second at a time: the server's default holds back seconds, which
    // a stop would lose.
    pa_buffer_attr buffering {};
    buffering.maxlength = static_cast<std::uint32_t>(-1);
    buffering.fragsize
        = static_cast<std::uint32_t>(format_.BytesPerFrame() * format_.samplesPerSecond / 10);
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "Zintaro", PA_STREAM_RECORD, device.c_str(),
        "Recording", &spec, nullptr, &buffering, &error);
    if (stream == nullptr) {
        lost_ = true;
        return;
    }
    const std::uint64_t most = platform::MaxWaveDataBytes(format_);
    // A tenth of a second a read: a stop is heard that soon.
    std::vector<char> buffer(static_cast<std::size_t>(format_.BytesPerFrame())
        * static_cast<std::size_t>(format_.samplesPerSecond / 10));
    while (!stop_) {
        if (pa_simple_read(stream, buffer.data(), buffer.size(), &error) < 0) {
            std::fprintf(stderr, "Zintaro: recording: %s\n", pa_strerror(error));
            lost_ = true;
            break;
        }
        // At the wave file's size limit the sound is no longer taken; what there is stays.
        const std::uint64_t room = most - bytes_;
        const std::size_t take
            = static_cast<std::size_t>(std::min<std::uint64_t>(room, buffer.size()));
        if (take > 0) {
            if (!WriteFully(tempFd_, buffer.data(), take)) {
                lost_ = true;
                break;
            }
            bytes_ += take;
        }
    }
    pa_simple_free(stream);
}

int PulseMci::Stop()
{
    if (!capture_.joinable()) {
        return kMciOk;
    }
    stop_ = true;
    capture_.join();
    return lost_ ? kMciNoSoundServer : kMciOk;
}

int PulseMci::Save(const std::string& path)
{
    Stop();
    if (tempFd_ < 0) {
        return kMciFileNotSaved;
    }
    // The sound server never gave a sound: an empty wave file would become a silent MP3 that
    // passes for a recording.
    if (lost_ && bytes_ == 0) {
        return kMciNoSoundServer;
    }
    const std::string part = path + ".part";
    const int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        return kMciFileNotSaved;
    }
    const auto data = static_cast<std::uint32_t>(bytes_.load());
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
    ok = ::close(out) == 0 && ok && ::rename(part.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(part.c_str());
        return kMciFileNotSaved;
    }
    return lost_ ? kMciNoSoundServer : kMciOk;
}

void PulseMci::Discard()
{
    if (capture_.joinable()) {
        stop_ = true;
        capture_.join();
    }
    if (tempFd_ >= 0) {
        ::close(tempFd_);
        tempFd_ = -1;
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
    bytes_ = 0;
}

} // namespace platform
