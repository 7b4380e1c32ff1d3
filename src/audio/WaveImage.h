#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audio {

/// True when a tone of frequency [Hz] is too high for sampleRate [samples/s]: frequency is
/// greater than sampleRate x 0.6 in extended precision (for sampleRate > 0: 5f > 3r).
bool frequencyTooHigh(std::int32_t frequency, std::int32_t sampleRate);

/// The message shown for a rejected tone: "Sample rate %d  too Low".
std::string sampleRateMessage(std::int32_t sampleRate);

/// Sample count of a tone: (durationMs x sampleRate) div 1000 in signed 32-bit arithmetic.
/// May be negative for negative inputs; buildWaveImage treats that as no samples.
std::int32_t sampleCount(std::int32_t durationMs, std::int32_t sampleRate);

/// The complete RIFF WAVE image (8-bit mono PCM, 46-byte header) of a sine tone starting at
/// phase 0, samples = low 8 bits of trunc(sin(i*w/r) * amplitude) + 127, computed exactly as
/// with sinl() in extended precision. A negative sample count gives no samples: a 46-byte image
/// with data size 0. Pure; any thread.
std::vector<std::uint8_t> buildWaveImage(std::int32_t frequency, std::int32_t durationMs,
                                         std::uint8_t amplitude, std::int32_t sampleRate);

}  // namespace audio
