#include "audio/WaveImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace audio {

namespace {

constexpr long double kTwoPi = 6.283185307179586477L;
constexpr long double kLimitFactor = 0.6L;
constexpr std::int16_t kChannels = 1;
constexpr std::int16_t kBitsPerSample = 8;
constexpr std::int32_t kHeaderBytes = 46;

// sinl() costs about fifteen times what sin() on a double does, so samples are first computed in
// double: x from a double step (within |x| * 2^-51 of the extended x) and the library's sin().
// Below kFastLimit that product lies within 255 * 2^-29 of the extended sinl(x) * amplitude, so
// when it is farther than kMargin from every integer it truncates to the same t. Anything
// closer, or any larger x, is computed the extended way. Tones whose step is a simple fraction
// of a turn (750 Hz at 3000/s) meet such products often and cost up to the full sinl() price.
constexpr double kFastLimit = 4194304.0;  // 2^22
constexpr double kMargin = 1.0 / 65536.0;

void putBytes(std::vector<std::uint8_t>& out, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void put32(std::vector<std::uint8_t>& out, std::int32_t value) {
    putBytes(out, static_cast<std::uint32_t>(value), 4);
}

void put16(std::vector<std::uint8_t>& out, std::int16_t value) {
    putBytes(out, static_cast<std::uint16_t>(value), 2);
}

void putId(std::vector<std::uint8_t>& out, const char (&id)[5]) {
    out.insert(out.end(), id, id + 4);
}

std::uint8_t sampleFromProduct(std::int64_t t) {
    return static_cast<std::uint8_t>(t + 127);
}

std::uint8_t exactSample(long double x, std::uint8_t amplitude) {
    const long double v = sinl(x) * amplitude;
    return sampleFromProduct(static_cast<std::int64_t>(v));
}

}  // namespace

bool frequencyTooHigh(std::int32_t frequency, std::int32_t sampleRate) {
    return static_cast<long double>(frequency) > sampleRate * kLimitFactor;
}

std::string sampleRateMessage(std::int32_t sampleRate) {
    char text[48];
    std::snprintf(text, sizeof text, "Sample rate %d  too Low", static_cast<int>(sampleRate));
    return text;
}

std::int32_t sampleCount(std::int32_t durationMs, std::int32_t sampleRate) {
    // The product wraps modulo 2^32 like the 32-bit multiplication it stands for; the
    // conversion is well defined since C++20.
    const auto product = static_cast<std::int32_t>(std::int64_t{durationMs} * sampleRate);
    return product / 1000;
}

std::vector<std::uint8_t> buildWaveImage(std::int32_t frequency, std::int32_t durationMs,
                                         std::uint8_t amplitude, std::int32_t sampleRate) {
    const std::int32_t n = std::max(sampleCount(durationMs, sampleRate), 0);
    const std::int16_t blockAlign = kChannels * kBitsPerSample / 8;

    std::vector<std::uint8_t> image;
    image.reserve(static_cast<std::size_t>(kHeaderBytes) + static_cast<std::size_t>(n));
    putId(image, "RIFF");
    put32(image, 38 + n);
    putId(image, "WAVE");
    putId(image, "fmt ");
    put32(image, 18);
    put16(image, 1);
    put16(image, kChannels);
    put32(image, sampleRate);
    put32(image, blockAlign * sampleRate);
    put16(image, blockAlign);
    put16(image, kBitsPerSample);
    put16(image, 0);
    putId(image, "data");
    put32(image, n);

    const double w = static_cast<double>(frequency * kTwoPi);
    if (n == 0 || amplitude == 0 || w == 0.0) {
        // sin(x) * amplitude is zero here for every x, so every sample is the centre value; and
        // with no samples the rate, possibly 0, is never divided by.
        image.resize(image.size() + static_cast<std::size_t>(n), 127);
        return image;
    }
    const std::size_t header = image.size();
    image.resize(header + static_cast<std::size_t>(n));
    std::uint8_t* samples = image.data() + header;
    const double step = w / sampleRate;
    for (std::int32_t i = 0; i < n; ++i) {
        const double xd = i * step;
        if (std::fabs(xd) < kFastLimit) {
            const double v = std::sin(xd) * amplitude;
            const auto t = static_cast<std::int64_t>(v);
            const double distance = std::fabs(v - static_cast<double>(t));
            // Truncation is continuous between -1 and 1, so only nonzero integers are risky.
            if (std::fabs(v) < 1.0 - kMargin || (distance > kMargin && distance < 1.0 - kMargin)) {
                samples[i] = sampleFromProduct(t);
                continue;
            }
        }
        const long double x = (static_cast<long double>(i) * w) / sampleRate;
        samples[i] = exactSample(x, amplitude);
    }
    return image;
}

}  // namespace audio
