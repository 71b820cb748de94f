#include "platform/linux/PulseCapture.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace platform {

namespace {

// The server gathers about this much before it hands the sound over: few wakeups, few writes.
constexpr int kFragmentsPerSecond = 1;
// The most a stop waits for the rest: a block of a sink at its longest latency (two seconds, as
// a null sink runs) and a margin.
constexpr pa_usec_t kDrainLimitUs = 3 * PA_USEC_PER_SEC;

pa_sample_spec SampleSpec(const WaveFormat& format)
{
    pa_sample_spec spec {};
    spec.format = format.bitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    spec.channels = static_cast<std::uint8_t>(format.channels);
    spec.rate = static_cast<std::uint32_t>(format.samplesPerSecond);
    return spec;
}

pa_buffer_attr Fragments(const WaveFormat& format, int perSecond)
{
    pa_buffer_attr attr {};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(-1);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(
        format.BytesPerFrame() * std::max(1, format.samplesPerSecond / perSecond));
    return attr;
}

// Writes all bytes at the offset, going on after interruptions and short writes.
bool WriteAt(int fd, const char* data, std::size_t size, std::uint64_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

} // namespace

PulseCapture::PulseCapture(
    const WaveFormat& format, int fd, std::uint64_t written, std::uint64_t limit)
    : format_(format)
    , fd_(fd)
    , limit_(limit)
    , written_(written)
    , fragmentBytes_(Fragments(format_, kFragmentsPerSecond).fragsize)
{
    // Room for a fragment and what arrives before it is written.
    pending_.reserve(fragmentBytes_ * 2);
}

PulseCapture::~PulseCapture()
{
    End();
}

Result PulseCapture::Start(const std::string& source)
{
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) {
        return Result::Failure(pa_strerror(PA_ERR_INTERNAL));
    }
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Zintaro");
    if (context_ == nullptr) {
        return Result::Failure(pa_strerror(PA_ERR_INTERNAL));
    }
    pa_context_set_state_callback(context_, &PulseCapture::OnContextState, this);
    if (pa_threaded_mainloop_start(loop_) < 0) {
        return Result::Failure(pa_strerror(PA_ERR_INTERNAL));
    }
    pa_threaded_mainloop_lock(loop_);
    const auto failure = [this] {
        const std::string why = pa_strerror(pa_context_errno(context_));
        pa_threaded_mainloop_unlock(loop_);
        return Result::Failure(why);
    };
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        return failure();
    }
    for (pa_context_state_t state; (state = pa_context_get_state(context_)) != PA_CONTEXT_READY;) {
        if (!PA_CONTEXT_IS_GOOD(state)) {
            return failure();
        }
        pa_threaded_mainloop_wait(loop_);
    }
    const pa_sample_spec spec = SampleSpec(format_);
    stream_ = pa_stream_new(context_, "Recording", &spec, nullptr);
    if (stream_ == nullptr) {
        return failure();
    }
    pa_stream_set_state_callback(stream_, &PulseCapture::OnStreamState, this);
    pa_stream_set_read_callback(stream_, &PulseCapture::OnRead, this);
    // The source is asked for a latency of one fragment, so it hands the sound over about once a
    // fragment (sooner while another stream asks it for less). No timing updates: nothing here
    // needs the stream's clock before the stop.
    const pa_buffer_attr attr = Fragments(format_, kFragmentsPerSecond);
    if (pa_stream_connect_record(stream_, source.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
        return failure();
    }
    for (pa_stream_state_t state; (state = pa_stream_get_state(stream_)) != PA_STREAM_READY;) {
        if (!PA_STREAM_IS_GOOD(state)) {
            return failure();
        }
        pa_threaded_mainloop_wait(loop_);
    }
    recording_ = true;
    pa_threaded_mainloop_unlock(loop_);
    return Result::Success();
}

void PulseCapture::Stop()
{
    if (loop_ == nullptr) {
        return;
    }
    pa_threaded_mainloop_lock(loop_);
    Drain();
    Flush();
    recording_ = false;
    pa_threaded_mainloop_unlock(loop_);
    End();
}

