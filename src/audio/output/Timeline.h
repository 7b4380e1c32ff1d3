#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace audio {

/// One segment's place on the playback timeline [ns on std::chrono::steady_clock].
struct Placement {
    std::int64_t startNs = 0;
    std::int64_t endNs = 0;
};

/// Places tones and silences one after the other on the playback timeline. The caller blocks
/// until each segment's end; the time from its waking to the next segment is what it meant to
/// spend in between (a step timer's wait), so the next segment starts that long after the end,
/// and right at the end when that time is within snapNs (mere processing). How late the caller
/// woke is not its doing and is left out, up to forgiveNs. A step timer that the caller
/// announces puts the next segment where the timer was due, however late its tick came (up
/// to forgiveNs); once the caller announces its timers, every other pause up to forgiveNs is
/// taken for work, not meant, and joined. Not thread-safe.
class Timeline {
public:
    Timeline(std::int64_t snapNs, std::int64_t forgiveNs)
        : m_snapNs(snapNs), m_forgiveNs(forgiveNs) {}

    /// Places a segment of durationNs (>= 0) issued at issuedNs and makes it the last one;
    /// it starts no earlier than notBeforeNs (for a device that sounds the moment it is told).
    Placement place(std::int64_t issuedNs, std::int64_t durationNs,
                    std::int64_t notBeforeNs = std::numeric_limits<std::int64_t>::min());

    /// The caller was back at wokeNs from waiting for the end of the last segment.
    void woke(std::int64_t wokeNs);

    /// The caller started, at startedNs, a timer of intervalNs whose tick issues the next
    /// segment; it does so right after the first segment of a step (a silence), which tells
    /// that segment from one of the previous step when the caller overslept the tick. The tick
    /// comes when the timer is due or, when the caller was still busy with segments then, at the
    /// end of the last one; a segment issued up to forgiveNs after that moment starts right there.
    void timerStarted(std::int64_t startedNs, std::int64_t intervalNs);

    /// End of the last placed segment [ns]; the lowest int64 before the first.
    std::int64_t endNs() const { return m_endNs; }

    /// When the announced timer fires [ns]; nullopt when none is pending.
    std::optional<std::int64_t> timerFiresNs() const {
        if (m_dueNs == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
        return m_firesNs;
    }

private:
    std::int64_t joinNs() const;

    std::int64_t m_snapNs;
    std::int64_t m_forgiveNs;
    std::int64_t m_lateNs = 0;  // how late the caller woke from the last segment
    std::int64_t m_endNs = std::numeric_limits<std::int64_t>::min();
    std::int64_t m_dueNs = std::numeric_limits<std::int64_t>::min();  // announced tick; min: none
    std::int64_t m_firesNs = 0;      // when the announced timer really fires
    std::int64_t m_tickShiftNs = 0;  // how far the last segment moves if it was the tick's
    bool m_announces = false;        // the caller has announced a step timer
};

}  // namespace audio
