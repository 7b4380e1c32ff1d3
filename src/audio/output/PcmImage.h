#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace audio {

/// The playable part of an 8-bit mono PCM RIFF WAVE image as PlayTone builds it.
struct PcmImage {
    std::int32_t sampleRate = 0;            ///< [samples/s], from offset 24
    std::span<const std::uint8_t> samples;  ///< unsigned 8-bit, 127 is silence
};

/// Reads the rate (offset 24) and the data size (offset 42) of image; the samples start at 46.
/// A data size larger than what follows is cut to the bytes present. Empty when the image is
/// shorter than its 46-byte header, not "RIFF"/"WAVE", or its rate is not positive.
std::optional<PcmImage> parsePcmImage(std::span<const std::uint8_t> image);

/// Length of samples at sampleRate, rounded to the nearest nanosecond.
std::int64_t durationNs(std::int64_t samples, std::int32_t sampleRate);

}  // namespace audio
