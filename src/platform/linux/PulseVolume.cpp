#include "platform/linux/PulseVolume.h"

#include "platform/VolumeScale.h"

#include <pulse/ext-stream-restore.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

namespace platform {
namespace {

// The stream-restore key of every stream with our application id.
const std::string kRestoreKey = std::string("sink-input-by-application-id:") + kPulseApplicationId;

// Waits between attempts to reach a server that went away: soon at first, as a restart takes a
// moment, then less often while none is there.
constexpr std::uint64_t kFirstRetryUs = 500 * PA_USEC_PER_MSEC;
constexpr std::uint64_t kLongestRetryUs = 5 * PA_USEC_PER_SEC;

pa_cvolume StereoVolume(std::uint32_t value)
{
    pa_cvolume volume;
    pa_cvolume_init(&volume);
    volume.channels = 2;
    volume.values[0]
        = WordToServerVolume(static_cast<std::uint16_t>(value & 0xFFFFu), PA_VOLUME_NORM);
    volume.values[1] = WordToServerVolume(static_cast<std::uint16_t>(value >> 16), PA_VOLUME_NORM);
    return volume;
}

pa_channel_map StereoMap()
{
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    return map;
}

// A volume in any channel layout as left and right words.
std::optional<std::uint32_t> Words(const pa_cvolume& volume, const pa_channel_map& map)
{
    if (!pa_cvolume_valid(&volume) || !pa_channel_map_valid(&map)
        || map.channels != volume.channels) {
        return std::nullopt;
    }
    pa_cvolume stereo = volume;
    const pa_channel_map to = StereoMap();
    if (pa_cvolume_remap(&stereo, &map, &to) == nullptr) {
        return std::nullopt;
    }
    const std::uint32_t left = ServerVolumeToWord(stereo.values[0], PA_VOLUME_NORM);
    const std::uint32_t right = ServerVolumeToWord(stereo.values[1], PA_VOLUME_NORM);
    return left | (right << 16);
}

bool IsOurs(const pa_proplist* properties)
{
    const char* id = pa_proplist_gets(properties, PA_PROP_APPLICATION_ID);
    return id != nullptr && std::strcmp(id, kPulseApplicationId) == 0;
}

void Drop(pa_operation* operation)
{
    if (operation != nullptr) {
        pa_operation_unref(operation);
    }
}

} // namespace

PulseVolume::PulseVolume()
    : thread_([this] { Run(); })
{
}

PulseVolume::~PulseVolume()
{
    quit_ = true;
    Wake();
    thread_.join();
}

std::optional<std::uint32_t> PulseVolume::GetWaveVolume()
{
    std::unique_lock lock(mutex_);
    answered_.wait_for(
        lock, std::chrono::seconds(3), [this] { return outcome_ != Outcome::Waiting; });
    if (outcome_ != Outcome::Connected) {
        return std::nullopt;
    }
    // Nothing remembered for us: full volume, as a new stream gets.
    return known_.value_or(0xFFFFFFFFu);
}

bool PulseVolume::SetWaveVolume(std::uint32_t value)
{
    bool connected = false;
    {
        const std::lock_guard lock(mutex_);
        connected = outcome_ == Outcome::Connected;
        known_ = value;
    }
    // A value not yet taken is simply replaced: a fast drag sends only its latest. Without a
    // server it waits for the next one.
    pending_.store(value);
    Wake();
    return connected;
}

void PulseVolume::Wake()
{
    const std::lock_guard lock(wakeMutex_);
    if (wakeable_ != nullptr) {
        pa_mainloop_wakeup(wakeable_);
    }
}

void PulseVolume::SetOutcome(Outcome outcome)
{
    {
        const std::lock_guard lock(mutex_);
        if (quit_ && outcome == Outcome::Connected) {
            return;
        }
        outcome_ = outcome;
    }
    answered_.notify_all();
}

void PulseVolume::Run()
{
    mainloop_ = pa_mainloop_new();
    if (mainloop_ == nullptr) {
        SetOutcome(Outcome::Failed);
        return;
    }
    Connect();
    {
        const std::lock_guard lock(wakeMutex_);
        wakeable_ = mainloop_;
    }
    while (!quit_) {
        if (pa_mainloop_iterate(mainloop_, 1, nullptr) < 0) {
            break;
        }
        ApplyPending();
    }
    {
        // From here on nobody wakes the loop: it is about to be freed.
        const std::lock_guard lock(wakeMutex_);
        wakeable_ = nullptr;
    }
    // A level set just before the end still reaches the server's memory.
    ApplyPending();
    while (lastWrite_ != nullptr && pa_operation_get_state(lastWrite_) == PA_OPERATION_RUNNING
        && pa_context_get_state(context_) == PA_CONTEXT_READY) {
        if (pa_mainloop_iterate(mainloop_, 1, nullptr) < 0) {
            break;
        }
    }
    if (lastWrite_ != nullptr) {
        pa_operation_unref(lastWrite_);
        lastWrite_ = nullptr;
    }
    SetOutcome(Outcome::Failed);
    if (context_ != nullptr) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    pa_mainloop_free(mainloop_); // frees a pending retry as well
}

void PulseVolume::Connect()
{
    if (lastWrite_ != nullptr) {
        pa_operation_unref(lastWrite_);
        lastWrite_ = nullptr;
    }
    if (context_ != nullptr) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, kPulseApplicationName);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, kPulseApplicationId);
    context_ = pa_context_new_with_proplist(
        pa_mainloop_get_api(mainloop_), kPulseApplicationName, properties);
    pa_proplist_free(properties);
    if (context_ != nullptr) {
        pa_context_set_state_callback(context_, &PulseVolume::OnState, this);
    }
    // No server started on our behalf: no server running means no volume to control, until
    // one comes.
    if (context_ == nullptr
        || pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        SetOutcome(Outcome::Failed);
        ConnectLater();
    }
}

