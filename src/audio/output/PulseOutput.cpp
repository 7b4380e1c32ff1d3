#include "audio/output/PulseOutput.h"

#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <limits>

#include "audio/output/ClockDrift.h"
#include "audio/output/LiveMix.h"
#include "audio/output/PcSpeaker.h"
#include "audio/output/PcmImage.h"
#include "audio/output/SquareWave.h"

namespace audio {

namespace {

constexpr std::int64_t kTimingPeriodNs = 200'000'000;
// Timing readings in a row that must be far off before a stream is taken to have lost its place.
constexpr int kFarReadings = 3;
// Between the last sample of a retired stream's last tone being taken by the server and the
// stream being corked: room for what the sink rendered ahead and may take back on a cork.
constexpr std::int64_t kCorkMarginNs = 100'000'000;
// A retired stream is corked at least this long before its queued silence would run out.
constexpr std::int64_t kDryMarginNs = 30'000'000;

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How long ago the server took a timing reading stamped with its wall-clock time [ns].
std::int64_t readingAgeNs(const timeval& stamp) {
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    const std::int64_t ageNs = (std::int64_t(wall.tv_sec) - stamp.tv_sec) * 1'000'000'000 +
                               std::int64_t(wall.tv_nsec) - std::int64_t(stamp.tv_usec) * 1000;
    // A wall clock set back must not put the reading in the future.
    return std::max<std::int64_t>(ageNs, 0);
}

void sleepUntilNs(std::int64_t ns) {
    std::this_thread::sleep_until(
        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns)));
}

}  // namespace

// Everything that talks to the server lives on the audio thread; the UI thread only hands over
// segments through m_incoming and wakes the loop.
class PulseOutput::Worker {
public:
    explicit Worker(PulseOutput& owner)
        : m_owner(owner), m_options(owner.m_options), m_rate(owner.m_options.firstSampleRate) {}

    void run() {
        // Like the sound server's own threads, ask for real-time scheduling so that a busy
        // machine does not hold up a tone's write; without the right to it, carry on as we are.
        sched_param param{};
        param.sched_priority = 5;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        while (!m_owner.m_stop.load()) {
            const std::int64_t timeoutNs = service(m_owner.clockNs());
            const int timeoutUs =
                timeoutNs < 0 ? -1 : int(std::min<std::int64_t>(timeoutNs / 1000 + 1, 1'000'000));
            if (pa_mainloop_prepare(m_owner.m_loop, timeoutUs) < 0) break;
            if (pa_mainloop_poll(m_owner.m_loop) < 0) break;
            if (pa_mainloop_dispatch(m_owner.m_loop) < 0) break;
        }
        closeStream(m_stream);
        for (auto& [handle, deadline] : m_retiring) corkAndRelease(handle);
        m_retiring.clear();
        dropContext();
    }

private:
    struct Stream {
        pa_stream* handle = nullptr;
        std::int32_t sampleRate = 0;
        std::int64_t baseNs = 0;   // timeline time of stream sample 0
        std::int64_t written = 0;  // samples queued so far (silence ahead included)
        std::int64_t toneEndNs = std::numeric_limits<std::int64_t>::min();  // of the last tone
        bool ready = false;
        bool playing = false;  // the server has taken samples
        bool failed = false;
        ClockDrift drift{16, 3'000'000, 64};  // readings about kTimingPeriodNs apart
        PlaceCheck place{kFarReadings, 0};    // its limit is the latency, set when opened
        std::int64_t nextTimingNs = 0;
        // While a live sound is set: its samples (signed 16-bit), the live sound it was opened
        // for and when that was set.
        std::unique_ptr<LiveMix> live;
        std::uint64_t liveGeneration = 0;
        std::int64_t liveFromNs = 0;
        std::int32_t frameBytes = 1;  // bytes per sample
    };

