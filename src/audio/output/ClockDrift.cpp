#include "audio/output/ClockDrift.h"

#include <algorithm>
#include <cstdlib>

namespace audio {

namespace {
// The largest of n readings spread evenly over a block of width w misses its top by more than
// t with probability (1 - t/w)^n: with n = 8 w/t that is under 1 in 2000.
constexpr std::int64_t kReadingsPerThreshold = 8;
}  // namespace

std::int64_t ClockDrift::reading(std::int64_t offsetNs) {
    m_recent.push_back(offsetNs);
    if (m_recent.size() > m_maxWindow) m_recent.erase(m_recent.begin());
    if (m_recent.size() < m_minWindow) return 0;
    const auto [lo, hi] = std::minmax_element(m_recent.begin(), m_recent.end());
    const auto spreadNs = *hi - *lo;
    const auto needed =
        std::clamp<std::size_t>(std::size_t(kReadingsPerThreshold * spreadNs / m_thresholdNs) + 1,
                                m_minWindow, m_maxWindow);
    if (m_recent.size() < needed) return 0;
    const std::int64_t estimate =
        *std::max_element(m_recent.end() - std::ptrdiff_t(needed), m_recent.end());
    if (!m_hasReference) {
        m_referenceNs = estimate;
        m_hasReference = true;
        return 0;
    }
    const std::int64_t drift = estimate - m_referenceNs;
    return std::abs(drift) > m_thresholdNs ? drift : 0;
}

void ClockDrift::corrected(std::int64_t appliedNs) {
    for (auto& offset : m_recent) offset -= appliedNs;
}

bool PlaceCheck::reading(std::int64_t offsetNs) {
    m_farInRow = std::abs(offsetNs) > m_limitNs ? m_farInRow + 1 : 0;
    return m_farInRow >= m_needed;
}

}  // namespace audio
