/*
 * Hands the composing of stream samples to the live mix when there is one, else to a clean copy at
 * a fixed rate; band and forget calls reach only a live mix.
 */
#include "audio/output/StreamComposer.h"

#include <algorithm>

namespace audio {

// With a live mix the sampleRate argument is ignored and the mix's rate is used.
StreamComposer::StreamComposer(std::int32_t sampleRate, std::unique_ptr<LiveMix> live)
    : m_sampleRate(live ? live->sampleRate() : sampleRate), m_live(std::move(live)) {}

std::pair<std::int64_t, std::int64_t> StreamComposer::reach(const PlacedSound& sound) const {
    if (m_live) return {m_live->firstReached(sound), m_live->endReached(sound)};
    return {sound.first, sound.first + std::int64_t(sound.samples.size())};
}

std::int64_t StreamComposer::compose(std::int64_t begin, std::int64_t end,
                                     std::span<const PlacedSound> sounds,
                                     std::vector<std::uint8_t>& bytes) {
    // Samples the mix has let go of are not rewritten; the caller writes the bytes from the
    // returned begin.
    if (m_live) begin = std::max(begin, m_live->keptFrom());
    // An empty or inverted range clears bytes, so the caller writes nothing.
    if (end <= begin) {
        bytes.clear();
        return begin;
    }
    if (m_live) {
        m_live->render(begin, end, sounds, bytes);
    } else {
        writeCleanSamples(begin, end, m_sampleRate, sounds, bytes);
    }
    return begin;
}

void StreamComposer::bandOn(std::int64_t at) {
    if (m_live) m_live->bandOn(at);
}

void StreamComposer::bandOff(std::int64_t at) {
    if (m_live) m_live->bandOff(at);
}

void StreamComposer::forget(std::int64_t before) {
    if (m_live) m_live->forget(before);
}

}  // namespace audio
