#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace audio {

/// Speech synthesised into samples rather than played: for a rendering.
class SpeechSamples {
public:
    virtual ~SpeechSamples() = default;
    /// The spoken text (Windows-1252) as mono 16-bit samples at sampleRate [samples/s]; valid
    /// until the next call. Throws engine::UserError when the engine fails.
    virtual std::span<const std::int16_t> speak(std::string_view text, std::int32_t sampleRate) = 0;
};

/// samples at fromRate resampled to toRate by linear interpolation: round(n x toRate /
/// fromRate) samples, the first one kept.
std::vector<std::int16_t> resample(std::span<const std::int16_t> samples, std::int32_t fromRate,
                                   std::int32_t toRate);

}  // namespace audio