    // One pass of the loop; returns how long it may sleep [ns], -1 for until woken.
    std::int64_t service(std::int64_t now) {
        std::int64_t lastEndNs = 0;
        std::size_t fresh = m_segments.size();
        std::vector<LiveChange> liveChanges;
        {
            std::lock_guard lock(m_owner.m_mutex);
            for (auto& segment : m_owner.m_incoming) m_segments.push_back(std::move(segment));
            m_owner.m_incoming.clear();
            lastEndNs = m_owner.m_lastEndNs;
            liveChanges.swap(m_owner.m_liveChanges);
        }
        for (auto& change : liveChanges) liveChanged(std::move(change), now);
        if (m_contextFailed) dropContext();
        if (!m_context && now >= m_nextConnectNs) connect(now);
        if (m_stream && m_stream->failed) {
            corkAndRelease(m_stream->handle);
            m_stream.reset();
        }
        const bool connected = m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
        m_owner.m_connected.store(connected);

        // A wait opens the stream too, so that the first tone of a text finds it ready. A
        // live sound keeps it open, its band running, until the playback halts.
        const bool live = !m_liveSound.clean();
        const bool active = live || !m_segments.empty() || now < lastEndNs + m_options.idleCloseNs;
        if (connected) {
            if (!live && !m_segments.empty()) m_rate = m_segments.front().sampleRate;
            if (active && !streamFits()) {
                retire(now);
                openStream(m_rate);
            } else if (!active) {
                retire(now);
            }
            if (m_stream && m_stream->ready) {
                for (; fresh < m_segments.size(); ++fresh) overwrite(m_segments[fresh], now);
                extend(now);
                if (m_stream->live)
                    m_stream->live->forget(indexAt(*m_stream, now - m_options.latencyNs));
                if (now >= m_stream->nextTimingNs) {
                    // Uneven steps, so that the readings do not keep catching the server's
                    // block cycle at one phase.
                    m_stream->nextTimingNs =
                        now + kTimingPeriodNs + (m_readings++ * 7919 % 100) * 1'000'000;
                    pa_operation* op =
                        pa_stream_update_timing_info(m_stream->handle, &Worker::onTiming, this);
                    if (op) pa_operation_unref(op);
                }
            }
        }
        // Segments that no stream can play any more pass in silence.
        while (!m_segments.empty() &&
               segmentEndNs(m_segments.front()) <= now - m_options.latencyNs) {
            if (!m_stream || !m_stream->ready || !carries(*m_stream, m_segments.front())) {
                m_owner.m_dropped.fetch_add(1);
            }
            m_segments.pop_front();
        }
        retireDue(now);

        std::int64_t timeout = -1;
        auto within = [&](std::int64_t ns) { timeout = timeout < 0 ? ns : std::min(timeout, ns); };
        // The queue holds aheadNs beyond now; topping it up a few times per span is plenty.
        if (m_stream || !m_segments.empty())
            within(std::max<std::int64_t>(m_options.aheadNs / 8, 1'000'000));
        if (!m_context) within(std::max<std::int64_t>(m_nextConnectNs - now, 0));
        if (m_stream && m_segments.empty())
            within(std::max<std::int64_t>(lastEndNs + m_options.idleCloseNs - now, 0));
        for (const auto& entry : m_retiring) within(std::max<std::int64_t>(entry.second - now, 0));
        return timeout;
    }

    static std::int64_t segmentEndNs(const Segment& segment) {
        return segment.startNs +
               durationNs(std::int64_t(segment.samples.size()), segment.sampleRate);
    }

    std::int64_t indexAt(const Stream& stream, std::int64_t ns) const {
        return std::llround(double(ns - stream.baseNs) * stream.sampleRate / 1e9);
    }

    // A clean stream plays the segments of its own rate; a live one resamples any.
    static bool carries(const Stream& stream, const Segment& segment) {
        return stream.live || segment.sampleRate == stream.sampleRate;
    }

    PlacedSound placed(const Stream& stream, const Segment& segment) const {
        return {indexAt(stream, segment.startNs), segment.sampleRate, segment.samples};
    }

    // The stream samples a segment reaches: a live stream's resampling reaches a little
    // either side of its samples.
    std::pair<std::int64_t, std::int64_t> reach(const Stream& stream,
                                                const Segment& segment) const {
        const PlacedSound sound = placed(stream, segment);
        if (stream.live) return {stream.live->firstReached(sound), stream.live->endReached(sound)};
        return {sound.first, sound.first + std::int64_t(sound.samples.size())};
    }

