#include "SilentStandIns.h"

#include <chrono>
#include <thread>

#include "UserError.h"

namespace ui {
namespace {

// Reads four bytes from offset as an unsigned little-endian 32-bit value; the caller must make
// sure offset + 3 is inside bytes.
std::uint32_t littleEndian32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

void sleepFor(std::int64_t durationUs) {
    // Zero and negative durations return at once.
    if (durationUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(durationUs));
}

}  // namespace

void SilentTimedOutput::playImage(std::span<const std::uint8_t> image) {
    constexpr std::size_t headerSize = 46;
    // An image shorter than its header, or one with a zero rate, returns at once without sleeping.
    if (image.size() < headerSize) return;
    const std::uint32_t sampleRate = littleEndian32(image, 24);
    const std::uint32_t samples = littleEndian32(image, 42);
    if (sampleRate == 0) return;
    // The product is taken in 64 bits so it cannot overflow; 22050 samples at 44100 samples/s give
    // 500000 µs.
    sleepFor(static_cast<std::int64_t>(samples) * 1'000'000 / sampleRate);
}

void SilentTimedOutput::beep(std::int32_t, std::int32_t durationMs) {
    sleepFor(std::int64_t{durationMs} * 1000);
}

void SilentTimedOutput::wait(std::int32_t durationMs) { sleepFor(std::int64_t{durationMs} * 1000); }

void UnavailableSpeech::speak(std::string_view) {
    throw engine::UserError("No speech engine in this build");
}

}  // namespace ui