// Loop's lock held. The server hands the sound over a block at a time, and a stop must not lose
// the block under way: wait for the first sound the source hands over after the stop, which
// covers the moment of the stop, and for the rest of that hand-over.
void PulseCapture::Drain()
{
    if (!recording_ || lost_ || pa_stream_get_state(stream_) != PA_STREAM_READY
        || pa_stream_is_suspended(stream_) == 1) {
        return; // nothing more is coming
    }
    pa_time_event* limit = pa_context_rttime_new(
        context_, pa_rtclock_now() + kDrainLimitUs,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
            auto* capture = static_cast<PulseCapture*>(self);
            capture->timedOut_ = true;
            pa_threaded_mainloop_signal(capture->loop_, 0);
        },
        this);
    if (const auto atStop = GatheredBytes()) {
        while (received_ <= *atStop && Going()) {
            pa_threaded_mainloop_wait(loop_);
        }
        if (const auto handedOver = GatheredBytes()) {
            while (received_ < *handedOver && Going()) {
                pa_threaded_mainloop_wait(loop_);
            }
        }
    }
    if (limit != nullptr) {
        pa_threaded_mainloop_get_api(loop_)->time_free(limit);
    }
}

// Loop's lock held. How far the stream reaches once the server has handed over all the sound
// the source had gathered when it answered; nothing without an answer.
std::optional<std::uint64_t> PulseCapture::GatheredBytes()
{
    timing_ = Timing::Asked;
    pa_operation* asked = pa_stream_update_timing_info(
        stream_,
        [](pa_stream*, int success, void* self) {
            auto* capture = static_cast<PulseCapture*>(self);
            capture->timing_ = success != 0 ? Timing::Known : Timing::Unknown;
            pa_threaded_mainloop_signal(capture->loop_, 0);
        },
        this);
    if (asked == nullptr) {
        return std::nullopt;
    }
    pa_operation_unref(asked);
    while (timing_ == Timing::Asked && Going()) {
        pa_threaded_mainloop_wait(loop_);
    }
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (timing_ != Timing::Known || timing == nullptr || timing->write_index_corrupt != 0) {
        return std::nullopt;
    }
    // What the server has queued for us, and what the source holds or is passing on.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, timing->write_index))
        + pa_usec_to_bytes(timing->source_usec, pa_stream_get_sample_spec(stream_));
}

bool PulseCapture::Going() const
{
    return !lost_ && !timedOut_ && pa_stream_get_state(stream_) == PA_STREAM_READY;
}

void PulseCapture::End()
{
    if (loop_ == nullptr) {
        return;
    }
    pa_threaded_mainloop_lock(loop_);
    recording_ = false;
    if (stream_ != nullptr) {
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_ != nullptr) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

void PulseCapture::OnContextState(pa_context* context, void* self)
{
    auto* capture = static_cast<PulseCapture*>(self);
    if (capture->recording_ && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
        capture->Fail(pa_strerror(pa_context_errno(context)));
    }
    pa_threaded_mainloop_signal(capture->loop_, 0);
}

void PulseCapture::OnStreamState(pa_stream* stream, void* self)
{
    auto* capture = static_cast<PulseCapture*>(self);
    if (capture->recording_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        capture->Fail(pa_strerror(pa_context_errno(capture->context_)));
    }
    pa_threaded_mainloop_signal(capture->loop_, 0);
}

void PulseCapture::OnRead(pa_stream* stream, std::size_t, void* self)
{
    auto* capture = static_cast<PulseCapture*>(self);
    for (;;) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0) {
            capture->Fail(pa_strerror(pa_context_errno(capture->context_)));
            break;
        }
        if (bytes == 0) {
            break;
        }
        capture->received_ += bytes;
        // A hole has no sound to keep; the server leaves none in a record stream.
        if (data != nullptr) {
            capture->Take(data, bytes);
        }
        pa_stream_drop(stream);
    }
    if (capture->pending_.size() >= capture->fragmentBytes_) {
        capture->Flush();
    }
    pa_threaded_mainloop_signal(capture->loop_, 0); // a stop may be waiting for this
}

void PulseCapture::Take(const void* data, std::size_t bytes)
{
    if (lost_) {
        return;
    }
    // At the wave file's size limit the sound is no longer taken; what there is stays.
    const std::uint64_t room = limit_ - std::min(limit_, written_ + pending_.size());
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(room, bytes));
    const auto* bytesIn = static_cast<const char*>(data);
    pending_.insert(pending_.end(), bytesIn, bytesIn + take);
}

void PulseCapture::Flush()
{
    if (pending_.empty()) {
        return;
    }
    if (WriteAt(fd_, pending_.data(), pending_.size(), written_)) {
        written_ += pending_.size();
    } else {
        Fail(std::strerror(errno));
    }
    pending_.clear();
}

void PulseCapture::Fail(const std::string& why)
{
    if (!lost_) {
        std::fprintf(stderr, "Zintaro: recording: %s\n", why.c_str());
        lost_ = true;
    }
}

} // namespace platform
