#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "audio/output/LiveTone.h"
#include "audio/output/PulseStream.h"

struct pa_context;

namespace audio {

/// The live tone's own stream (signed 16-bit, "Dravelkine" / "Live tone"), on the sound
/// output's thread. It is opened when the tone is first keyed or made active, and closed once
/// it is neither active nor keyed and has been quiet for idleCloseNs: it asks for small
/// requests, which on PipeWire pull the whole graph's quantum down, so only while in use. It
/// keeps aheadNs of silence queued and writes each tone over it from its own sample, so a key
/// event at a moment sounds latencyNs after that moment (the sink's latency on top).
class LiveToneStream {
public:
    struct Options {
        std::int32_t sampleRate = 48'000;          ///< [samples/s], the servers' own rate
        std::int64_t latencyNs = 20'000'000;       ///< from a key event's moment to the
                                                   ///< server taking its sample
        std::int64_t requestNs = 3'000'000;        ///< the server's request size
        std::int64_t aheadNs = 40'000'000;         ///< silence queued beyond now
        double edgeMs = 4.0;                       ///< rise and fall of each tone
        std::int64_t idleCloseNs = 3'000'000'000;  ///< closed after this long unused
    };
    /// A key-on: the moment it asked for (for "now": when it was called) and when the server
    /// played its first sample [ns, steady clock], read from the stream's position.
    struct Timing {
        std::int64_t askedNs;
        std::int64_t playedNs;
        bool asNow;
    };
    /// One change from the caller, in the order made; moments on the steady clock [ns].
    struct Event {
        enum class Kind { On, Off, Tone, Active, Inactive } kind;
        std::int64_t atNs = 0;
        bool asNow = false;  ///< On, Off: asked for "now"
        std::int32_t frequencyHz = 0;
        float volume = 0.0f;
    };

    explicit LiveToneStream(Options options);
    ~LiveToneStream();
    LiveToneStream(const LiveToneStream&) = delete;
    LiveToneStream& operator=(const LiveToneStream&) = delete;

    /// Takes the caller's changes in order.
    void take(const Event& event);
    /// One pass of the output's loop at nowNs (steady clock) with the server's context (null
    /// while not connected); returns how long the loop may sleep [ns], -1 for until woken.
    std::int64_t service(pa_context* context, std::int64_t nowNs);
    /// The context is going: the stream with it.
    void drop();

    /// Key-ons read since the last call.
    std::vector<Timing> takeTimings();
    std::int64_t streamsOpened() const { return m_opened; }
    std::int64_t eventsLate() const { return m_late; }
    const Options& options() const { return m_options; }

private:
    void open(pa_context* context);
    void ready(std::int64_t nowNs);
    void apply(const Event& event, std::int64_t nowNs);
    void rewrite(std::int64_t from);
    void extend(std::int64_t nowNs);
    std::int64_t due(std::int64_t nowNs) const;

    Options m_options;
    std::unique_ptr<PulseStream> m_stream;
    std::unique_ptr<LiveTone> m_tone;  // while the stream is ready
    std::vector<Event> m_pending;      // until it is
    std::int64_t m_written = 0;
    std::int32_t m_frequencyHz = 700;
    float m_volume = 0.5f;
    bool m_active = false;
    bool m_keyed = false;
    std::int64_t m_lastUseNs = INT64_MIN / 2;
    std::vector<std::uint8_t> m_buffer;
    struct Measure {
        std::int64_t askedNs;
        bool asNow;
        std::int64_t index;
        std::int64_t afterReading;  // a reading later than this one tells it
    };
    std::vector<Measure> m_measures;
    std::vector<Timing> m_timings;
    std::int64_t m_opened = 0;
    std::int64_t m_late = 0;
};

}  // namespace audio
