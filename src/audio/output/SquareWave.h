#pragma once

#include <cstdint>
#include <vector>

namespace audio {

/// Sampling rate [samples/s] for the sound-server stand-in of the PC speaker: high enough that
/// a square wave of frequencyHz keeps its edges (at least 4 samples a period up to 12 kHz).
std::int32_t beepSampleRate(std::int32_t frequencyHz);

/// durationMs of a full-scale square wave of frequencyHz as unsigned 8-bit samples (254 and 0
/// around the silence value 127), starting high. A frequency <= 0 gives silence of that length.
std::vector<std::uint8_t> squareWave(std::int32_t frequencyHz, std::int32_t durationMs,
                                     std::int32_t sampleRate);

}  // namespace audio
