/*
 * Keys a station's texts as Morse on a carrier. queue() copies a text into a ring slot, walks it
 * once to find its last key-up, and publishes the slot through m_written. render(), through
 * addTo(), takes slots in order, walks each text again to key marks and gaps with linear edges,
 * and frees the slot through m_read once its falling edge ends. Both walks take every length from
 * jittered(), so they agree.
 */
#include "audio/band/StationKeyer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "audio/band/BandRandom.h"
#include "engine/MorseTable.h"

namespace audio {

namespace {

// One carrier turn in the 32-bit phase, so uint32 wraparound is the phase passing 2π.
constexpr double kTurn = 4294967296.0;

// Capitals of Windows-1252 key as their small letters, as the practice text's do.
std::uint8_t keyedAs(char c) {
    const auto u = static_cast<std::uint8_t>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
        return static_cast<std::uint8_t>(u + 32);
    return u;
}

engine::MorseCode codeOf(char c) {
    return engine::MorseTable::Lookup(keyedAs(c));
}

}  // namespace

// Phase and frequency become fractions of a turn times 2^32, and the mask keeps the low 32 bits,
// so a negative phase wraps. At 8000 samples/s a 600 Hz carrier steps 0.075 x 2^32, about
// 322122547, per sample.
StationCarrier::StationCarrier(double frequencyHz, std::int32_t sampleRate, float amplitude,
                               double phase)
    : m_phase(static_cast<std::uint32_t>(std::llround(phase / (2.0 * std::numbers::pi) * kTurn) &
                                         0xFFFFFFFFll)),
      m_increment(static_cast<std::uint32_t>(std::llround(frequencyHz / sampleRate * kTurn) &
                                             0xFFFFFFFFll)),
      m_amplitude(amplitude) {
    // The tables come from the rounded increment, so they match the phase seekBlock() accumulates.
    const double step = (2.0 * std::numbers::pi) * m_increment / kTurn;
    for (std::size_t k = 0; k < kBlock; ++k) {
        m_cos[k] = static_cast<float>(std::cos(step * static_cast<double>(k)));
        m_sin[k] = static_cast<float>(std::sin(step * static_cast<double>(k)));
    }
}

// The carrier over a block is cos(p + k w) = cos p cos kw - sin p sin kw, with p the phase at
// the block's start, so a sample is two products and the tables stay in the cache.
void StationCarrier::seekBlock(std::int64_t block) {
    if (block == m_block) return;
    // block x kBlock is cut to 32 bits before the multiply. Unsigned arithmetic wraps, so the
    // product is still exact modulo one turn.
    const std::uint32_t phase =
        m_phase +
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(block) * kBlock) * m_increment;
    const double p = (2.0 * std::numbers::pi) * phase / kTurn;
    m_blockCos = static_cast<float>(m_amplitude * std::cos(p));
    m_blockSin = static_cast<float>(m_amplitude * std::sin(p));
    m_block = block;
}

float StationCarrier::at(std::int64_t sample) {
    seekBlock(sample / static_cast<std::int64_t>(kBlock));
    const auto k = static_cast<std::size_t>(sample % static_cast<std::int64_t>(kBlock));
    return m_blockCos * m_cos[k] - m_blockSin * m_sin[k];
}

StationKeyer::StationKeyer(const StationFist& fist, std::int32_t sampleRate)
    : m_fist(fist), m_sampleRate(sampleRate) {
    if (sampleRate < 1000) throw std::invalid_argument("sample rate below 1000");
    if (!(fist.wpm > 0.0) || !(fist.spacingWpm >= 0.0))
        throw std::invalid_argument("speed must be above 0");
    if (!(fist.jitter >= 0.0 && fist.jitter <= 0.5))
        throw std::invalid_argument("jitter must be 0 to 0.5");
    // A spacingWpm of 0 spaces characters and words at the keying speed.
    const double spacingWpm = fist.spacingWpm > 0.0 ? fist.spacingWpm : fist.wpm;
    // At 8000 samples/s and a wpm of 20, m_unit is 400 samples.
    m_unit = std::llround(sampleRate / fist.wpm);
    m_spacingUnit = std::llround(sampleRate / spacingWpm);
    m_edge = std::max(1, kEdgeMs * sampleRate / 1000);
    m_edgeStep = 1.0f / static_cast<float>(m_edge);
    // Even at the widest jitter a mark still reaches full strength and a gap falls to silence.
    if (m_unit < 2 * m_edge || m_spacingUnit < 2 * m_edge)
        throw std::invalid_argument("speed too high for the key edges");
    // The producer writes into the slots' own storage: most texts need no allocation there.
    for (Slot& slot : m_slots) slot.text.reserve(64);
}

double StationKeyer::strength() const {
    return std::pow(10.0, m_fist.strengthDb / 20.0);
}

