#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "practice/Random.h"

namespace practice {

/// Draws indices 0 to count - 1 without repeats, in constant time per draw: a Fisher-Yates
/// shuffle done one step per draw. Not thread-safe.
class ItemDeck {
public:
    /// count is capped at the largest value Random::draw takes.
    explicit ItemDeck(std::size_t count);

    /// The next index, or nothing once every index has come.
    std::optional<std::size_t> draw(Random& random);

    /// Indices not drawn yet.
    std::size_t remaining() const { return m_order.size() - m_drawn; }

    /// Lets every index come again.
    void restart() { m_drawn = 0; }

private:
    std::vector<std::uint32_t> m_order;
    std::size_t m_drawn = 0;
};

/// Single characters drawn by a weight each, which grows after a wrong or slow answer and
/// shrinks back after a quick right one, so that the characters the learner struggles with
/// come more often. Not thread-safe.
class AdaptiveCharacters {
public:
    static constexpr std::int32_t kMinWeight = 1;
    static constexpr std::int32_t kMaxWeight = 16;
    static constexpr std::int32_t kWrongStep = 4;  ///< added after a wrong answer
    static constexpr std::int32_t kSlowStep = 1;   ///< added after a slow right answer

    /// set: the characters to draw (Windows-1252; a repeat counts once). An answer slower
    /// than slowMs [ms] counts as slow.
    explicit AdaptiveCharacters(std::string_view set, std::int64_t slowMs = 1500);

    /// One character of the set by weight; '\0' when the set is empty.
    char draw(Random& random);

    /// Weighs the learner's answer to c (ASCII case ignored); reactionMs is empty when it was
    /// not measured. Characters outside the set are ignored.
    void record(char c, bool right, std::optional<std::int64_t> reactionMs);

    /// The weight of c, 0 outside the set.
    std::int32_t weight(char c) const;

private:
    std::size_t indexOf(char c) const;

    std::string m_characters;
    std::vector<std::int32_t> m_weights;
    std::int64_t m_slowMs;
};

}  // namespace practice
