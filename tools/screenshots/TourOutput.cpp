#include "TourOutput.h"

#include "MorseTable.h"

namespace tour {
namespace {

std::uint32_t littleEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// The length of an 8-bit mono RIFF WAVE image whose data chunk follows its format chunk [ms].
std::int32_t imageMs(std::span<const std::uint8_t> image) {
    if (image.size() < 28) return 0;
    const std::size_t dataSize = 20 + littleEndian32(image, 16) + 4;
    if (image.size() < dataSize + 4) return 0;
    const std::uint32_t rate = littleEndian32(image, 24);
    const std::uint32_t bytes = littleEndian32(image, dataSize);
    return rate == 0 ? 0 : static_cast<std::int32_t>(std::uint64_t{bytes} * 1000 / rate);
}

char characterOf(const std::string& pattern) {
    for (const engine::MorseEntry& entry : engine::MorseTable::Entries()) {
        if (entry.morse.kind == engine::MorseKind::Pattern && entry.morse.pattern == pattern) {
            return static_cast<char>(entry.code);
        }
    }
    return '?';
}

}  // namespace

void TourOutput::playImage(std::span<const std::uint8_t> image) {
    note({true, imageMs(image)});
}

void TourOutput::wait(std::int32_t durationMs) {
    if (durationMs > 0) note({false, durationMs});
}

void TourOutput::note(Event event) {
    m_events.push_back(event);
    m_sinceLast.start();
}

bool TourOutput::quietAfterKeying(std::int64_t quietMs) const {
    bool keyed = false;
    for (const Event& event : m_events) keyed = keyed || event.tone;
    return keyed && m_sinceLast.isValid() && m_sinceLast.elapsed() >= quietMs;
}

std::string TourOutput::decode(std::int32_t wpm) const {
    // A dash and a gap between characters are three dots long, a dot and an element gap one.
    const std::int32_t twoDotsMs = 2 * 1200 / std::max(wpm, 1);
    std::string text;
    std::string pattern;
    for (const Event& event : m_events) {
        if (event.tone) {
            pattern += event.durationMs < twoDotsMs ? '.' : '-';
        } else if (event.durationMs >= twoDotsMs && !pattern.empty()) {
            text += characterOf(pattern);
            pattern.clear();
        }
    }
    if (!pattern.empty()) text += characterOf(pattern);
    return text;
}

}  // namespace tour
