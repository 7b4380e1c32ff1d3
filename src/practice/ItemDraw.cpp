/*
 * Two drawing schemes: ItemDeck hands out indices without repeats by an incremental Fisher-Yates
 * shuffle, and AdaptiveCharacters draws characters in proportion to weights that record adjusts
 * from the learner's answers.
 */
#include "practice/ItemDraw.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

namespace practice {
namespace {

char foldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

ItemDeck::ItemDeck(std::size_t count)
    : m_order(std::min<std::size_t>(count, std::numeric_limits<std::int32_t>::max())) {
    std::iota(m_order.begin(), m_order.end(), 0u);
}

std::optional<std::size_t> ItemDeck::draw(Random& random) {
    if (remaining() == 0) return std::nullopt;
    const auto pick =
        m_drawn + static_cast<std::size_t>(random.draw(static_cast<std::int32_t>(remaining())));
    std::swap(m_order[m_drawn], m_order[pick]);
    return m_order[m_drawn++];
}

AdaptiveCharacters::AdaptiveCharacters(std::string_view set, std::int64_t slowMs)
    : m_slowMs(slowMs) {
    for (const char c : set) {
        if (m_characters.find(foldCase(c)) == std::string::npos) m_characters += foldCase(c);
    }
    m_weights.assign(m_characters.size(), kMinWeight);
}

char AdaptiveCharacters::draw(Random& random) {
    if (m_characters.empty()) return '\0';
    std::int32_t r = random.draw(std::accumulate(m_weights.begin(), m_weights.end(), 0));
    std::size_t i = 0;
    while (r >= m_weights[i]) r -= m_weights[i++];
    return m_characters[i];
}

void AdaptiveCharacters::record(char c, bool right, std::optional<std::int64_t> reactionMs) {
    const std::size_t at = indexOf(c);
    if (at == std::string::npos) return;
    const bool slow = reactionMs && *reactionMs > m_slowMs;
    // A right answer with no measured time counts as quick and lowers the weight by 1; the clamp
    // keeps each weight between 1 and 16.
    const std::int32_t step = !right ? kWrongStep : slow ? kSlowStep : -1;
    m_weights[at] = std::clamp(m_weights[at] + step, kMinWeight, kMaxWeight);
}

std::int32_t AdaptiveCharacters::weight(char c) const {
    const std::size_t at = indexOf(c);
    return at == std::string::npos ? 0 : m_weights[at];
}

std::size_t AdaptiveCharacters::indexOf(char c) const {
    return m_characters.find(foldCase(c));
}

}  // namespace practice
