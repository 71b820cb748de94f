#pragma once

#include "platform/WaveVolume.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

struct pa_context;
struct pa_operation;
struct pa_mainloop;
struct pa_time_event;

namespace platform {

// What marks this program's sound streams to the sound server; main() puts the same into
// PULSE_PROP_OVERRIDE before the web engine starts, so the engine's helper processes carry it.
inline constexpr const char* kPulseApplicationName = "Zintaro";
inline constexpr const char* kPulseApplicationId = "zintaro";
inline constexpr const char* kPulsePropOverride
    = "application.name='Zintaro' application.id='zintaro'";

// The PulseAudio volume of the streams marked with this program's application id, never the
// master volume. The level is also given to the server's stream-restore memory under that id,
// which is where it is read from at the next start. Every PulseAudio call runs on a thread of
// its own, so the UI thread never waits for the server except for the one reading at start-up.
// A server that goes away (restarted by an upgrade, or by hand) is connected to again once it
// is back; a level set meanwhile reaches it then.
//
// Threads: the loop thread owns every pa_* object and level_; the members under mutex_ are
// shared with the UI thread; pending_ is handed over by one atomic exchange.
class PulseVolume : public WaveVolume {
public:
    PulseVolume();
    ~PulseVolume() override;
    PulseVolume(const PulseVolume&) = delete;
    PulseVolume& operator=(const PulseVolume&) = delete;

    // Waits until the server answered (or a few seconds passed) on the first call.
    std::optional<std::uint32_t> GetWaveVolume() override;
    bool SetWaveVolume(std::uint32_t value) override;

private:
    enum class Outcome { Waiting, Connected, Failed };
    static constexpr std::uint64_t kNothingPending = ~std::uint64_t { 0 };

    void Run();
    // Loop thread: a new connection, the old one dropped; never from the old one's callbacks.
    void Connect();
    void ConnectLater();
    // Interrupts the loop's wait, from any thread; nothing once the loop has ended.
    void Wake();
    void SetOutcome(Outcome outcome);
    void ApplyPending();
    void ApplyToStream(std::uint32_t index);
    void ApplyToAllStreams();
    static void OnState(pa_context* context, void* self);

    // Loop thread.
    pa_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    std::optional<std::uint32_t> level_;
    bool readDone_ = false;
    pa_operation* lastWrite_ = nullptr; // the latest write to the server's memory
    pa_time_event* reconnect_ = nullptr;
    std::uint64_t retryDelayUs_ = 0;

    // Shared.
    std::atomic<bool> quit_ { false };
    std::atomic<std::uint64_t> pending_ { kNothingPending };
    std::mutex wakeMutex_;
    pa_mainloop* wakeable_ = nullptr; // under wakeMutex_: the loop while it may be woken
    std::mutex mutex_;
    std::condition_variable answered_;
    Outcome outcome_ = Outcome::Waiting; // under mutex_
    std::optional<std::uint32_t> known_; // under mutex_: the remembered or last set level
    std::thread thread_;
};

} // namespace platform
