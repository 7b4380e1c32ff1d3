/*
 * Wraps a seedable random engine: each reseed takes a 64-bit value from the seed source, and draw
 * gives uniform integers from 0 to n - 1; processRandom shares one instance across the process.
 */
#include "practice/Random.h"

#include <chrono>
#include <utility>

namespace practice {

std::uint64_t Random::clockSeed() {
    return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch() /
                                      std::chrono::nanoseconds(1));
}

Random::Random(SeedSource seedSource) : m_seedSource(std::move(seedSource)) {
    reseed();
}

void Random::reseed() {
    const std::uint64_t seed = m_seedSource();
    // Both halves matter: the low bits of the clock alone repeat every few seconds.
    std::seed_seq sequence{static_cast<std::uint32_t>(seed),
                           static_cast<std::uint32_t>(seed >> 32)};
    m_engine.seed(sequence);
}

std::int32_t Random::draw(std::int32_t n) {
    // n must be at least 1, so that the range from 0 to n - 1 is not empty.
    return std::uniform_int_distribution<std::int32_t>(0, n - 1)(m_engine);
}

Random& processRandom() {
    // Constructed on first use and seeded once by its constructor, like every Random.
    static Random instance;
    return instance;
}

}  // namespace practice
