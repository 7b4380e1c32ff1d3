/*
 * Lays intervals on a nanosecond timeline: woke() records how late the caller woke past the last
 * end, capped at m_forgiveNs; the next place() subtracts that and snaps onto the last end when
 * within m_snapNs.
 */
#include "Timeline.h"

#include <algorithm>

namespace audio {

Placement Timeline::place(std::int64_t issuedNs, std::int64_t durationNs) {
    const std::int64_t meant = issuedNs - m_lateNs;
    // A meant start before the previous end gives a negative gap, so it snaps too.
    const bool follows =
        m_endNs != std::numeric_limits<std::int64_t>::min() && meant - m_endNs <= m_snapNs;
    const std::int64_t start = follows ? m_endNs : meant;
    m_endNs = start + std::max<std::int64_t>(durationNs, 0);
    m_lateNs = 0;
    return {start, m_endNs};
}

void Timeline::woke(std::int64_t wokeNs) {
    m_lateNs = std::clamp<std::int64_t>(wokeNs - m_endNs, 0, m_forgiveNs);
}

}  // namespace audio