    // Puts samples [begin, end) of the stream in place: silence (or the band), with every
    // segment the stream carries laid over it.
    void writeRange(std::int64_t begin, std::int64_t end) {
        Stream& stream = *m_stream;
        // What the live mix has let go of is being played.
        if (stream.live) begin = std::max(begin, stream.live->keptFrom());
        if (end <= begin) return;
        m_placed.clear();
        for (const auto& segment : m_segments) {
            if (carries(stream, segment)) m_placed.push_back(placed(stream, segment));
        }
        std::int64_t offset = begin;
        if (stream.live) {
            stream.live->render(begin, end, m_placed, m_buffer);
            offset *= stream.frameBytes;
        } else {
            writeCleanSamples(begin, end, stream.sampleRate, m_placed, m_buffer);
        }
        // Absolute positions: whatever the server did before (an underrun, say), sample i
        // stays at its moment, and rewriting queued silence replaces it in place.
        pa_stream_write(stream.handle, m_buffer.data(), m_buffer.size(), nullptr, offset,
                        PA_SEEK_ABSOLUTE);
    }

    bool streamFits() const {
        if (!m_stream) return false;
        if (!m_liveSound.clean())
            return m_stream->live && m_stream->liveGeneration == m_liveGeneration;
        return !m_stream->live && m_stream->sampleRate == m_rate;
    }

    // A live sound set or ended on the caller's timeline: a live stream's band fades out
    // there, and the next stream is opened for the new sound.
    void liveChanged(LiveChange change, std::int64_t now) {
        if (m_stream && m_stream->live && m_stream->ready) {
            Stream& stream = *m_stream;
            const std::int64_t at =
                std::max(indexAt(stream, change.atNs), indexAt(stream, now - m_options.latencyNs));
            stream.live->bandOff(at);
            writeRange(at, stream.written);
            stream.toneEndNs = std::max(stream.toneEndNs,
                                        change.atNs + std::int64_t(LiveMix::kFadeMs) * 1'000'000);
        }
        m_liveSound = change.sound;
        m_liveFromNs = change.atNs;
        m_nextMix = std::move(change.mix);
        ++m_liveGeneration;
    }

    // A segment that arrives where silence is queued already is written over it, from the
    // first sample that can still be heard.
    void overwrite(const Segment& segment, std::int64_t now) {
        Stream& stream = *m_stream;
        if (!carries(stream, segment)) return;
        const std::int64_t first = indexAt(stream, segment.startNs);
        const std::int64_t due = indexAt(stream, now - m_options.latencyNs);
        if (first < due) m_owner.m_late.fetch_add(1);
        const auto [from, to] = reach(stream, segment);
        const std::int64_t end = std::min(to, stream.written);
        writeRange(std::max(from, due), end);
        stream.toneEndNs = std::max(stream.toneEndNs, segmentEndNs(segment));
    }

    void extend(std::int64_t now) {
        Stream& stream = *m_stream;
        const std::int64_t target = indexAt(stream, now + m_options.aheadNs);
        if (target <= stream.written) return;
        writeRange(stream.written, target);
        stream.written = target;
        for (const auto& segment : m_segments) {
            if (carries(stream, segment) && indexAt(stream, segment.startNs) < target)
                stream.toneEndNs = std::max(stream.toneEndNs, segmentEndNs(segment));
        }
        while (!m_segments.empty() && carries(stream, m_segments.front()) &&
               reach(stream, m_segments.front()).second <= stream.written) {
            m_segments.pop_front();
        }
    }

