#include "audio/output/Timeline.h"

#include <algorithm>

namespace audio {

namespace {
constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();
}

Placement Timeline::place(std::int64_t issuedNs, std::int64_t durationNs,
                          std::int64_t notBeforeNs) {
    const std::int64_t meant = issuedNs - m_lateNs;
    const bool follows = m_endNs != kNone && meant - m_endNs <= joinNs();
    std::int64_t start = follows ? m_endNs : meant;
    m_tickShiftNs = 0;
    if (m_dueNs != kNone && issuedNs >= m_firesNs - m_snapNs) {
        // The timer's tick, due then or at once after the step that outlasted it: how late
        // it came and what ran before this call is not meant. The timer ran on while the
        // caller overslept its last segment, so that lateness is not taken off here.
        const std::int64_t tick = std::max(m_endNs, m_dueNs);
        const bool forgiven = issuedNs - tick <= m_forgiveNs;
        if (follows) {
            // Issued close after the last segment, past the timer's tick (the caller overslept
            // or its work took that long): this is the tick's step, or the step's next segment.
            // Taken as the latter until timerStarted() says otherwise.
            if (forgiven) m_tickShiftNs = tick - m_endNs;
        } else {
            start = forgiven ? tick : issuedNs;
            m_dueNs = kNone;
        }
    }
    start = std::max(start, notBeforeNs);
    m_endNs = start + std::max<std::int64_t>(durationNs, 0);
    m_lateNs = 0;
    return {start, m_endNs};
}

void Timeline::timerStarted(std::int64_t startedNs, std::int64_t intervalNs) {
    // Started right after the last segment ended (and the caller woke late): from its end.
    m_announces = true;
    // The segment before was the tick's own (a step opens with a silence), placed too early:
    // nothing was heard of it, so it moves to the tick.
    m_endNs += m_tickShiftNs;
    if (m_tickShiftNs != 0) m_lateNs = 0;
    m_tickShiftNs = 0;
    const std::int64_t meant = startedNs - m_lateNs;
    const bool follows = m_endNs != kNone && meant - m_endNs <= joinNs();
    m_dueNs = (follows ? m_endNs : meant) + std::max<std::int64_t>(intervalNs, 0);
    m_firesNs = startedNs + std::max<std::int64_t>(intervalNs, 0);
}

std::int64_t Timeline::joinNs() const {
    // A caller that announces its step timer means no pause of its own inside a step: what
    // comes between two segments there is work (a repaint, say), as much as is forgiven.
    return m_announces ? std::max(m_snapNs, m_forgiveNs) : m_snapNs;
}

void Timeline::woke(std::int64_t wokeNs) {
    m_lateNs = std::clamp<std::int64_t>(wokeNs - m_endNs, 0, m_forgiveNs);
}

}  // namespace audio
