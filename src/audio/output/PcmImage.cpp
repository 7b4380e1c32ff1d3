/*
 * Reads the sample rate and the sample bytes out of a RIFF WAVE image with a fixed 46-byte header,
 * and converts a sample count at a rate into nanoseconds. The returned samples point into the
 * caller's image, so that image must outlive the result.
 */
#include "audio/output/PcmImage.h"

#include <algorithm>
#include <cstring>

namespace audio {

namespace {

constexpr std::size_t kHeaderSize = 46;

std::uint32_t readLe32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::uint32_t(bytes[offset]) | std::uint32_t(bytes[offset + 1]) << 8 |
           std::uint32_t(bytes[offset + 2]) << 16 | std::uint32_t(bytes[offset + 3]) << 24;
}

}  // namespace

std::optional<PcmImage> parsePcmImage(std::span<const std::uint8_t> image) {
    if (image.size() < kHeaderSize || std::memcmp(image.data(), "RIFF", 4) != 0 ||
        std::memcmp(image.data() + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    const auto rate = static_cast<std::int32_t>(readLe32(image, 24));
    if (rate <= 0) return std::nullopt;
    const std::size_t declared = readLe32(image, 42);
    // The image is at least 46 bytes by now, so this subtraction cannot wrap. A declared size of
    // 1000 with 200 bytes after the header gives 200 samples.
    const std::size_t present = std::min(declared, image.size() - kHeaderSize);
    return PcmImage{rate, image.subspan(kHeaderSize, present)};
}

std::int64_t durationNs(std::int64_t samples, std::int32_t sampleRate) {
    if (samples <= 0 || sampleRate <= 0) return 0;
    // Adding half the rate before dividing rounds to the nearest nanosecond: 1 sample at 3000/s
    // gives (1e9 + 1500) / 3000 = 333333.
    return (samples * 1'000'000'000 + sampleRate / 2) / sampleRate;
}

}  // namespace audio
