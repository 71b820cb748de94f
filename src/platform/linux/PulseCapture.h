#pragma once

#include "platform/MciCommand.h"
#include "platform/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace platform {

// One run of recording a PulseAudio source into an open file: a record stream on a loop thread
// of its own. The server hands the sound over about a second at a time, and it goes to the file
// in writes of that size, so a recording costs the program a few wakeups a second.
//
// Threads: the owner (the UI thread) calls Start, Stop and the destructor; the loop thread runs
// the callbacks. Every member below the pa_* objects is shared with the callbacks and guarded by
// the loop's lock.
class PulseCapture {
public:
    // The sound goes to `fd` from offset `written` on, up to `limit` bytes in all.
    PulseCapture(const WaveFormat& format, int fd, std::uint64_t written, std::uint64_t limit);
    // Ends at once, without waiting for what the server still holds.
    ~PulseCapture();
    PulseCapture(const PulseCapture&) = delete;
    PulseCapture& operator=(const PulseCapture&) = delete;

    // Connects and records `source`; fails with the server's text when there is no server or
    // no such source.
    Result Start(const std::string& source);
    // Takes what the server holds of the sound until now, writes it, and disconnects.
    void Stop();

    // Bytes in the file once stopped: `written` and what this run added.
    std::uint64_t Written() const { return written_; }
    // The server went away, or the file refused a write: the recording ended early.
    bool Lost() const { return lost_; }

private:
    static void OnContextState(pa_context* context, void* self);
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnRead(pa_stream* stream, std::size_t bytes, void* self);
    void Fail(const std::string& why);
    void Take(const void* data, std::size_t bytes);
    void Flush();
    void Drain();
    std::optional<std::uint64_t> GatheredBytes();
    bool Going() const;
    void End();

    WaveFormat format_;
    int fd_;
    std::uint64_t limit_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;

    std::uint64_t written_;
    std::vector<char> pending_; // taken, not yet in the file
    std::size_t fragmentBytes_;
    std::uint64_t received_ = 0; // every byte the stream gave, kept or not
    bool recording_ = false; // from the stream's start to the stop
    bool lost_ = false;
    // The stop's questions where the stream stands, and its time limit.
    enum class Timing { NotAsked, Asked, Known, Unknown };
    Timing timing_ = Timing::NotAsked;
    bool timedOut_ = false;
};

} // namespace platform