// Depends only on the fist's seed, so the carrier starts at the same phase each time. The top 53
// bits over 2^53 give a fraction of a turn in [0, 1).
double StationKeyer::phase() const {
    std::uint64_t state = m_fist.seed ^ 0x5DEECE66Dull;
    return (2.0 * std::numbers::pi) * static_cast<double>(splitMix(state) >> 11) /
           9007199254740992.0;
}

StationCarrier StationKeyer::cleanCarrier(double toneHz, float toneAmplitude) const {
    return StationCarrier(toneHz + m_fist.pitchOffsetHz, m_sampleRate,
                          static_cast<float>(toneAmplitude * strength()), phase());
}

// Drawn from the seed, the text's serial and the element's place, not from a running
// generator: the producer finds the end with the same lengths the consumer keys.
std::int64_t StationKeyer::jittered(std::uint64_t serial, std::uint64_t count,
                                    std::int64_t nominal) const {
    // r lies in [-1, 1), and the shift is jitter x m_unit x r whatever the element's length. With
    // m_unit 400, jitter 0.25 and r -0.5, a dash of 1200 samples becomes 1150. The floor at m_edge
    // leaves room for an edge.
    std::int64_t length = nominal;
    if (m_fist.jitter > 0.0) {
        std::uint64_t state =
            m_fist.seed + serial * 0xD1B54A32D192ED03ull + count * 0x8CB92BA72F3D8DD7ull;
        const double r =
            2.0 * static_cast<double>(splitMix(state) >> 11) / 9007199254740992.0 - 1.0;
        length += std::llround(m_fist.jitter * static_cast<double>(m_unit) * r);
    }
    return std::max<std::int64_t>(length, m_edge);
}

StationKeyer::Walk::Walk(const StationKeyer& keyer, const Slot& slot)
    : m_keyer(&keyer), m_slot(&slot) {}

// Alternates marks and gaps. Inside a character the gap is one keying unit; between characters it
// is 3 + 4 x word spaces spacing units, e.g. 7 for one word space. There is no gap after the last
// character, so the walk ends on a mark. Characters whose code is no Pattern key nothing.
bool StationKeyer::Walk::next(bool& keyDown, std::int64_t& length) {
    const std::string& text = m_slot->text;
    if (m_gapNext) {
        m_gapNext = false;
        keyDown = false;
        const std::int64_t unit = m_gapSpaced ? m_keyer->m_spacingUnit : m_keyer->m_unit;
        // m_count numbers every mark and gap in order, giving each its own jitter draw.
        length = m_keyer->jittered(m_slot->serial, m_count++, m_gapUnits * unit);
        return true;
    }
    while (m_char < text.size() && codeOf(text[m_char]).kind != engine::MorseKind::Pattern)
        ++m_char;
    if (m_char == text.size()) return false;
    const std::string_view pattern = codeOf(text[m_char]).pattern;
    keyDown = true;
    length = m_keyer->jittered(m_slot->serial, m_count++,
                               (pattern[m_element] == '-' ? 3 : 1) * m_keyer->m_unit);
    if (++m_element < pattern.size()) {
        m_gapNext = true;
        m_gapUnits = 1;
        m_gapSpaced = false;
        return true;
    }
    m_element = 0;
    ++m_char;
    // Three spacing units to the next character, four more for each word space before it.
    std::int64_t spaces = 0;
    for (std::size_t c = m_char; c < text.size(); ++c) {
        const engine::MorseKind kind = codeOf(text[c]).kind;
        if (kind == engine::MorseKind::WordSpace) ++spaces;
        if (kind != engine::MorseKind::Pattern) continue;
        m_gapNext = true;
        m_gapUnits = 3 + 4 * spaces;
        m_gapSpaced = true;
        break;
    }
    return true;
}

std::int64_t StationKeyer::queue(std::string_view text, std::int64_t start) {
    const std::uint64_t written = m_written.load(std::memory_order_relaxed);
    // The ring is full while kQueueCapacity texts are written and not yet finished; the call then
    // returns -1 and changes nothing.
    if (written - m_read.load(std::memory_order_acquire) >= kQueueCapacity) return -1;
    Slot& slot = m_slots[written % kQueueCapacity];
    slot.text.assign(text);
    slot.serial = m_serial;
    // At least seven spacing units after the last text's final key-up, so queued texts neither
    // overlap nor run together.
    slot.start = std::max(start, m_lastKeyUp + 7 * m_spacingUnit);
    std::int64_t at = slot.start;
    bool keyed = false;
    Walk walk(*this, slot);
    bool keyDown = false;
    std::int64_t length = 0;
    while (walk.next(keyDown, length)) {
        at += length;
        keyed = true;
    }
    // A text with nothing to key is not published and takes no serial.
    if (!keyed) return endSample();
    slot.keyUp = at;
    ++m_serial;
    m_lastKeyUp = at;
    // The falling edge takes m_edge samples after keyUp, and end is the sample where it reaches 0.
    const std::int64_t end = at + m_edge - 1;
    m_end.store(end, std::memory_order_release);
    // Published last and with release, so the acquire in startNext() sees the slot filled.
    m_written.store(written + 1, std::memory_order_release);
    return end;
}

