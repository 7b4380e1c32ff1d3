#pragma once

#include <cstdint>
#include <vector>

namespace audio {

/// A keyed tone, such as a sidetone, as signed 16-bit little-endian samples at one rate,
/// counted in stream samples. Each tone keyed on at sample `on` and off at sample `off` rises
/// over edgeSamples() from `on` and falls over as many from `off` (raised cosine), so it is
/// at half amplitude for off - on samples, to the sample; it starts at phase 0 and keeps the
/// frequency and volume set when it was keyed on. Any range can be rendered again with the
/// same result (a tone keyed after its place was filled with silence is written over it).
/// Not thread-safe.
class LiveTone {
public:
    /// sampleRate [samples/s] > 0; edgeMs [ms] of each rise and fall, at least one sample.
    LiveTone(std::int32_t sampleRate, double edgeMs);

    /// For the tones keyed on from now on: frequencyHz [Hz], volume in [0, 1] of full scale.
    void setTone(std::int32_t frequencyHz, float volume);

    /// Keys on at stream sample at; no earlier than the last key-off, nothing while keyed on.
    void on(std::int64_t at);
    /// Keys off at stream sample at (no earlier than the key-on); nothing while keyed off.
    void off(std::int64_t at);

    bool keyed() const { return !m_tones.empty() && m_tones.back().off == kOpen; }
    /// The first sample after the last tone's fall; the highest int64 while keyed, the lowest
    /// before the first tone.
    std::int64_t soundEnd() const;

    /// Writes samples [begin, end) to bytes (2 bytes each).
    void render(std::int64_t begin, std::int64_t end, std::vector<std::uint8_t>& bytes) const;
    /// Samples before `before` will not be rendered again: tones over by then are dropped.
    void forget(std::int64_t before);

    std::int32_t sampleRate() const { return m_sampleRate; }
    std::int64_t edgeSamples() const { return m_edge; }
    static constexpr std::int32_t kBytesPerSample = 2;

private:
    static constexpr std::int64_t kOpen = INT64_MAX;
    struct Tone {
        std::int64_t on;
        std::int64_t off;
        double radiansPerSample;
        float peak;  // of full scale
    };
    double level(const Tone& tone, std::int64_t at) const;

    std::int32_t m_sampleRate;
    std::int64_t m_edge;
    double m_radiansPerSample = 0.0;
    float m_peak = 0.0f;
    std::vector<Tone> m_tones;  // in time order
};

}  // namespace audio
