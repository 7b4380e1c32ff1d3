#include "audio/output/PulseStream.h"

#include <pulse/pulseaudio.h>
#include <time.h>

#include <algorithm>
#include <cmath>

#include "audio/output/PcmImage.h"

namespace audio {

namespace {

constexpr std::int64_t kReadingPeriodNs = 200'000'000;
// Readings in a row that must be far off before a stream is taken to have lost its place.
constexpr int kFarReadings = 3;

// How long ago the server took a timing reading stamped with its wall-clock time [ns].
std::int64_t readingAgeNs(const timeval& stamp) {
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    const std::int64_t ageNs = (std::int64_t(wall.tv_sec) - stamp.tv_sec) * 1'000'000'000 +
                               std::int64_t(wall.tv_nsec) - std::int64_t(stamp.tv_usec) * 1000;
    // A wall clock set back must not put the reading in the future.
    return std::max<std::int64_t>(ageNs, 0);
}

}  // namespace

PulseStream::PulseStream(pa_context* context, const Format& format, Clock clock, Events events)
    : m_format(format),
      m_clock(std::move(clock)),
      m_events(std::move(events)),
      m_place(kFarReadings, format.placeLimitNs > 0 ? format.placeLimitNs : format.latencyNs) {
    const pa_sample_spec spec{format.signed16 ? PA_SAMPLE_S16LE : PA_SAMPLE_U8,
                              std::uint32_t(format.sampleRate), 1};
    m_handle = pa_stream_new(context, format.name, &spec, nullptr);
    if (!m_handle) {
        m_failed = true;
        return;
    }
    pa_stream_set_state_callback(m_handle, &PulseStream::onState, this);
    pa_stream_set_underflow_callback(m_handle, &PulseStream::onUnderflow, this);
    pa_stream_set_suspended_callback(m_handle, &PulseStream::onSuspended, this);
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    // How far ahead of the heard moment the server takes samples, asked for as the request
    // size: PipeWire runs its whole graph at the smallest request of any client (it derives it
    // from tlength less two requests, about 6 ms from a bare tlength), and at such a small
    // quantum a busy machine leaves holes in every stream. PulseAudio derives the same sink
    // latency from these values. The owner queues far more than tlength, so the server never
    // asks for data in a hurry.
    attr.minreq =
        std::uint32_t(format.requestNs * format.sampleRate / 1'000'000'000 * frameBytes());
    attr.tlength = 4 * attr.minreq;
    // Never wait for data: the stream runs on like the clock, so positions keep their time.
    attr.prebuf = 0;
    attr.fragsize = std::uint32_t(-1);
    // Started corked, so that sample 0 is taken when it is uncorked, with the queue full.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    if (pa_stream_connect_playback(m_handle, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        m_failed = true;
    }
}

PulseStream::~PulseStream() {
    corkAndRelease(m_handle);
}

std::int64_t PulseStream::indexAt(std::int64_t ns) const {
    return std::llround(double(ns - m_baseNs) * m_format.sampleRate / 1e9);
}

std::int64_t PulseStream::momentOf(std::int64_t index) const {
    return m_baseNs + durationNs(index, m_format.sampleRate);
}

void PulseStream::write(std::span<const std::uint8_t> bytes, std::int64_t first) {
    if (!m_handle || !m_ready || bytes.empty()) return;
    // Absolute positions: whatever the server did before (an underrun, say), sample i
    // stays at its moment, and rewriting queued silence replaces it in place.
    pa_stream_write(m_handle, bytes.data(), bytes.size(), nullptr, first * frameBytes(),
                    PA_SEEK_ABSOLUTE);
}

void PulseStream::readPosition(std::int64_t nowNs, bool now) {
    if (!m_handle || !m_ready || (!now && nowNs < m_nextReadingNs)) return;
    // Uneven steps, so that the readings do not keep catching the server's block cycle at
    // one phase.
    m_nextReadingNs = nowNs + kReadingPeriodNs + (m_readings++ * 7919 % 100) * 1'000'000;
    pa_operation* op = pa_stream_update_timing_info(m_handle, &PulseStream::onTiming, this);
    if (op) pa_operation_unref(op);
}

std::optional<std::int64_t> PulseStream::playedAt(std::int64_t index) const {
    if (!m_readAtNs) return std::nullopt;
    return *m_readAtNs + durationNs(index - m_readIndex, m_format.sampleRate);
}

pa_stream* PulseStream::detach() {
    pa_stream* handle = m_handle;
    if (handle) {
        pa_stream_set_state_callback(handle, nullptr, nullptr);
        pa_stream_set_underflow_callback(handle, nullptr, nullptr);
        pa_stream_set_suspended_callback(handle, nullptr, nullptr);
    }
    m_handle = nullptr;
    m_ready = false;
    m_failed = true;
    return handle;
}

// The server handles the cork before the disconnection, so it never reads the stream dry.
void PulseStream::corkAndRelease(pa_stream* handle) {
    if (handle && pa_stream_get_state(handle) == PA_STREAM_READY) {
        pa_operation* cork = pa_stream_cork(handle, 1, nullptr, nullptr);
        if (cork) pa_operation_unref(cork);
    }
    release(handle);
}

void PulseStream::release(pa_stream* handle) {
    if (!handle) return;
    pa_stream_set_state_callback(handle, nullptr, nullptr);
    pa_stream_set_underflow_callback(handle, nullptr, nullptr);
    pa_stream_set_suspended_callback(handle, nullptr, nullptr);
    pa_stream_disconnect(handle);
    pa_stream_unref(handle);
}

void PulseStream::onState(pa_stream* handle, void* self) {
    auto* stream = static_cast<PulseStream*>(self);
    if (stream->m_handle != handle) return;
    switch (pa_stream_get_state(handle)) {
        case PA_STREAM_READY: {
            // Sample 0 is taken about now and stands for latencyNs ago, so everything placed
            // since the stream was asked for still finds its place.
            const std::int64_t now = stream->m_clock();
            stream->m_baseNs = now - stream->m_format.latencyNs;
            stream->m_ready = true;
            if (stream->m_events.ready) stream->m_events.ready(now);
            pa_operation* uncork = pa_stream_cork(handle, 0, nullptr, nullptr);
            if (uncork) pa_operation_unref(uncork);
            break;
        }
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            stream->m_failed = true;
            break;
        default:
            break;
    }
}

// The server's clock (a sound card's crystal) and ours part slowly. Once they have parted by a
// few milliseconds, the owner's clock is moved towards the server's: no sample moves, only the
// caller's pace follows the server, so the queue neither runs dry nor grows over a long text.
void PulseStream::onTiming(pa_stream* handle, int success, void* self) {
    auto* stream = static_cast<PulseStream*>(self);
    if (!success || stream->m_handle != handle || !stream->m_ready) return;
    const pa_timing_info* info = pa_stream_get_timing_info(handle);
    if (!info || info->read_index_corrupt) return;
    const std::int32_t rate = stream->m_format.sampleRate;
    // The read index is the server's at info->timestamp; the reply may reach us much later on
    // a busy machine, so the reading is placed at that moment, not at ours.
    const std::int64_t now = stream->m_clock() - readingAgeNs(info->timestamp);
    const std::int64_t readIndex = info->read_index / stream->frameBytes();
    const std::int64_t readNs = stream->m_baseNs + durationNs(readIndex, rate);
    // The sample at the read index is heard sink_usec later. PulseAudio's sink takes a block
    // at a time and reports how much of it is still to play: the read index alone jumps by up
    // to a block (20 ms), so the largest of a window of readings wandered by several
    // milliseconds and moved our clock for nothing; the sum holds still.
    const std::int64_t sinkNs = std::int64_t(info->sink_usec) * 1000;
    const std::int64_t offset = now + sinkNs - stream->m_format.latencyNs - readNs;
    stream->m_readAtNs = now + sinkNs;
    stream->m_readIndex = readIndex;
    ++stream->m_received;
    // A server that has just started (or woken its sink) may take the first samples hundreds
    // of milliseconds late. While no sound is queued in the stream, its samples move to where
    // the server is; failing it would only meet the same delay again. A stream with sounds
    // keeps them in their places and is replaced as below.
    if (info->read_index == 0) return;
    if (!stream->m_playing) {
        stream->m_playing = true;
        if (!stream->m_holdsSound && offset > stream->m_format.latencyNs) {
            stream->m_baseNs += offset;
            return;
        }
    }
    // Far off for several readings means the device stopped for a while (a change of its
    // format, say) and the stream lost its place; a fresh one finds it again.
    if (stream->m_place.reading(offset)) {
        stream->m_failed = true;
        return;
    }
    if (!stream->m_place.usable()) return;
    const std::int64_t driftNs = stream->m_drift.reading(offset);
    if (driftNs != 0) {
        // A millisecond at a time, so that the caller's pace changes smoothly.
        const std::int64_t appliedNs = std::clamp<std::int64_t>(driftNs, -1'000'000, 1'000'000);
        if (stream->m_events.drift) stream->m_events.drift(appliedNs);
        stream->m_drift.corrected(appliedNs);
    }
}

// A suspended device (its format being changed, say) stops taking samples and may come back
// with its read position anywhere; a fresh stream finds its place again.
void PulseStream::onSuspended(pa_stream* handle, void* self) {
    auto* stream = static_cast<PulseStream*>(self);
    if (stream->m_handle == handle && pa_stream_is_suspended(handle) == 1) stream->m_failed = true;
}

void PulseStream::onUnderflow(pa_stream*, void* self) {
    auto* stream = static_cast<PulseStream*>(self);
    if (stream->m_events.underflow) stream->m_events.underflow();
}

}  // namespace audio