std::size_t StationKeyer::waiting() const {
    return static_cast<std::size_t>(m_written.load(std::memory_order_relaxed) -
                                    m_read.load(std::memory_order_acquire));
}

bool StationKeyer::startNext() {
    const std::uint64_t read = m_read.load(std::memory_order_relaxed);
    if (read == m_written.load(std::memory_order_acquire)) return false;
    const Slot& slot = m_slots[read % kQueueCapacity];
    m_walk = Walk(*this, slot);
    m_segmentEnd = slot.start;
    m_keyDown = false;
    m_lastMarkDone = false;
    m_active = true;
    return true;
}

// Never renders a sample twice. A range starting past m_rendered first walks the skipped samples
// with no output, and only the part of a range from m_rendered on is written. E.g. with rendered
// 1000, first 800 and 512 samples, out[200..511] gets samples 1000 to 1311.
void StationKeyer::addTo(std::span<float> out, std::int64_t first, StationCarrier& carrier) {
    const std::int64_t end = first + static_cast<std::int64_t>(out.size());
    const std::int64_t rendered = m_rendered.load(std::memory_order_relaxed);
    if (first > rendered) render(nullptr, rendered, first, carrier);
    const std::int64_t from = std::max(first, rendered);
    if (from < end) render(out.data() + (from - first), from, end, carrier);
    m_rendered.store(std::max(end, rendered), std::memory_order_release);
}

// out holds samples [from, to), or is null to pass over them.
void StationKeyer::render(float* out, std::int64_t from, std::int64_t to, StationCarrier& carrier) {
    constexpr auto kBlock = static_cast<std::int64_t>(StationCarrier::kBlock);
    std::int64_t at = from;
    while (at < to) {
        // With no text waiting, the rest of the range is left as it is.
        if (!m_active && !startNext()) break;
        if (at >= m_segmentEnd) {
            bool keyDown = false;
            std::int64_t length = 0;
            if (m_lastMarkDone) {
                m_active = false;
                // This is the only place a slot is freed, once its falling edge is over; the loop
                // then starts the next text.
                m_read.store(m_read.load(std::memory_order_relaxed) + 1, std::memory_order_release);
            } else if (m_walk.next(keyDown, length)) {
                m_keyDown = keyDown;
                m_segmentEnd += length;
            } else {
                // The falling edge after the final mark, to its first silent sample.
                m_lastMarkDone = true;
                m_keyDown = false;
                m_segmentEnd += m_edge;
            }
            continue;
        }
        const std::int64_t stop = std::min(to, m_segmentEnd);
        if (out == nullptr) {
            // When passing over, only the edge counter moves, by at most m_edge: towards full on a
            // mark and towards 0 in a gap.
            const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(stop - at, m_edge));
            m_edgeAt =
                m_keyDown ? std::min(m_edge, m_edgeAt + count) : std::max(0, m_edgeAt - count);
            at = stop;
            continue;
        }
        if (!m_keyDown && m_edgeAt == 0) {
            at = stop;
            continue;
        }
        // Block by block, so the carrier's phase is taken once per block.
        while (at < stop) {
            if (!m_keyDown && m_edgeAt == 0) {
                at = stop;  // silent to the segment's end
                break;
            }
            const std::int64_t block = at / kBlock;
            const std::int64_t blockStop = std::min(stop, (block + 1) * kBlock);
            carrier.seekBlock(block);
            const float c = carrier.m_blockCos;
            const float s = carrier.m_blockSin;
            const float* cosK = carrier.m_cos.data();
            const float* sinK = carrier.m_sin.data();
            float* o = out + (at - from);
            const auto k0 = static_cast<std::size_t>(at - block * kBlock);
            const auto k1 = static_cast<std::size_t>(blockStop - block * kBlock);
            std::size_t k = k0;
            if (m_keyDown) {
                // m_edgeAt counts the ramp. Rising, the first sample gets 1/m_edge of the carrier
                // and full strength comes after m_edge samples; falling, the m_edge-th sample gets
                // 0. Samples are added to out, so stations sum.
                for (; k < k1 && m_edgeAt < m_edge; ++k)
                    o[k - k0] +=
                        static_cast<float>(++m_edgeAt) * m_edgeStep * (c * cosK[k] - s * sinK[k]);
                for (; k < k1; ++k) o[k - k0] += c * cosK[k] - s * sinK[k];
            } else {
                for (; k < k1 && m_edgeAt > 0; ++k)
                    o[k - k0] +=
                        static_cast<float>(--m_edgeAt) * m_edgeStep * (c * cosK[k] - s * sinK[k]);
            }
            at = blockStop;
        }
    }
    // Past the last text: nothing to key, and its falling edge has ended.
}

}  // namespace audio
