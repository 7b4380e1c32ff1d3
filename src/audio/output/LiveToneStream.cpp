/*
 * Drives the live tone's PulseStream from the output's loop. take records each caller event,
 * applying key events at once while a LiveTone exists and queuing them until the stream is ready
 * otherwise. service opens and closes the stream by use, keeps aheadNs of rendered samples
 * written, and turns position readings into key-on timings. Each key event lands at the stream
 * sample for its moment, or at the first sample still due if that has passed, and the samples
 * already written from there on are rendered again and rewritten.
 */
#include "audio/output/LiveToneStream.h"

#include <algorithm>
#include <chrono>

namespace audio {

namespace {

// Nanoseconds on the steady clock, the clock that event moments use and that is also passed to the
// stream.
std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

LiveToneStream::LiveToneStream(Options options) : m_options(options) {}

LiveToneStream::~LiveToneStream() = default;

void LiveToneStream::take(const Event& event) {
    switch (event.kind) {
        case Event::Kind::Active:
        case Event::Kind::Inactive:
            m_active = event.kind == Event::Kind::Active;
            break;
        case Event::Kind::On:
            m_keyed = true;
            break;
        case Event::Kind::Off:
            m_keyed = false;
            break;
        case Event::Kind::Tone:
            m_frequencyHz = event.frequencyHz;
            m_volume = event.volume;
            break;
    }
    // Tone and activity events only change state here, which ready and the next key-on pick up;
    // with no tone yet, only key events are queued, to be replayed once the stream is ready.
    if (m_tone) {
        apply(event, steadyNs());
    } else if (event.kind == Event::Kind::On || event.kind == Event::Kind::Off) {
        m_pending.push_back(event);
    }
}

std::int64_t LiveToneStream::service(pa_context* context, std::int64_t nowNs) {
    if (m_keyed || m_active) m_lastUseNs = nowNs;
    // m_tone exists only while m_stream does, because ready creates it and every reset drops both;
    // a tone still sounding counts as use.
    if (m_tone && m_tone->soundEnd() >= m_stream->indexAt(nowNs))
        m_lastUseNs = std::max(m_lastUseNs, nowNs);
    // With the default idleCloseNs of 3 s, a stream last used at t closes at the first pass at or
    // after t + 3 s.
    const bool wanted = m_active || m_keyed || nowNs < m_lastUseNs + m_options.idleCloseNs;
    // A failed stream is dropped with its tone and measures, and is opened again below in the same
    // pass if still wanted and a context exists.
    if (m_stream && (m_stream->failed() || !wanted)) {
        m_stream.reset();
        m_tone.reset();
        m_measures.clear();
    }
    if (!wanted) {
        // Key events queued for a stream that is no longer wanted are discarded.
        m_pending.clear();
        return -1;
    }
    if (!m_stream && context) open(context);
    // Without a stream (no context), retry in 1 ms; with a stream not yet ready, sleep until
    // woken.
    if (!m_tone) return m_stream ? -1 : 1'000'000;
    extend(nowNs);
    // Samples before the due point are never rewritten, so tones finished by then are dropped.
    m_tone->forget(due(nowNs));
    m_stream->readPosition(nowNs);
    std::erase_if(m_measures, [&](const Measure& measure) {
        // A measure is settled only by a reading newer than the one at its key-on; a Timing is
        // kept if the stream can tell when that sample played, and the measure goes either way.
        if (m_stream->readingsReceived() <= measure.afterReading) return false;
        if (const auto played = m_stream->playedAt(measure.index))
            m_timings.push_back({measure.askedNs, *played, measure.asNow});
        return true;
    });
    const std::int64_t idleLeft = m_lastUseNs + m_options.idleCloseNs - nowNs;
    // Sleeps at most a quarter of aheadNs (10 ms with the defaults) so queued samples do not run
    // out, or less when the idle close is nearer.
    return std::min(m_options.aheadNs / 4, std::max<std::int64_t>(idleLeft, 0));
}

void LiveToneStream::drop() {
    m_stream.reset();
    m_tone.reset();
    m_measures.clear();
}

std::vector<LiveToneStream::Timing> LiveToneStream::takeTimings() {
    std::vector<Timing> taken;
    taken.swap(m_timings);
    return taken;
}

void LiveToneStream::open(pa_context* context) {
    PulseStream::Format format;
    format.name = "Live tone";
    format.signed16 = true;
    format.sampleRate = m_options.sampleRate;
    format.latencyNs = m_options.latencyNs;
    format.requestNs = m_options.requestNs;
    // A reading a few milliseconds off is no lost place; a device that stopped is far more.
    format.placeLimitNs = std::max<std::int64_t>(m_options.latencyNs, 50'000'000);
    PulseStream::Events events;
    events.ready = [this](std::int64_t nowNs) { ready(nowNs); };
    // The tone's samples are few and far between: the stream follows the server's clock by
    // moving its own base, not the keying's clock.
    events.drift = [this](std::int64_t appliedNs) { m_stream->moveBase(appliedNs); };
    m_stream = std::make_unique<PulseStream>(context, format, &steadyNs, std::move(events));
}

void LiveToneStream::ready(std::int64_t nowNs) {
    ++m_opened;
    // A freshly ready stream counts samples from 0 again, with a new tone holding no keyed tones.
    m_written = 0;
    m_tone = std::make_unique<LiveTone>(m_options.sampleRate, m_options.edgeMs);
    m_tone->setTone(m_frequencyHz, m_volume);
    // Silence is written ahead first so the replayed key events below fall inside written samples
    // and get rewritten.
    extend(nowNs);
    for (const Event& event : m_pending) apply(event, nowNs);
    m_pending.clear();
}

std::int64_t LiveToneStream::due(std::int64_t nowNs) const {
    // The earliest sample an event may still be placed at; forget also treats everything before it
    // as done.
    return m_stream->indexAt(nowNs - m_options.latencyNs);
}

void LiveToneStream::apply(const Event& event, std::int64_t nowNs) {
    const std::int64_t first = due(nowNs);
    const std::int64_t wanted = m_stream->indexAt(event.atNs);
    // If due is 1000 and the event maps to 980, it is placed at 1000 and counted late.
    const std::int64_t at = std::max(wanted, first);
    switch (event.kind) {
        case Event::Kind::On:
            // A repeated On while keyed, or an Off while not keyed, is ignored before it reaches
            // the tone.
            if (m_tone->keyed()) return;
            if (wanted < first) ++m_late;
            // The current frequency and volume are set just before each key-on, because LiveTone
            // fixes them at on.
            m_tone->setTone(m_frequencyHz, m_volume);
            m_tone->on(at);
            // Until its first tone, a stream the server started late (PipeWire takes a new
            // stream at its next cycle) moves its samples to where the server is.
            m_stream->holdsSound();
            // The reading count is stored now so that only a later reading can report when sample
            // `at` played.
            m_measures.push_back({event.atNs, event.asNow, at, m_stream->readingsReceived()});
            break;
        case Event::Kind::Off:
            if (!m_tone->keyed()) return;
            m_tone->off(at);
            break;
        default:
            return;
    }
    // Rendering again from the placed sample up to m_written replaces the silence already queued
    // there.
    rewrite(at);
    // For an event asked for as now, the position is read again at once.
    if (event.asNow) m_stream->readPosition(nowNs, true);
}

void LiveToneStream::rewrite(std::int64_t from) {
    // A change at or past m_written needs no rewrite, since extend renders it on reaching it.
    if (from >= m_written) return;
    m_tone->render(from, m_written, m_buffer);
    m_stream->write(m_buffer, from);
}

void LiveToneStream::extend(std::int64_t nowNs) {
    // With the default aheadNs of 40 ms at 48000, about 1920 samples stay written beyond now.
    const std::int64_t target = m_stream->indexAt(nowNs + m_options.aheadNs);
    if (target <= m_written) return;
    m_tone->render(m_written, target, m_buffer);
    m_stream->write(m_buffer, m_written);
    m_written = target;
}

}  // namespace audio
