/*
 * Keeps a time-ordered list of keyed tones, each with its own on and off sample, frequency and
 * peak, and renders any sample range by summing their raised-cosine-shaped sines into signed
 * 16-bit little-endian bytes. setTone affects only later key-ons, on and off open and close the
 * last tone, and forget drops tones whose fall has ended. Rendering reads only that list, so
 * rendering a range again gives the same bytes.
 */
#include "audio/output/LiveTone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace audio {

// The rate is kept at least 1 so later divisions never divide by zero; the edge is rounded to
// whole samples, at least one: 4 ms at 48000 gives 192 samples.
LiveTone::LiveTone(std::int32_t sampleRate, double edgeMs)
    : m_sampleRate(std::max(sampleRate, 1)),
      m_edge(std::max<std::int64_t>(1, std::llround(edgeMs * m_sampleRate / 1000.0))) {}

void LiveTone::setTone(std::int32_t frequencyHz, float volume) {
    // Negative frequencies become 0, a flat tone; 700 Hz at 48000 gives about 0.0916 radians per
    // sample.
    m_radiansPerSample = 2.0 * std::numbers::pi * std::max(frequencyHz, 0) / m_sampleRate;
    m_peak = std::clamp(volume, 0.0f, 1.0f);
}

void LiveTone::on(std::int64_t at) {
    if (keyed()) return;
    // A key-on never starts before the previous key-off, which keeps the list in time order.
    if (!m_tones.empty()) at = std::max(at, m_tones.back().off);
    m_tones.push_back({at, kOpen, m_radiansPerSample, m_peak});
}

void LiveTone::off(std::int64_t at) {
    if (!keyed()) return;
    Tone& tone = m_tones.back();
    // Clamping to on makes a tone keyed off at or before its start a zero-length tone whose level
    // never rises past its first edge sample.
    tone.off = std::max(at, tone.on);
}

std::int64_t LiveTone::soundEnd() const {
    if (m_tones.empty()) return INT64_MIN;
    if (keyed()) return INT64_MAX;
    // The sound outlasts the last key-off by one edge, the length of its fall.
    return m_tones.back().off + m_edge;
}

// Each edge's samples are taken at their middles, so that a rise and a fall of the same start
// mirror each other and the half-amplitude points lie the same half edge after on and off. A
// tone keyed off before its rise is complete falls from where it got to.
double LiveTone::level(const Tone& tone, std::int64_t at) const {
    auto edge = [&](std::int64_t from) {
        const double x = (double(from) + 0.5) / double(m_edge);
        // With an edge of 4, from 0 gives x = 0.125 and level 0.038, from 3 gives 0.962, and from
        // 4 on the level is 1.
        return x >= 1.0 ? 1.0 : 0.5 * (1.0 - std::cos(std::numbers::pi * x));
    };
    if (at < tone.off) return edge(at - tone.on);
    // After off, the level reached at the key-off is scaled by a fall that mirrors the rise: 1
    // minus the rise.
    return edge(tone.off - tone.on) * (1.0 - edge(at - tone.off));
}

void LiveTone::render(std::int64_t begin, std::int64_t end,
                      std::vector<std::uint8_t>& bytes) const {
    const auto count = std::size_t(std::max<std::int64_t>(end - begin, 0));
    // The bytes are zeroed first so tones add onto silence; an empty or reversed range gives no
    // bytes.
    bytes.assign(count * kBytesPerSample, 0);
    for (const Tone& tone : m_tones) {
        const std::int64_t lo = std::max(begin, tone.on);
        // An open tone runs to the end of the range; a closed one runs to the end of its fall.
        const std::int64_t hi = tone.off == kOpen ? end : std::min(end, tone.off + m_edge);
        for (std::int64_t at = lo; at < hi; ++at) {
            const auto k = std::size_t(at - begin) * kBytesPerSample;
            // The sum so far is read back because a fall can overlap the next tone's rise, and the
            // two must add.
            const auto held =
                std::int16_t(std::uint16_t(bytes[k] | (std::uint16_t(bytes[k + 1]) << 8)));
            const double value = tone.peak * level(tone, at) *
                                 std::sin(tone.radiansPerSample * double(at - tone.on));
            const auto sum =
                std::int16_t(std::clamp<long>(held + std::lround(value * 32767.0), -32767, 32767));
            const auto bits = std::uint16_t(sum);
            bytes[k] = std::uint8_t(bits & 0xFF);
            bytes[k + 1] = std::uint8_t(bits >> 8);
        }
    }
}

void LiveTone::forget(std::int64_t before) {
    std::erase_if(m_tones, [&](const Tone& tone) {
        // Open tones are kept; a closed one goes once its fall ends at or before `before`.
        return tone.off != kOpen && tone.off + m_edge <= before;
    });
}

}  // namespace audio
