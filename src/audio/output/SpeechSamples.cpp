/*
 * Resamples mono 16-bit samples from one rate to another by linear interpolation between the two
 * input samples around each output position.
 */
#include "audio/output/SpeechSamples.h"

#include <algorithm>
#include <cmath>

namespace audio {

std::vector<std::int16_t> resample(std::span<const std::int16_t> samples, std::int32_t fromRate,
                                   std::int32_t toRate) {
    // Equal rates or empty input return a plain copy, which also keeps size() - 1 below from
    // wrapping.
    if (fromRate == toRate || samples.empty()) return {samples.begin(), samples.end()};
    const auto count = std::size_t(std::llround(double(samples.size()) * toRate / fromRate));
    std::vector<std::int16_t> out(count);
    const double step = double(fromRate) / toRate;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = double(i) * step;
        const auto j = std::size_t(x);
        const double f = x - double(j);
        // Clamping to the last sample holds the tail: 3 samples at 8000 to 16000 give 6, and
        // output 5 at x = 2.5 reads samples[2] twice.
        const double a = samples[std::min(j, samples.size() - 1)];
        const double b = samples[std::min(j + 1, samples.size() - 1)];
        out[i] = static_cast<std::int16_t>(std::lround(a + (b - a) * f));
    }
    return out;
}

}  // namespace audio
