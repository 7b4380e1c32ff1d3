#pragma once

#include <cmath>
#include <cstdint>
#include <random>

namespace audio {

// Each part of the band draws from its own generator, so switching one part on does not change
// the random choices of the others.
inline std::uint64_t splitMix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

/// SplitMix64 as a generator for the per-sample draws: it passes BigCrush and costs a few
/// cycles, where std::mt19937_64 took a sixth of the model's time.
class FastRandom {
public:
    using result_type = std::uint64_t;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return ~result_type{0}; }
    void seed(std::uint64_t seed) { m_state = seed; }
    result_type operator()() { return splitMix(m_state); }

private:
    std::uint64_t m_state = 0;
};

/// The sum of the four 16-bit parts of one draw (Irwin-Hall), scaled to unit variance. A third
/// of the cost of std::normal_distribution, the same on every standard library (that one is
/// not), and bounded at 3.46 standard deviations, which after the band-pass nobody can hear.
inline const float kGaussianScale =
    static_cast<float>(1.0 / std::sqrt((65536.0 * 65536.0 - 1.0) / 3.0));

template <typename Random>
float gaussian(Random& rng) {
    const std::uint64_t r = rng();
    const auto part = [r](int shift) { return static_cast<float>((r >> shift) & 0xFFFFu); };
    return (part(0) + part(16) + part(32) + part(48) - 4.0f * 32767.5f) * kGaussianScale;
}

template <typename Random>
double uniform(Random& rng, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(rng);
}

}  // namespace audio
