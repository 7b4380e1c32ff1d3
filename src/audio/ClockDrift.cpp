/*
 * ClockDrift compares each full window's largest offset with the first full window's, reporting
 * drift beyond its threshold; PlaceCheck reports once enough offsets in a row exceed its limit.
 */
#include "ClockDrift.h"

#include <algorithm>
#include <cstdlib>

namespace audio {

std::int64_t ClockDrift::reading(std::int64_t offsetNs) {
    m_recent.push_back(offsetNs);
    if (m_recent.size() > m_window) m_recent.erase(m_recent.begin());
    // While the window is filling, no drift is reported.
    if (m_recent.size() < m_window) return 0;
    const std::int64_t estimate = *std::max_element(m_recent.begin(), m_recent.end());
    if (!m_hasReference) {
        m_referenceNs = estimate;
        m_hasReference = true;
        return 0;
    }
    const std::int64_t drift = estimate - m_referenceNs;
    return std::abs(drift) > m_thresholdNs ? drift : 0;
}

bool PlaceCheck::reading(std::int64_t offsetNs) {
    m_farInRow = std::abs(offsetNs) > m_limitNs ? m_farInRow + 1 : 0;
    return m_farInRow >= m_needed;
}

}  // namespace audio