void PulseVolume::ConnectLater()
{
    if (reconnect_ != nullptr || quit_) {
        return;
    }
    retryDelayUs_
        = retryDelayUs_ == 0 ? kFirstRetryUs : std::min(2 * retryDelayUs_, kLongestRetryUs);
    timeval when {};
    pa_timeval_add(pa_gettimeofday(&when), retryDelayUs_);
    pa_mainloop_api* api = pa_mainloop_get_api(mainloop_);
    reconnect_ = api->time_new(
        api, &when,
        [](pa_mainloop_api* loop, pa_time_event* event, const timeval*, void* self) {
            auto* v = static_cast<PulseVolume*>(self);
            loop->time_free(event);
            v->reconnect_ = nullptr;
            v->Connect();
        },
        this);
}

void PulseVolume::OnState(pa_context* context, void* self)
{
    auto* volume = static_cast<PulseVolume*>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
        volume->retryDelayUs_ = 0;
        pa_context_set_subscribe_callback(
            context,
            [](pa_context*, pa_subscription_event_type_t type, std::uint32_t index, void* data) {
                const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
                const unsigned kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
                if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT
                    && kind == PA_SUBSCRIPTION_EVENT_NEW) {
                    static_cast<PulseVolume*>(data)->ApplyToStream(index);
                }
            },
            self);
        Drop(pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr));
        if (volume->readDone_) {
            // Back after the server went away: our level goes on, to the streams that came
            // back and to a value set meanwhile, which the loop writes next.
            volume->SetOutcome(Outcome::Connected);
            volume->ApplyToAllStreams();
            break;
        }
        // The level remembered for our id, if the server keeps such memories.
        pa_operation* read = pa_ext_stream_restore_read(
            context,
            [](pa_context*, const pa_ext_stream_restore_info* info, int eol, void* data) {
                auto* v = static_cast<PulseVolume*>(data);
                if (eol == 0 && info != nullptr && info->name != nullptr
                    && info->name == kRestoreKey) {
                    if (const auto words = Words(info->volume, info->channel_map)) {
                        const std::lock_guard lock(v->mutex_);
                        if (!v->known_) {
                            v->known_ = words;
                            v->level_ = words;
                        }
                    }
                }
                if (eol != 0 && !v->readDone_) {
                    v->readDone_ = true;
                    v->SetOutcome(Outcome::Connected);
                    v->ApplyToAllStreams();
                }
            },
            self);
        if (read == nullptr) {
            volume->readDone_ = true;
            volume->SetOutcome(Outcome::Connected);
        }
        Drop(read);
        break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        volume->SetOutcome(Outcome::Failed);
        // The context cannot be freed from its own callback: the retry makes a new one.
        volume->ConnectLater();
        break;
    default:
        break;
    }
}

void PulseVolume::ApplyPending()
{
    // Without a server the value waits for the next one.
    if (context_ == nullptr || pa_context_get_state(context_) != PA_CONTEXT_READY) {
        return;
    }
    const std::uint64_t pending = pending_.exchange(kNothingPending);
    if (pending == kNothingPending) {
        return;
    }
    level_ = static_cast<std::uint32_t>(pending);
    // Remembered by the server for our id, so the next start reads it back.
    pa_ext_stream_restore_info entry {};
    entry.name = kRestoreKey.c_str();
    entry.channel_map = StereoMap();
    entry.volume = StereoVolume(*level_);
    entry.device = nullptr;
    entry.mute = 0;
    if (lastWrite_ != nullptr) {
        pa_operation_unref(lastWrite_);
    }
    lastWrite_
        = pa_ext_stream_restore_write(context_, PA_UPDATE_REPLACE, &entry, 1, 1, nullptr, nullptr);
    ApplyToAllStreams();
}

namespace {

void SetStreamVolume(pa_context* context, const pa_sink_input_info* info, std::uint32_t level)
{
    pa_cvolume volume = StereoVolume(level);
    const pa_channel_map from = StereoMap();
    if (pa_cvolume_remap(&volume, &from, &info->channel_map) == nullptr) {
        return;
    }
    Drop(pa_context_set_sink_input_volume(context, info->index, &volume, nullptr, nullptr));
}

} // namespace

void PulseVolume::ApplyToStream(std::uint32_t index)
{
    if (!level_) {
        return;
    }
    Drop(pa_context_get_sink_input_info(
        context_, index,
        [](pa_context* context, const pa_sink_input_info* info, int eol, void* self) {
            auto* v = static_cast<PulseVolume*>(self);
            if (eol == 0 && info != nullptr && IsOurs(info->proplist) && v->level_) {
                SetStreamVolume(context, info, *v->level_);
            }
        },
        this));
}

void PulseVolume::ApplyToAllStreams()
{
    if (!level_) {
        return;
    }
    Drop(pa_context_get_sink_input_info_list(
        context_,
        [](pa_context* context, const pa_sink_input_info* info, int eol, void* self) {
            auto* v = static_cast<PulseVolume*>(self);
            if (eol == 0 && info != nullptr && IsOurs(info->proplist) && v->level_) {
                SetStreamVolume(context, info, *v->level_);
            }
        },
        this));
}

} // namespace platform
