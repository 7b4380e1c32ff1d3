#pragma once

#include <cstdint>
#include <functional>
#include <random>

namespace practice {

/// A pseudo-random generator that is reseeded before each generation and draws uniformly
/// from 0 to n - 1. Not thread-safe: the generators use it from the UI thread only.
class Random {
public:
    /// Where reseed() takes its seed from.
    using SeedSource = std::function<std::uint64_t()>;

    /// The system clock in nanoseconds, so two generations a moment apart still differ.
    static std::uint64_t clockSeed();

    explicit Random(SeedSource seedSource = clockSeed);

    /// Restarts the sequence from a fresh value of the seed source.
    void reseed();

    /// A value r with 0 <= r < n, every value equally likely. n must be at least 1.
    std::int32_t draw(std::int32_t n);

private:
    SeedSource m_seedSource;
    std::mt19937 m_engine;
};

/// The one generator of the process, seeded from the clock.
Random& processRandom();

}  // namespace practice
