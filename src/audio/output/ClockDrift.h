#pragma once

#include <cstdint>
#include <vector>

namespace audio {

/// Follows how far the sound server's clock has parted from ours. Fed with readings of the
/// offset between where the server reads a stream and where our clock says it should [ns],
/// taken at a steady pace, it takes the largest of the last readings as the offset (the server
/// takes samples in blocks, so single readings jump back by up to a block), keeps the first
/// such estimate as the reference, and reports a drift once the estimate has moved from it by
/// more than thresholdNs. The wider the readings scatter, the more of them the largest is taken
/// over, from minWindow up to maxWindow: PipeWire moves its read position a whole quantum
/// (21 ms) at a time, and the largest of a few readings misses the quantum's top by several
/// milliseconds now and then. Not thread-safe.
class ClockDrift {
public:
    ClockDrift(std::size_t minWindow, std::int64_t thresholdNs, std::size_t maxWindow = 0)
        : m_minWindow(minWindow),
          m_maxWindow(maxWindow < minWindow ? minWindow : maxWindow),
          m_thresholdNs(thresholdNs) {}

    /// Adds a reading; returns the drift [ns] once it exceeds the threshold, else 0.
    std::int64_t reading(std::int64_t offsetNs);
    /// The caller has moved its clock by appliedNs of a reported drift: the readings held are
    /// moved with it, so the next one is judged at once against the same reference.
    void corrected(std::int64_t appliedNs);

private:
    std::size_t m_minWindow;
    std::size_t m_maxWindow;
    std::int64_t m_thresholdNs;
    std::vector<std::int64_t> m_recent;
    std::int64_t m_referenceNs = 0;
    bool m_hasReference = false;
};

/// Tells a stream that lost its place (its device stopped for a while) from a stray reading.
/// On a loaded machine one reading can be far off (the server answered late, our thread
/// stalled); only `needed` readings in a row beyond limitNs mean the place is lost.
/// Not thread-safe.
class PlaceCheck {
public:
    PlaceCheck(int needed, std::int64_t limitNs) : m_needed(needed), m_limitNs(limitNs) {}

    /// Takes a reading of the same offset as ClockDrift [ns]; true once the place is lost.
    /// A reading within limitNs is usable for ClockDrift: `usable()` says so.
    bool reading(std::int64_t offsetNs);
    /// Whether the last reading was within limitNs.
    bool usable() const { return m_farInRow == 0; }

private:
    int m_needed;
    std::int64_t m_limitNs;
    int m_farInRow = 0;
};

}  // namespace audio
