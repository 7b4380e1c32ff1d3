#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "audio/band/StationKeyer.h"
#include "audio/output/SoundOutput.h"

namespace audio {

/// Where a rendering's samples go, in time order: mono, signed 16-bit, at one rate.
class SampleSink {
public:
    virtual ~SampleSink() = default;
    /// Appends samples; throws engine::UserError when they cannot be stored.
    virtual void write(std::span<const std::int16_t> samples) = 0;
    /// Keys a station into what is written, counting samples from the sink's first. Returns
    /// false, taking nothing, when the sink only stores.
    virtual bool addStation(std::shared_ptr<StationKeyer> station) {
        (void)station;
        return false;
    }
};

/// A sound output on a virtual clock that writes what the live output would make heard into a
/// sink at sampleRate [samples/s], without waiting. Tones, beeps, waits and speech follow one
/// another; a step timer announced with stepTimerStarted() is due intervalMs after the
/// announcement, and stepTimerFired() moves the clock on to it when the step ended earlier.
/// Wave image samples are written unchanged (8-bit u to 16-bit: (u - 127) x 256); softEdgesMs
/// > 0 shapes the start and end of every tone with a raised cosine of that rise and fall.
/// Stations (addStation) are keyed into every sample written from then on: by the sink when it
/// puts the rendering on a band, otherwise here as clean tones around the playback's tone
/// (setLiveSound). Keeps one block of samples; not thread-safe.
class FileOutput : public SoundOutput {
public:
    FileOutput(SampleSink& sink, std::int32_t sampleRate, std::int32_t softEdgesMs = 0);

    void playImage(std::span<const std::uint8_t> image) override;
    /// The PC speaker's square-wave stand-in at the output rate, durationMs long.
    void beep(std::int32_t frequencyHz, std::int32_t durationMs) override;
    void wait(std::int32_t durationMs) override;
    void stepTimerStarted(std::int32_t intervalMs) override;

    /// Speech (or any sound) already at the output rate; the clock moves on by its length.
    void playSamples(std::span<const std::int16_t> samples);
    /// The step has returned to the event loop and the step timer ticks: the clock moves on to
    /// the moment it was due, or stays where the step ended if that is later.
    void stepTimerFired() override;
    /// Writes everything up to the clock to the sink.
    void flush();

    /// The sink's band takes the station if there is one; otherwise it is keyed here, a
    /// clean tone at the playback's tone and amplitude (from the first setLiveSound that has
    /// a tone; silent before it). Throws std::invalid_argument for a station keyed at another
    /// rate than the output's.
    bool addStation(std::shared_ptr<StationKeyer> station) override;
    /// Notes the playback's tone and amplitude for the clean stations; the soft edges stay
    /// the constructor's.
    void setLiveSound(const LiveSound& sound) override;

    /// Samples from the start to the clock.
    std::int64_t positionSamples() const;
    std::int32_t sampleRate() const { return m_sampleRate; }

private:
    void tone(std::span<const std::uint8_t> samples, std::int64_t lengthTicks);
    void silenceTo(std::int64_t sample);
    /// Appends count samples in runs: fill(out, first, n) writes samples first to first + n - 1
    /// to out. A full block goes to the sink.
    template <class Fill>
    void append(std::size_t count, const Fill& fill);

    SampleSink& m_sink;
    std::int32_t m_sampleRate;
    std::int32_t m_edgeSamples;
    std::vector<double> m_edge;  // gain of the first edge samples, rising
    // The clock counts ticks of 1 / (1000 x sampleRate) s, so whole milliseconds and whole
    // samples are both exact and nothing drifts however long the text.
    std::int64_t m_clockTicks = 0;
    std::int64_t m_dueTicks = -1;  // the announced step timer; -1: none
    std::int64_t m_written = 0;    // samples handed to the block so far
    std::vector<std::int16_t> m_block;
    std::size_t m_fill = 0;  // samples of m_block in use

    struct CleanStation {
        std::shared_ptr<StationKeyer> keyer;
        std::optional<StationCarrier> carrier;  // from the playback's tone, once known
    };
    void addStations(std::int16_t* out, std::size_t n, std::int64_t first);
    std::vector<CleanStation> m_stations;
    std::vector<float> m_stationSamples;
    std::int32_t m_toneHz = 0;
    float m_toneAmplitude = 0.0f;
};

}  // namespace audio
