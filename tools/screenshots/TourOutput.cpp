/*
 * Records each tone by its length and each wait as a pause, without sounding anything, and reads
 * the record back as Morse characters through the program's Morse table. playImage measures a PCM
 * image's length and records it as a tone. quietAfterKeying reports when keying has stopped, and
 * decode turns the kept lengths into text.
 */
#include "TourOutput.h"

#include "audio/output/PcmImage.h"
#include "engine/MorseTable.h"

namespace tour {
namespace {

// A pattern with no entry in the table becomes '?'.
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
    const std::optional<audio::PcmImage> pcm = audio::parsePcmImage(image);
    // An image that does not parse is kept as a 0 ms tone, which decode reads as a dot.
    const std::int64_t ns = pcm ? audio::durationNs(std::ssize(pcm->samples), pcm->sampleRate) : 0;
    note({true, static_cast<std::int32_t>(ns / 1'000'000)});
}

void TourOutput::wait(std::int32_t durationMs) {
    // Waits of zero or less are not kept.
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
    // The last character has no gap after it, so it is added here.
    if (!pattern.empty()) text += characterOf(pattern);
    return text;
}

}  // namespace tour
