// The timing computation and the wave image for any field values: durations that make sense
// or an error that leaves them alone, and an image whose length matches its header. Images
// beyond kMaxSamples samples are not built, so that one input stays within milliseconds.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/WaveImage.h"
#include "engine/SenderState.h"
#include "engine/Timing.h"
#include "engine/UserError.h"

namespace {

// Caps the images checkImage builds at 65536 samples; larger counts are skipped before any image
// is made.
constexpr std::int32_t kMaxSamples = 1 << 16;

// Reads four bytes at at as a little-endian unsigned value, the top byte cast first so the shift
// by 24 stays unsigned; bytes 2E 00 00 00 give 46.
std::uint32_t le32(const std::vector<std::uint8_t>& image, std::size_t at) {
    return image[at] | image[at + 1] << 8 | image[at + 2] << 16 |
           static_cast<std::uint32_t>(image[at + 3]) << 24;
}

// Compares only the five durations, so other SenderState fields may differ.
bool sameDurations(const engine::SenderState& a, const engine::SenderState& b) {
    return a.DotMs == b.DotMs && a.DashMs == b.DashMs && a.ElementGapMs == b.ElementGapMs &&
           a.CharGapMs == b.CharGapMs && a.WordGapMs == b.WordGapMs;
}

// The durations get arbitrary values before the call, so the copy in before shows whether a
// failing or soundless computation changed any of them.
void checkTiming(FuzzedDataProvider& input, engine::SenderState& state) {
    const auto device =
        input.PickValueInArray({engine::OutputDevice::None, engine::OutputDevice::SoundCard,
                                engine::OutputDevice::PcSpeaker});
    const auto wpm = input.ConsumeIntegral<std::int32_t>();
    const auto spacingWpm = input.ConsumeIntegral<std::int32_t>();
    state.DotMs = input.ConsumeIntegral<std::int32_t>();
    state.DashMs = input.ConsumeIntegral<std::int32_t>();
    state.ElementGapMs = input.ConsumeIntegral<std::int32_t>();
    state.CharGapMs = input.ConsumeIntegral<std::int32_t>();
    state.WordGapMs = input.ConsumeIntegral<std::int32_t>();
    const engine::SenderState before = state;
    try {
        engine::ComputeTiming(device, wpm, spacingWpm, state);
    } catch (const engine::UserError& error) {
        const std::string message = error.what();
        if (!sameDurations(state, before)) std::abort();
        // Only these two refusals are accepted; the second must name a negative speed.
        if (message != "Division by zero" &&
            !message.starts_with("Speed must be 1 wpm or more, not -"))
            std::abort();
        return;
    }
    if (device == engine::OutputDevice::None) {
        if (!sameDurations(state, before)) std::abort();
        return;
    }
    // A computed timing needs a dot at least zero and equal to the element gap, a dash no shorter
    // than the dot, and a word gap no shorter than a non-negative character gap.
    if (state.DotMs < 0 || state.DotMs != state.ElementGapMs || state.DashMs < state.DotMs ||
        state.CharGapMs < 0 || state.WordGapMs < state.CharGapMs)
        std::abort();
    // The step interval is half the character gap, rounded down by integer division: a gap of 7
    // gives 3.
    if (engine::StepInterval(state) != state.CharGapMs / 2) std::abort();
}

void checkImage(std::int32_t frequency, std::int32_t durationMs, std::uint8_t amplitude,
                std::int32_t sampleRate) {
    // The count is taken before building, so only images within kMaxSamples are made.
    const std::int32_t count = audio::sampleCount(durationMs, sampleRate);
    if (count > kMaxSamples) return;
    const std::vector<std::uint8_t> image =
        audio::buildWaveImage(frequency, durationMs, amplitude, sampleRate);
    // A zero or negative count means an image with no sample bytes.
    const std::size_t samples = count > 0 ? static_cast<std::size_t>(count) : 0;
    // 46 header bytes plus one byte per sample.
    if (image.size() != 46 + samples) std::abort();
    // With 100 samples the image holds 146 bytes, the RIFF size at offset 4 reads 138, offset 24
    // holds the rate and offset 42 holds 100.
    if (std::memcmp(image.data(), "RIFF", 4) != 0 || le32(image, 4) != image.size() - 8 ||
        std::memcmp(image.data() + 8, "WAVE", 4) != 0 ||
        le32(image, 24) != static_cast<std::uint32_t>(sampleRate) ||
        std::memcmp(image.data() + 38, "data", 4) != 0 || le32(image, 42) != samples)
        std::abort();
    // Each sample must lie within amplitude of 127, so amplitude 20 allows 107 to 147; above 127
    // that range would leave the byte, so no check is made.
    if (amplitude <= 127) {
        for (std::size_t i = 46; i < image.size(); ++i) {
            if (image[i] < 127 - amplitude || image[i] > 127 + amplitude) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    engine::SenderState state;
    checkTiming(input, state);
    const auto frequency = input.ConsumeIntegral<std::int32_t>();
    const auto amplitude = input.ConsumeIntegral<std::uint8_t>();
    const auto sampleRate = input.ConsumeIntegral<std::int32_t>();
    const auto anyDurationMs = input.ConsumeIntegral<std::int32_t>();
    audio::frequencyTooHigh(frequency, sampleRate);
    if (audio::sampleRateMessage(sampleRate) !=
        "Sample rate " + std::to_string(sampleRate) + "  too Low")
        std::abort();
    // The dot and dash just computed are tried alongside an arbitrary duration.
    for (const std::int32_t durationMs : {state.DotMs, state.DashMs, anyDurationMs})
        checkImage(frequency, durationMs, amplitude, sampleRate);
    return 0;
}
