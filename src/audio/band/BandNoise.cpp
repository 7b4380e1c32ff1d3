/*
 * Makes the band's noise once and plays it back. make() fills a NoiseTable with filtered white
 * noise of unit power. Each NoiseReader walks that table in random stretches joined by crossfades,
 * carrying its position, stretch and fade from call to call. StaticCrashes draws bursts with
 * exponential gaps and pulls samples from its own NoiseReader only while a burst lasts, shaping
 * them with a decaying envelope.
 */
#include "audio/band/BandNoise.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace audio {

void NoiseTable::make(ReceiverFilter& filter, int sampleRate, std::uint64_t seed) {
    constexpr double kLengthS = 20.0;
    constexpr double kSettleS = 0.5;
    constexpr double kFadeS = 0.03;
    FastRandom rng;
    rng.seed(seed);
    // The first half second of filtered noise holds the filter's start-up transient, so it is
    // generated and then cut off. At 8000 samples/s the table ends up 160000 samples long.
    const auto settle = static_cast<std::size_t>(kSettleS * sampleRate);
    samples.resize(static_cast<std::size_t>(kLengthS * sampleRate) + settle);
    for (float& x : samples) x = gaussian(rng);
    filter.run(samples.data(), samples.size());
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(settle));
    double power = 0.0;
    for (float x : samples) power += static_cast<double>(x) * x;
    const auto scale = static_cast<float>(1.0 / std::sqrt(power / samples.size()));
    for (float& x : samples) x *= scale;
    fadeIn.resize(static_cast<std::size_t>(kFadeS * sampleRate));
    // fadeIn[k] is the sine and fadeIn[N-1-k] the cosine of the same angle, so their squares sum
    // to 1 at every k. The crossfade therefore keeps the power of uncorrelated noise constant.
    for (std::size_t k = 0; k < fadeIn.size(); ++k)
        fadeIn[k] = static_cast<float>(
            std::sin(std::numbers::pi / 2.0 * (k + 0.5) / static_cast<double>(fadeIn.size())));
    shortestSamples = static_cast<std::size_t>(0.5 * sampleRate);
    longestSamples = static_cast<std::size_t>(1.5 * sampleRate);
}

void NoiseReader::start(const NoiseTable& table, std::uint64_t seed) {
    m_table = &table;
    m_rng.seed(seed);
    m_at = place();
    m_left = length();
}

void NoiseReader::read(float* out, std::size_t n, float scale) {
    const float* t = m_table->samples.data();
    const float* fade = m_table->fadeIn.data();
    const std::size_t fadeSamples = m_table->fadeIn.size();
    for (std::size_t i = 0; i < n;) {
        // A crossfade may span calls, and m_fadeAt keeps its place. The old stretch reads on past
        // its length while it fades out.
        if (m_fading) {
            const std::size_t end = i + std::min(fadeSamples - m_fadeAt, n - i);
            for (; i < end; ++i, ++m_fadeAt)
                out[i] = scale * (t[m_at++] * fade[fadeSamples - 1 - m_fadeAt] +
                                  t[m_next++] * fade[m_fadeAt]);
            if (m_fadeAt == fadeSamples) {
                m_fading = false;
                m_at = m_next;
                m_left = length();
            }
            continue;
        }
        const std::size_t count = std::min(m_left, n - i);
        const float* from = t + m_at;
        for (std::size_t k = 0; k < count; ++k) out[i + k] = scale * from[k];
        i += count;
        m_at += count;
        m_left -= count;
        if (m_left == 0) {
            m_fading = true;
            m_fadeAt = 0;
            m_next = place();
        }
    }
}

std::size_t NoiseReader::place() {
    // A start drawn below room leaves the fade in, the longest stretch and the fade out inside the
    // table. At 8000 samples/s that is 160000 - 12000 - 480 = 147520 places.
    const std::size_t room =
        m_table->samples.size() - m_table->longestSamples - 2 * m_table->fadeIn.size();
    return static_cast<std::size_t>(m_rng() % room);
}

std::size_t NoiseReader::length() {
    return m_table->shortestSamples +
           static_cast<std::size_t>(m_rng() %
                                    (m_table->longestSamples - m_table->shortestSamples + 1));
}

void StaticCrashes::start(double crashesPerMinute, float rms, int sampleRate) {
    m_perMinute = crashesPerMinute;
    m_rms = rms;
    m_sampleRate = sampleRate;
    schedule(0.0);
}

void StaticCrashes::schedule(double meanCrashS) {
    constexpr double kQuietS = 0.05;
    // Start to start is the crash, the quiet and the gap. Taking the mean crash and the quiet off
    // the interval makes the mean 60 / crashesPerMinute. For example, 6 a minute gives a mean gap
    // of 10 - 0.095 - 0.05 = 9.855 s.
    const double meanGapS = std::max(0.001, 60.0 / m_perMinute - meanCrashS - kQuietS);
    const double gapS = kQuietS + std::exponential_distribution<double>(1.0 / meanGapS)(m_rng);
    // The + 1 keeps m_wait at least 1, so addTo's m_wait - 1 is the quiet still to pass.
    m_wait = static_cast<std::size_t>(gapS * m_sampleRate) + 1;
}

void StaticCrashes::addTo(float* out, std::size_t n) {
    constexpr double kShortestS = 0.04;
    constexpr double kLongestS = 0.15;
    for (std::size_t i = 0; i < n;) {
        if (m_left == 0) {
            // m_wait counts down to the sample that starts the next crash.
            const std::size_t quiet = std::min(m_wait - 1, n - i);
            m_wait -= quiet;
            i += quiet;
            if (i == n) return;
            const double lengthS = uniform(m_rng, kShortestS, kLongestS);
            m_left = static_cast<std::size_t>(lengthS * m_sampleRate);
            m_envelope = 1.0f;
            // Over the crash's length the envelope falls by e^-4, to about 0.018 of its start.
            m_decay = static_cast<float>(std::exp(-4.0 / (lengthS * m_sampleRate)));
            // The next gap is drawn at this crash's start but counts down only once m_left reaches
            // 0, so it runs from the crash's end.
            schedule((kShortestS + kLongestS) / 2.0);
        }
        // Works in chunks of at most the scratch size, so a long crash allocates nothing.
        const std::size_t count = std::min({m_left, n - i, m_scratch.size()});
        m_left -= count;
        // The decay is slow against the receiver filter, so it may follow it.
        float* scratch = m_scratch.data();
        m_noise.read(scratch, count, m_rms);
        for (std::size_t k = 0; k < count; ++k) {
            out[i + k] += m_envelope * scratch[k];
            m_envelope *= m_decay;
        }
        i += count;
    }
}

}  // namespace audio
