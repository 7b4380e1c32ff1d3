#include "audio/output/PulseOutput.h"

#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <limits>

#include "audio/output/LiveMix.h"
#include "audio/output/PcmImage.h"
#include "audio/output/PulseConnection.h"
#include "audio/output/PulseStream.h"
#include "audio/output/SquareWave.h"
#include "audio/output/StreamComposer.h"

namespace audio {

namespace {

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

void sleepUntilNs(std::int64_t ns) {
    std::this_thread::sleep_until(
        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns)));
}

}  // namespace

// Everything that talks to the server lives on the audio thread; the UI thread only hands over
// segments, live changes and the live tone's events through the mutex and wakes the loop.
// The Morse stream's life is kept here: opened for a text, replaced when its rate or live
// sound changes, retired once its tones are played, closed after idleCloseNs.
class PulseOutput::Worker {
public:
    explicit Worker(PulseOutput& owner)
        : m_owner(owner),
          m_options(owner.m_options),
          m_rate(owner.m_options.firstSampleRate),
          m_connection(owner.m_loop, owner.m_options.server, owner.m_options.reconnectNs),
          m_liveTone(owner.m_options.liveTone) {}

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
        dropStreams();
        m_connection.drop();
    }

private:
    // The Morse stream: the server's stream, what goes into it, and how far it is filled.
    struct Stream {
        std::unique_ptr<PulseStream> pulse;
        StreamComposer composer;
        std::int64_t written = 0;  // samples queued so far (silence ahead included)
        std::int64_t toneEndNs = std::numeric_limits<std::int64_t>::min();  // of the last tone
        std::uint64_t liveGeneration = 0;  // of the live sound it was opened for
        std::int64_t liveFromNs = 0;       // when that was set

        bool ready() const { return pulse->ready(); }
        void toneUntil(std::int64_t endNs) {
            toneEndNs = std::max(toneEndNs, endNs);
            pulse->holdsSound();
        }
    };

    // One pass of the loop; returns how long it may sleep [ns], -1 for until woken.
    std::int64_t service(std::int64_t now) {
        std::int64_t lastEndNs = 0;
        std::size_t fresh = m_segments.size();
        std::vector<LiveChange> liveChanges;
        std::vector<LiveToneStream::Event> toneEvents;
        {
            std::lock_guard lock(m_owner.m_mutex);
            for (auto& segment : m_owner.m_incoming) m_segments.push_back(std::move(segment));
            m_owner.m_incoming.clear();
            lastEndNs = m_owner.m_lastEndNs;
            liveChanges.swap(m_owner.m_liveChanges);
            toneEvents.swap(m_owner.m_toneEvents);
        }
        for (auto& change : liveChanges) liveChanged(std::move(change), now);
        for (const auto& event : toneEvents) m_liveTone.take(event);
        if (m_connection.lost()) {
            dropStreams();
            m_connection.drop();
            m_owner.m_connected.store(false);
        }
        m_connection.connectIfDue(now);
        if (m_stream && m_stream->pulse->failed()) m_stream.reset();
        const bool connected = m_connection.ready();
        m_owner.m_connected.store(connected);

        // A wait opens the stream too, so that the first tone of a text finds it ready. A
        // live mix keeps it open, its band running, until the playback halts.
        const bool live = liveMixWanted();
        const bool active = live || !m_segments.empty() || now < lastEndNs + m_options.idleCloseNs;
        if (connected) {
            if (!live && !m_segments.empty()) m_rate = m_segments.front().sampleRate;
            if (active && !streamFits()) {
                retire(now);
                openStream(m_rate);
            } else if (!active) {
                retire(now);
            }
            if (m_stream && m_stream->ready()) {
                for (; fresh < m_segments.size(); ++fresh) overwrite(m_segments[fresh], now);
                extend(now);
                m_stream->composer.forget(m_stream->pulse->indexAt(now - m_options.latencyNs));
                m_stream->pulse->readPosition(now);
            }
        }
        // Segments that no stream can play any more pass in silence.
        while (!m_segments.empty() &&
               segmentEndNs(m_segments.front()) <= now - m_options.latencyNs) {
            if (!m_stream || !m_stream->ready() ||
                !m_stream->composer.carries(m_segments.front().sampleRate)) {
                m_owner.m_dropped.fetch_add(1);
            }
            m_segments.pop_front();
        }
        retireDue(now);

        std::int64_t timeout = -1;
        auto within = [&](std::int64_t ns) {
            if (ns >= 0) timeout = timeout < 0 ? ns : std::min(timeout, ns);
        };
        // The queue holds aheadNs beyond now; topping it up a few times per span is plenty.
        if (m_stream || !m_segments.empty())
            within(std::max<std::int64_t>(m_options.aheadNs / 8, 1'000'000));
        if (!m_connection.context())
            within(std::max<std::int64_t>(m_connection.nextAttemptNs() - now, 0));
        if (m_stream && m_segments.empty())
            within(std::max<std::int64_t>(lastEndNs + m_options.idleCloseNs - now, 0));
        for (const auto& entry : m_retiring) within(std::max<std::int64_t>(entry.second - now, 0));
        within(m_liveTone.service(connected ? m_connection.context() : nullptr, nowNs()));
        publishLiveTone();
        return timeout;
    }

    // Whether the Morse stream carries a live mix: while a playback runs with a live sound.
    // Stations keyed onto the band would keep it open here too.
    bool liveMixWanted() const { return !m_liveSound.clean(); }

    void publishLiveTone() {
        auto timings = m_liveTone.takeTimings();
        m_owner.m_toneStreams.store(m_liveTone.streamsOpened());
        m_owner.m_toneLate.store(m_liveTone.eventsLate());
        if (timings.empty()) return;
        std::lock_guard lock(m_owner.m_mutex);
        m_owner.m_toneTimings.insert(m_owner.m_toneTimings.end(), timings.begin(), timings.end());
    }

    static std::int64_t segmentEndNs(const Segment& segment) {
        return segment.startNs +
               durationNs(std::int64_t(segment.samples.size()), segment.sampleRate);
    }

    PlacedSound placed(const Stream& stream, const Segment& segment) const {
        return {stream.pulse->indexAt(segment.startNs), segment.sampleRate, segment.samples};
    }

    std::pair<std::int64_t, std::int64_t> reach(const Stream& stream,
                                                const Segment& segment) const {
        return stream.composer.reach(placed(stream, segment));
    }

    // Puts samples [begin, end) of the stream in place: silence (or the band), with every
    // segment the stream carries laid over it.
    void writeRange(std::int64_t begin, std::int64_t end) {
        Stream& stream = *m_stream;
        m_placed.clear();
        for (const auto& segment : m_segments) {
            if (stream.composer.carries(segment.sampleRate))
                m_placed.push_back(placed(stream, segment));
        }
        const std::int64_t first = stream.composer.compose(begin, end, m_placed, m_buffer);
        stream.pulse->write(m_buffer, first);
    }

    bool streamFits() const {
        if (!m_stream) return false;
        if (liveMixWanted())
            return m_stream->composer.live() && m_stream->liveGeneration == m_liveGeneration;
        return !m_stream->composer.live() && m_stream->composer.sampleRate() == m_rate;
    }

    // A live sound set or ended on the caller's timeline: a live stream's band fades out
    // there, and the next stream is opened for the new sound.
    void liveChanged(LiveChange change, std::int64_t now) {
        if (m_stream && m_stream->composer.live() && m_stream->ready()) {
            Stream& stream = *m_stream;
            const std::int64_t at = std::max(stream.pulse->indexAt(change.atNs),
                                             stream.pulse->indexAt(now - m_options.latencyNs));
            stream.composer.bandOff(at);
            writeRange(at, stream.written);
            stream.toneUntil(change.atNs + std::int64_t(LiveMix::kFadeMs) * 1'000'000);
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
        if (!stream.composer.carries(segment.sampleRate)) return;
        const std::int64_t first = stream.pulse->indexAt(segment.startNs);
        const std::int64_t due = stream.pulse->indexAt(now - m_options.latencyNs);
        if (first < due) m_owner.m_late.fetch_add(1);
        const auto [from, to] = reach(stream, segment);
        const std::int64_t end = std::min(to, stream.written);
        writeRange(std::max(from, due), end);
        stream.toneUntil(segmentEndNs(segment));
    }

    void extend(std::int64_t now) {
        Stream& stream = *m_stream;
        const std::int64_t target = stream.pulse->indexAt(now + m_options.aheadNs);
        if (target <= stream.written) return;
        writeRange(stream.written, target);
        stream.written = target;
        for (const auto& segment : m_segments) {
            if (stream.composer.carries(segment.sampleRate) &&
                stream.pulse->indexAt(segment.startNs) < target)
                stream.toneUntil(segmentEndNs(segment));
        }
        while (!m_segments.empty() && stream.composer.carries(m_segments.front().sampleRate) &&
               reach(stream, m_segments.front()).second <= stream.written) {
            m_segments.pop_front();
        }
    }

    void dropStreams() {
        m_stream.reset();
        for (auto& [handle, deadline] : m_retiring) PulseStream::corkAndRelease(handle);
        m_retiring.clear();
        m_liveTone.drop();
    }

    void openStream(std::int32_t sampleRate) {
        std::unique_ptr<LiveMix> live;
        if (liveMixWanted()) {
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
        StreamComposer composer(sampleRate, std::move(live));
        PulseStream::Format format;
        format.name = "Morse";
        format.signed16 = composer.live();
        format.sampleRate = composer.sampleRate();
        format.latencyNs = m_options.latencyNs;
        // Half of the latency, so that a tone written up to half of it late still lands.
        format.requestNs = m_options.latencyNs / 2;
        PulseStream::Events events;
        events.ready = [this](std::int64_t now) { streamReady(now); };
        events.underflow = [this] { m_owner.m_underruns.fetch_add(1); };
        events.drift = [this](std::int64_t appliedNs) {
            m_owner.m_skewNs.fetch_sub(appliedNs);
            m_owner.m_corrections.fetch_add(1);
        };
        m_stream = std::unique_ptr<Stream>(new Stream{nullptr, std::move(composer)});
        m_stream->liveGeneration = m_liveGeneration;
        m_stream->liveFromNs = m_liveFromNs;
        m_stream->pulse = std::make_unique<PulseStream>(
            m_connection.context(), format, [this] { return m_owner.clockNs(); },
            std::move(events));
    }

    void streamReady(std::int64_t now) {
        Stream& stream = *m_stream;
        stream.written = 0;
        if (stream.composer.live())
            stream.composer.bandOn(
                std::max<std::int64_t>(0, stream.pulse->indexAt(stream.liveFromNs)));
        m_owner.m_streamsOpened.fetch_add(1);
        extend(now);
    }

    // Lets a stream play out its tones before it goes, so a change of rate cuts no tone, and
    // corks it while silence is still queued: a stream that runs dry is padded by PipeWire
    // with 0x00, which in unsigned 8-bit is full negative scale (a thump).
    void retire(std::int64_t now) {
        if (!m_stream) return;
        if (m_stream->ready()) {
            Stream& stream = *m_stream;
            // Sample i is taken latencyNs after its place on the timeline.
            const std::int64_t dryNs =
                stream.pulse->momentOf(stream.written) + m_options.latencyNs - kDryMarginNs;
            const std::int64_t heardNs =
                std::max(stream.toneEndNs, now) + m_options.latencyNs + kCorkMarginNs;
            m_retiring.emplace_back(stream.pulse->detach(),
                                    std::max(now, std::min(heardNs, dryNs)));
        }
        m_stream.reset();
    }

    void retireDue(std::int64_t now) {
        std::erase_if(m_retiring, [&](auto& entry) {
            if (entry.second > now) return false;
            PulseStream::corkAndRelease(entry.first);
            return true;
        });
    }

    PulseOutput& m_owner;
    const Options& m_options;
    std::int32_t m_rate;  // of the last segment: the rate a stream is opened at
    PulseConnection m_connection;
    std::unique_ptr<Stream> m_stream;
    std::vector<std::pair<pa_stream*, std::int64_t>> m_retiring;  // stream, cork time [ns]
    std::deque<Segment> m_segments;
    std::vector<std::uint8_t> m_buffer;
    std::vector<PlacedSound> m_placed;
    LiveSound m_liveSound;               // clean but while a playback runs with one
    std::int64_t m_liveFromNs = 0;       // when it was set, on the timeline
    std::uint64_t m_liveGeneration = 0;  // counts the changes of the live sound
    std::unique_ptr<LiveMix> m_nextMix;  // built by the caller for the next stream
    LiveToneStream m_liveTone;
};

PulseOutput::PulseOutput() : PulseOutput(Options{}) {}

PulseOutput::PulseOutput(Options options)
    : m_options(std::move(options)), m_timeline(m_options.snapNs, m_options.forgiveNs) {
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
    const std::int32_t rate = beepSampleRate(frequencyHz);
    auto samples = squareWave(frequencyHz, durationMs, rate);
    const auto length = durationNs(std::int64_t(samples.size()), rate);
    schedule(length, rate, std::move(samples));
}

void PulseOutput::holdForDevice(std::int32_t durationMs, const std::function<void()>& start) {
    if (durationMs <= 0) return;
    // The device sounds the moment it is told, so its place on the timeline is kept by the
    // clock alone, and a late caller cannot be made up for by starting it in the past.
    // It cannot be placed ahead either: the caller waits for it even inside a step.
    const std::int64_t now = clockNs();
    const Placement place = m_timeline.place(callerNs(), std::int64_t(durationMs) * 1'000'000, now);
    sleepUntilNs(place.startNs - m_skewNs.load());
    start();
    m_lastToneHeardNs = place.endNs;
    sleepUntilNs(place.endNs - m_skewNs.load());
    m_timeline.woke(clockNs());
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

void PulseOutput::setLiveTone(std::int32_t frequencyHz, float volume) {
    LiveToneStream::Event event{LiveToneStream::Event::Kind::Tone};
    event.frequencyHz = frequencyHz;
    event.volume = volume;
    liveToneEvent(event);
}

void PulseOutput::setLiveToneActive(bool active) {
    liveToneEvent(
        {active ? LiveToneStream::Event::Kind::Active : LiveToneStream::Event::Kind::Inactive});
}

void PulseOutput::toneOn(std::optional<std::int64_t> atNs) {
    LiveToneStream::Event event{LiveToneStream::Event::Kind::On};
    event.atNs = atNs.value_or(nowNs());
    event.asNow = !atNs;
    liveToneEvent(event);
}

void PulseOutput::toneOff(std::optional<std::int64_t> atNs) {
    LiveToneStream::Event event{LiveToneStream::Event::Kind::Off};
    event.atNs = atNs.value_or(nowNs());
    event.asNow = !atNs;
    liveToneEvent(event);
}

void PulseOutput::liveToneEvent(const LiveToneStream::Event& event) {
    if (!m_loop) return;
    {
        std::lock_guard lock(m_mutex);
        m_toneEvents.push_back(event);
    }
    pa_mainloop_wakeup(m_loop);
}

std::vector<LiveToneStream::Timing> PulseOutput::takeLiveToneTimings() {
    std::vector<LiveToneStream::Timing> taken;
    std::lock_guard lock(m_mutex);
    taken.swap(m_toneTimings);
    return taken;
}

PulseOutput::Stats PulseOutput::stats() const {
    return {m_streamsOpened.load(), m_underruns.load(), m_dropped.load(),     m_late.load(),
            m_corrections.load(),   m_connected.load(), m_toneStreams.load(), m_toneLate.load()};
}

}  // namespace audio
