#include "audio/output/SquareWave.h"

namespace audio {

std::int32_t beepSampleRate(std::int32_t frequencyHz) {
    return frequencyHz <= 12'000 ? 48'000 : 192'000;
}

std::vector<std::uint8_t> squareWave(std::int32_t frequencyHz, std::int32_t durationMs,
                                     std::int32_t sampleRate) {
    if (durationMs <= 0 || sampleRate <= 0) return {};
    const std::int64_t count = std::int64_t(durationMs) * sampleRate / 1000;
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(count), 127);
    if (frequencyHz <= 0) return samples;
    // Phase kept as an integer fraction of the rate so long beeps do not drift in pitch.
    std::int64_t phase = 0;
    for (auto& sample : samples) {
        sample = 2 * phase < sampleRate ? 254 : 0;
        phase = (phase + frequencyHz) % sampleRate;
    }
    return samples;
}

}  // namespace audio
