#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/output/LiveToneStream.h"
#include "audio/output/SoundOutput.h"
#include "audio/output/Timeline.h"

struct pa_mainloop;

namespace audio {

class LiveMix;

/// The sound output on the desktop's sound server (PulseAudio or PipeWire's PulseAudio
/// service). Tones, beeps and waits are placed on one timeline, on the steady clock kept in
/// step with the server's (a sound card's own crystal parts from it by a few in 10^5). A
/// thread of its own keeps one 8-bit stream open while a playback runs, in which sample i
/// always stands for one fixed moment of that timeline: it keeps silence queued well ahead of
/// what is heard and writes each tone over that silence at the tone's own position. A late
/// write or an underrun can then only lose samples, never move the ones after them. The
/// caller blocks until the end of its segment on the timeline, so the rhythm heard equals the
/// calls' rhythm, delayed by a constant latency. Without a server everything is silent but
/// keeps its length; the connection is retried in the background. Beeps are square waves on
/// the same stream (PcSpeakerOutput sends them to the PC speaker instead). The live tone has a
/// stream of its own (LiveToneStream), opened while it is in use.
class PulseOutput : public SoundOutput {
public:
    struct Options {
        std::string server;                        ///< as PULSE_SERVER; empty: the default
        std::int64_t snapNs = 2'000'000;           ///< see Timeline
        std::int64_t forgiveNs = 45'000'000;       ///< see Timeline; below latencyNs, so a
                                                   ///< step forgiven this much still finds
                                                   ///< its samples unplayed
        std::int64_t latencyNs = 50'000'000;       ///< from a segment's place to its sample
                                                   ///< being taken by the server
        std::int64_t aheadNs = 160'000'000;        ///< silence queued beyond the caller's now
        std::int32_t firstSampleRate = 3000;       ///< [samples/s] of a stream opened for a
                                                   ///< wait before any tone
        std::int64_t idleCloseNs = 3'000'000'000;  ///< stream closed after this long unused
        std::int64_t reconnectNs = 1'000'000'000;  ///< between connection attempts
        LiveToneStream::Options liveTone;          ///< the live tone's stream
    };

    /// Counters for diagnostics and tests; read from any thread.
    struct Stats {
        std::int64_t streamsOpened = 0;
        std::int64_t underruns = 0;
        std::int64_t segmentsDropped = 0;   ///< tones that found no stream to play on
        std::int64_t segmentsLate = 0;      ///< tones written after their start was due
        std::int64_t clockCorrections = 0;  ///< timeline moved onto the server's clock
        bool connected = false;
        std::int64_t liveToneStreams = 0;  ///< live tone streams opened
        std::int64_t liveToneLate = 0;     ///< key events that came after their moment
    };

    PulseOutput();
    explicit PulseOutput(Options options);
    ~PulseOutput() override;
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    void playImage(std::span<const std::uint8_t> image) override;
    void beep(std::int32_t frequencyHz, std::int32_t durationMs) override;
    void wait(std::int32_t durationMs) override;
    void holdForDevice(std::int32_t durationMs, const std::function<void()>& start) override;
    void stepTimerStarted(std::int32_t intervalMs) override;
    bool beginStep() override;
    std::optional<std::int64_t> endStep() override;
    std::optional<std::int64_t> stepTimerDueNs() const override;
    /// The end of the last tone or beep on the timeline, on the steady clock, plus
    /// outputLatencyNs() for what goes through the stream.
    std::optional<std::int64_t> lastToneHeardEndNs() const override;
    /// A live sound other than the clean one is heard on a stream of its own, signed 16-bit at
    /// LiveMix::streamRate(): the band runs from now on, in the gaps too, the tones resampled,
    /// shaped and mixed onto it at their places; the clean one fades the band out over
    /// LiveMix::kFadeMs and the tones that follow sound as without it, byte for byte.
    /// Conditions the band model rejects leave the tones clean.
    void setLiveSound(const LiveSound& sound) override;

    /// The live tone: none of these blocks; the stream's thread carries them out in order.
    void setLiveTone(std::int32_t frequencyHz, float volume) override;
    void setLiveToneActive(bool active) override;
    void toneOn(std::optional<std::int64_t> atNs = std::nullopt) override;
    void toneOff(std::optional<std::int64_t> atNs = std::nullopt) override;
    /// From a key event's moment to the server taking its first sample [ns].
    std::int64_t liveToneLatencyNs() const { return m_options.liveTone.latencyNs; }
    /// For each toneOn() since the last call: the moment asked for (or when it was called) and
    /// when the server played the tone's first sample, read from the stream's position [ns,
    /// steady clock]. For probes.
    std::vector<LiveToneStream::Timing> takeLiveToneTimings();

    Stats stats() const;

    /// Time [ns] from a segment's place on the timeline to the server taking its first
    /// sample (the sink's own latency comes on top).
    std::int64_t outputLatencyNs() const { return m_options.latencyNs; }

private:
    struct Segment {
        std::int64_t startNs;
        std::int32_t sampleRate;
        std::vector<std::uint8_t> samples;
    };
    struct LiveChange {
        std::int64_t atNs;  // on the timeline
        LiveSound sound;
        std::unique_ptr<LiveMix> mix;  // nullptr for a clean sound
    };
    class Worker;

    /// The timeline's clock [ns]: the steady clock, moved onto the server's by m_skewNs.
    std::int64_t clockNs() const;
    void schedule(std::int64_t durationNs, std::int32_t sampleRate,
                  std::vector<std::uint8_t> samples);
    /// Waits until ns on the timeline's clock; inside a step only takes the caller to be there.
    void sleepUntil(std::int64_t ns);
    /// The caller's moment on the timeline's clock.
    std::int64_t callerNs() const;
    void liveToneEvent(const LiveToneStream::Event& event);

    Options m_options;
    Timeline m_timeline;                            // UI thread only
    std::optional<std::int64_t> m_lastToneHeardNs;  // on the timeline's clock; UI thread only
    bool m_placingStep = false;  // between beginStep() and endStep(); UI thread only

    std::mutex m_mutex;
    std::vector<Segment> m_incoming;                    // guarded by m_mutex
    std::int64_t m_lastEndNs = 0;                       // guarded by m_mutex
    std::vector<LiveChange> m_liveChanges;              // guarded by m_mutex
    std::vector<LiveToneStream::Event> m_toneEvents;    // guarded by m_mutex
    std::vector<LiveToneStream::Timing> m_toneTimings;  // guarded by m_mutex
    std::atomic<bool> m_stop{false};
    std::atomic<std::int64_t> m_streamsOpened{0};
    std::atomic<std::int64_t> m_underruns{0};
    std::atomic<std::int64_t> m_dropped{0};
    std::atomic<std::int64_t> m_late{0};
    std::atomic<std::int64_t> m_corrections{0};
    std::atomic<std::int64_t> m_skewNs{0};  // timeline clock less the steady clock
    std::atomic<bool> m_connected{false};
    std::atomic<std::int64_t> m_toneStreams{0};
    std::atomic<std::int64_t> m_toneLate{0};

    pa_mainloop* m_loop = nullptr;
    std::unique_ptr<Worker> m_worker;
    std::thread m_thread;
};

}  // namespace audio
