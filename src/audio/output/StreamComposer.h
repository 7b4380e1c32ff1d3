#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "audio/output/LiveMix.h"

namespace audio {

/// What goes into one stream of the sound output, by stream sample: the samples of a range,
/// given the sounds placed on it. Without a live mix the stream is unsigned 8-bit at the rate
/// of its sounds, silence (0x80) with every sound of that rate copied over it unchanged; with
/// one it is the mix's signed 16-bit stream, which takes sounds of any rate and runs the band
/// between them. No I/O; one thread at a time.
class StreamComposer {
public:
    /// sampleRate [samples/s] of a stream without a live mix; a live mix brings its own.
    StreamComposer(std::int32_t sampleRate, std::unique_ptr<LiveMix> live);

    std::int32_t sampleRate() const { return m_sampleRate; }
    std::int32_t frameBytes() const { return m_live ? LiveMix::kBytesPerSample : 1; }
    bool live() const { return m_live != nullptr; }

    /// Whether the stream plays sounds of sampleRate [samples/s].
    bool carries(std::int32_t sampleRate) const { return m_live || sampleRate == m_sampleRate; }
    /// The stream samples [first, end) a sound touches (a resampled one a little either side).
    std::pair<std::int64_t, std::int64_t> reach(const PlacedSound& sound) const;

    /// Writes the samples of [begin, end) with every sound it carries laid over them to bytes
    /// and returns the first sample written: begin, or later where a live mix has let go of
    /// what comes before (it is being played). Empty bytes: nothing to write.
    std::int64_t compose(std::int64_t begin, std::int64_t end, std::span<const PlacedSound> sounds,
                         std::vector<std::uint8_t>& bytes);

    /// The band of a live mix fades in, or out, from stream sample at; nothing without one.
    void bandOn(std::int64_t at);
    void bandOff(std::int64_t at);
    /// The stream will not ask again for samples before `before`.
    void forget(std::int64_t before);

private:
    std::int32_t m_sampleRate;
    std::unique_ptr<LiveMix> m_live;
};

}  // namespace audio