    void connect(std::int64_t now) {
        m_nextConnectNs = now + m_options.reconnectNs;
        m_contextFailed = false;
        m_context = pa_context_new(pa_mainloop_get_api(m_owner.m_loop), "Dravelkine");
        if (!m_context) return;
        pa_context_set_state_callback(m_context, &Worker::onContextState, this);
        const char* server = m_options.server.empty() ? nullptr : m_options.server.c_str();
        if (pa_context_connect(m_context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            m_contextFailed = true;
        }
    }

    void dropContext() {
        if (m_stream) {
            release(m_stream->handle);
            m_stream.reset();
        }
        for (auto& [handle, deadline] : m_retiring) corkAndRelease(handle);
        m_retiring.clear();
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
        m_contextFailed = false;
        m_owner.m_connected.store(false);
    }

    void openStream(std::int32_t sampleRate) {
        std::unique_ptr<LiveMix> live;
        if (!m_liveSound.clean()) {
            live = std::move(m_nextMix);
            // A stream opened again for the same sound (the last one failed) starts afresh.
            if (!live) {
                try {
                    live = std::make_unique<LiveMix>(m_liveSound);
                } catch (const std::exception&) {
                    m_liveSound = {};
                }
            }
        }
        if (live) sampleRate = live->sampleRate();
        const pa_sample_spec spec{live ? PA_SAMPLE_S16LE : PA_SAMPLE_U8, std::uint32_t(sampleRate),
                                  1};
        pa_stream* handle = pa_stream_new(m_context, "Morse", &spec, nullptr);
        if (!handle) return;
        m_stream = std::make_unique<Stream>();
        m_stream->handle = handle;
        m_stream->sampleRate = sampleRate;
        const std::int32_t frameBytes = live ? LiveMix::kBytesPerSample : 1;
        m_stream->frameBytes = frameBytes;
        m_stream->live = std::move(live);
        m_stream->liveGeneration = m_liveGeneration;
        m_stream->liveFromNs = m_liveFromNs;
        m_stream->place = PlaceCheck(kFarReadings, m_options.latencyNs);
        pa_stream_set_state_callback(handle, &Worker::onStreamState, this);
        pa_stream_set_underflow_callback(handle, &Worker::onUnderflow, this);
        pa_stream_set_suspended_callback(handle, &Worker::onSuspended, this);
        pa_buffer_attr attr{};
        attr.maxlength = std::uint32_t(-1);
        // How far ahead of the heard moment the server takes samples: half of latencyNs, so
        // that a tone written up to half of it late still lands. It is asked for as the
        // request size: PipeWire runs its whole graph at the smallest request of any client
        // (it derives it from tlength less two requests, about 6 ms from a bare tlength), and
        // at such a small quantum a busy machine leaves holes in every stream. PulseAudio
        // derives the same sink latency from these values. We queue far more than tlength,
        // so the server never asks for data in a hurry.
        const auto serverNs = m_options.latencyNs / 2;
        attr.minreq = std::uint32_t(serverNs * sampleRate / 1'000'000'000 * frameBytes);
        attr.tlength = 4 * attr.minreq;
        // Never wait for data: the stream runs on like the clock, so positions keep their time.
        attr.prebuf = 0;
        attr.fragsize = std::uint32_t(-1);
        // Started corked, so that sample 0 is taken when we uncork it, with the queue full.
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
        if (pa_stream_connect_playback(handle, nullptr, &attr, flags, nullptr, nullptr) < 0) {
            m_stream->failed = true;
        }
    }

    // Lets a stream play out its tones before it goes, so a change of rate cuts no tone, and
    // corks it while silence is still queued: a stream that runs dry is padded by PipeWire
    // with 0x00, which in unsigned 8-bit is full negative scale (a thump).
    void retire(std::int64_t now) {
        if (!m_stream) return;
        if (m_stream->ready) {
            Stream& stream = *m_stream;
            pa_stream_set_state_callback(stream.handle, nullptr, nullptr);
            pa_stream_set_underflow_callback(stream.handle, nullptr, nullptr);
            pa_stream_set_suspended_callback(stream.handle, nullptr, nullptr);
            // Sample i is taken latencyNs after its place on the timeline.
            const std::int64_t dryNs = stream.baseNs +
                                       durationNs(stream.written, stream.sampleRate) +
                                       m_options.latencyNs - kDryMarginNs;
            const std::int64_t heardNs =
                std::max(stream.toneEndNs, now) + m_options.latencyNs + kCorkMarginNs;
            m_retiring.emplace_back(stream.handle, std::max(now, std::min(heardNs, dryNs)));
            stream.handle = nullptr;
        }
        closeStream(m_stream);
    }

    void retireDue(std::int64_t now) {
        std::erase_if(m_retiring, [&](auto& entry) {
            if (entry.second > now) return false;
            corkAndRelease(entry.first);
            return true;
        });
    }

    // The server handles the cork before the disconnection, so it never reads the stream dry.
    static void corkAndRelease(pa_stream* handle) {
        if (handle && pa_stream_get_state(handle) == PA_STREAM_READY) {
            pa_operation* cork = pa_stream_cork(handle, 1, nullptr, nullptr);
            if (cork) pa_operation_unref(cork);
        }
        release(handle);
    }

    void closeStream(std::unique_ptr<Stream>& stream) {
        if (!stream) return;
        corkAndRelease(stream->handle);
        stream.reset();
    }

    static void release(pa_stream* handle) {
        if (!handle) return;
        pa_stream_set_state_callback(handle, nullptr, nullptr);
        pa_stream_set_underflow_callback(handle, nullptr, nullptr);
        pa_stream_set_suspended_callback(handle, nullptr, nullptr);
        pa_stream_disconnect(handle);
        pa_stream_unref(handle);
    }

    static void onContextState(pa_context* context, void* self) {
        const auto state = pa_context_get_state(context);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
            static_cast<Worker*>(self)->m_contextFailed = true;
        }
    }

    static void onStreamState(pa_stream* handle, void* self) {
        auto* worker = static_cast<Worker*>(self);
        Stream* stream = worker->m_stream.get();
        if (!stream || stream->handle != handle) return;
        switch (pa_stream_get_state(handle)) {
            case PA_STREAM_READY: {
                // Sample 0 is taken about now and stands for latencyNs ago, so everything
                // placed since the stream was asked for still finds its place.
                const std::int64_t now = worker->m_owner.clockNs();
                stream->baseNs = now - worker->m_options.latencyNs;
                stream->written = 0;
                stream->ready = true;
                if (stream->live)
                    stream->live->bandOn(
                        std::max<std::int64_t>(0, worker->indexAt(*stream, stream->liveFromNs)));
                worker->m_owner.m_streamsOpened.fetch_add(1);
                worker->extend(now);
                pa_operation* uncork = pa_stream_cork(handle, 0, nullptr, nullptr);
                if (uncork) pa_operation_unref(uncork);
                break;
            }
            case PA_STREAM_FAILED:
            case PA_STREAM_TERMINATED:
                stream->failed = true;
                break;
            default:
                break;
        }
    }

    // The server's clock (a sound card's crystal) and the steady clock part slowly. Once they
    // have parted by a few milliseconds, the timeline's clock is moved towards the server's:
    // no sample moves, only the caller's pace follows the server, so the queue neither runs
    // dry nor grows over a long text.
    static void onTiming(pa_stream* handle, int success, void* self) {
        auto* worker = static_cast<Worker*>(self);
        Stream* stream = worker->m_stream.get();
        if (!success || !stream || stream->handle != handle || !stream->ready) return;
        const pa_timing_info* info = pa_stream_get_timing_info(handle);
        if (!info || info->read_index_corrupt) return;
        // The read index is the server's at info->timestamp; the reply may reach us much later
        // on a busy machine, so the reading is placed at that moment, not at ours.
        const std::int64_t now = worker->m_owner.clockNs() - readingAgeNs(info->timestamp);
        const std::int64_t readNs =
            stream->baseNs + durationNs(info->read_index / stream->frameBytes, stream->sampleRate);
        // The sample at the read index is heard sink_usec later. PulseAudio's sink takes a
        // block at a time and reports how much of it is still to play: the read index alone
        // jumps by up to a block (20 ms), so the largest of a window of readings wandered by
        // several milliseconds and moved our clock for nothing; the sum holds still.
        const std::int64_t offset =
            now + std::int64_t(info->sink_usec) * 1000 - worker->m_options.latencyNs - readNs;
        // A server that has just started (or woken its sink) may take the first samples
        // hundreds of milliseconds late. While no tone is queued in the stream, its samples
        // move to where the server is; failing it would only meet the same delay again. A
        // stream with tones keeps them in their places and is replaced as below.
        if (info->read_index == 0) return;
        if (!stream->playing) {
            stream->playing = true;
            const bool toneless = stream->toneEndNs == std::numeric_limits<std::int64_t>::min();
            if (toneless && offset > worker->m_options.latencyNs) {
                stream->baseNs += offset;
                return;
            }
        }
        // Far off for several readings means the device stopped for a while (a change of its
        // format, say) and the stream lost its place; a fresh one finds it again.
        if (stream->place.reading(offset)) {
            stream->failed = true;
            return;
        }
        if (!stream->place.usable()) return;
        const std::int64_t driftNs = stream->drift.reading(offset);
        if (driftNs != 0) {
            // A millisecond at a time, so that the caller's pace changes smoothly.
            const std::int64_t appliedNs = std::clamp<std::int64_t>(driftNs, -1'000'000, 1'000'000);
            worker->m_owner.m_skewNs.fetch_sub(appliedNs);
            stream->drift.corrected(appliedNs);
            worker->m_owner.m_corrections.fetch_add(1);
        }
    }

    // A suspended device (its format being changed, say) stops taking samples and may come
    // back with its read position anywhere; a fresh stream finds its place again.
    static void onSuspended(pa_stream* handle, void* self) {
        auto* worker = static_cast<Worker*>(self);
        Stream* stream = worker->m_stream.get();
        if (stream && stream->handle == handle && pa_stream_is_suspended(handle) == 1)
            stream->failed = true;
    }

    static void onUnderflow(pa_stream*, void* self) {
        static_cast<Worker*>(self)->m_owner.m_underruns.fetch_add(1);
    }

    PulseOutput& m_owner;
    const Options& m_options;
    std::int32_t m_rate;          // of the last segment: the rate a stream is opened at
    std::int64_t m_readings = 0;  // timing readings asked for
    pa_context* m_context = nullptr;
    bool m_contextFailed = false;
    std::int64_t m_nextConnectNs = 0;
    std::unique_ptr<Stream> m_stream;
    std::vector<std::pair<pa_stream*, std::int64_t>> m_retiring;  // stream, cork time [ns]
    std::deque<Segment> m_segments;
    std::vector<std::uint8_t> m_buffer;
    std::vector<PlacedSound> m_placed;
    LiveSound m_liveSound;               // clean but while a playback runs with one
    std::int64_t m_liveFromNs = 0;       // when it was set, on the timeline
    std::uint64_t m_liveGeneration = 0;  // counts the changes of the live sound
    std::unique_ptr<LiveMix> m_nextMix;  // built by the caller for the next stream
};

PulseOutput::PulseOutput() : PulseOutput(Options{}) {}

PulseOutput::PulseOutput(Options options)
    : m_options(std::move(options)), m_timeline(m_options.snapNs, m_options.forgiveNs) {
    if (m_options.usePcSpeaker) m_speaker = PcSpeaker::find();
    m_loop = pa_mainloop_new();
    // Without a main loop (no file descriptors left) the keying keeps its time in silence,
    // as it does without a sound server.
    if (m_loop == nullptr) return;
    m_worker = std::make_unique<Worker>(*this);
    m_thread = std::thread([this] { m_worker->run(); });
}

PulseOutput::~PulseOutput() {
    if (m_loop == nullptr) return;
    m_stop.store(true);
    pa_mainloop_wakeup(m_loop);
    m_thread.join();
    m_worker.reset();
    pa_mainloop_free(m_loop);
}

void PulseOutput::playImage(std::span<const std::uint8_t> image) {
    const auto pcm = parsePcmImage(image);
    if (!pcm || pcm->samples.empty()) return;
    schedule(durationNs(std::int64_t(pcm->samples.size()), pcm->sampleRate), pcm->sampleRate,
             {pcm->samples.begin(), pcm->samples.end()});
}

void PulseOutput::beep(std::int32_t frequencyHz, std::int32_t durationMs) {
    if (durationMs <= 0) return;
    if (!m_speaker) {
        const std::int32_t rate = beepSampleRate(frequencyHz);
        auto samples = squareWave(frequencyHz, durationMs, rate);
        const auto length = durationNs(std::int64_t(samples.size()), rate);
        schedule(length, rate, std::move(samples));
        return;
    }
    // The speaker sounds the moment it is told, so its place on the timeline is kept by the
    // clock alone, and a late caller cannot be made up for by starting it in the past.
    // It cannot be placed ahead either: the caller waits for it even inside a step.
    const std::int64_t now = clockNs();
    const Placement place = m_timeline.place(callerNs(), std::int64_t(durationMs) * 1'000'000, now);
    sleepUntilNs(place.startNs - m_skewNs.load());
    m_speaker->tone(frequencyHz);
    m_lastToneHeardNs = place.endNs;
    sleepUntilNs(place.endNs - m_skewNs.load());
    m_timeline.woke(clockNs());
    m_speaker->tone(0);
}

void PulseOutput::wait(std::int32_t durationMs) {
    if (durationMs <= 0) return;
    const Placement place = m_timeline.place(callerNs(), std::int64_t(durationMs) * 1'000'000);
    {
        std::lock_guard lock(m_mutex);
        m_lastEndNs = place.endNs;
    }
    if (m_loop) pa_mainloop_wakeup(m_loop);
    sleepUntil(place.endNs);
}

void PulseOutput::setLiveSound(const LiveSound& sound) {
    LiveChange change{0, sound, nullptr};
    if (!sound.clean()) {
        // Built here rather than on the audio thread: a slow fading takes a while to settle.
        try {
            change.mix = std::make_unique<LiveMix>(sound);
        } catch (const std::exception&) {
            // Conditions it cannot take (a tone too high for any rate, say) leave the tones clean.
            change.sound = {};
        }
    }
    // It starts or ends with the caller's next segment, not where the last one was placed.
    change.atNs = std::max(clockNs(), m_timeline.endNs());
    if (!m_loop) return;
    {
        std::lock_guard lock(m_mutex);
        m_liveChanges.push_back(std::move(change));
    }
    pa_mainloop_wakeup(m_loop);
}

void PulseOutput::stepTimerStarted(std::int32_t intervalMs) {
    m_timeline.timerStarted(callerNs(), std::int64_t(intervalMs) * 1'000'000);
}

bool PulseOutput::beginStep() {
    m_placingStep = true;
    return true;
}

std::optional<std::int64_t> PulseOutput::endStep() {
    m_placingStep = false;
    if (m_timeline.endNs() == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
    return m_timeline.endNs() - m_skewNs.load();
}

std::optional<std::int64_t> PulseOutput::stepTimerDueNs() const {
    const auto fires = m_timeline.timerFiresNs();
    if (!fires) return std::nullopt;
    return *fires - m_skewNs.load();
}

void PulseOutput::schedule(std::int64_t length, std::int32_t sampleRate,
                           std::vector<std::uint8_t> samples) {
    const Placement place = m_timeline.place(callerNs(), length);
    m_lastToneHeardNs = place.endNs + m_options.latencyNs;
    if (m_loop) {
        {
            std::lock_guard lock(m_mutex);
            m_incoming.push_back({place.startNs, sampleRate, std::move(samples)});
            m_lastEndNs = place.endNs;
        }
        pa_mainloop_wakeup(m_loop);
    }
    sleepUntil(place.endNs);
}

void PulseOutput::sleepUntil(std::int64_t ns) {
    if (m_placingStep) {
        m_timeline.woke(ns);
        return;
    }
    sleepUntilNs(ns - m_skewNs.load());
    m_timeline.woke(clockNs());
}

std::int64_t PulseOutput::callerNs() const {
    // Inside a step the caller is taken to wake right at the end of what it placed.
    const std::int64_t now = clockNs();
    return m_placingStep ? std::max(now, m_timeline.endNs()) : now;
}

std::int64_t PulseOutput::clockNs() const {
    return nowNs() + m_skewNs.load();
}

std::optional<std::int64_t> PulseOutput::lastToneHeardEndNs() const {
    // Converted now rather than when placed: the samples keep their place on the server's
    // clock, and a correction since then moves the steady moment they stand for.
    if (!m_lastToneHeardNs) return std::nullopt;
    return *m_lastToneHeardNs - m_skewNs.load();
}

std::string PulseOutput::beepDevice() const {
    return m_speaker ? m_speaker->path() : std::string();
}

PulseOutput::Stats PulseOutput::stats() const {
    return {m_streamsOpened.load(), m_underruns.load(),   m_dropped.load(),
            m_late.load(),          m_corrections.load(), m_connected.load()};
}

}  // namespace audio
