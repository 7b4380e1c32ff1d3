#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/band/BandRandom.h"
#include "audio/band/ReceiverFilter.h"

namespace audio {

/// Band noise: white noise through the receiver filter, made once, of unit power. Read from
/// random places, one stretch after another, with equal-power crossfades between stretches so
/// the joins neither dip nor swell; 20 s of it is too much to hear again.
struct NoiseTable {
    std::vector<float> samples;
    std::vector<float> fadeIn;  ///< a quarter sine; the fade out is it read backwards
    std::size_t shortestSamples = 1;
    std::size_t longestSamples = 1;

    /// Fills the table through filter (which it runs on). Allocates.
    void make(ReceiverFilter& filter, int sampleRate, std::uint64_t seed);
};

/// Reads a NoiseTable in stretches of 0.5 to 1.5 s from random places. Allocates nothing.
class NoiseReader {
public:
    /// The table outlives the reader.
    void start(const NoiseTable& table, std::uint64_t seed);

    /// Writes the next n samples, times scale, to out.
    void read(float* out, std::size_t n, float scale);

private:
    // Room after the start for a fade in, the longest stretch and a fade out.
    std::size_t place();
    std::size_t length();

    const NoiseTable* m_table = nullptr;
    FastRandom m_rng;
    std::size_t m_at = 0;    // read position in the table
    std::size_t m_left = 0;  // samples before the next fade
    bool m_fading = false;
    std::size_t m_fadeAt = 0;
    std::size_t m_next = 0;  // read position of the stretch fading in
};

/// Static crashes (QRN): bursts of the band noise that start at full strength and die away
/// over 40 to 150 ms. They come at random but never run into each other: each is followed by
/// a short quiet, so the mean interval from start to start is 60 / crashesPerMinute seconds.
/// Allocates nothing.
class StaticCrashes {
public:
    /// The generator of their moments and lengths.
    void seed(std::uint64_t seed) { m_rng.seed(seed); }
    /// Where their noise comes from: start it on the band's table.
    NoiseReader& noise() { return m_noise; }
    /// rms: a crash's noise level at its start. Draws the moment of the first.
    void start(double crashesPerMinute, float rms, int sampleRate);

    /// Adds the next n samples of static to out.
    void addTo(float* out, std::size_t n);

private:
    void schedule(double meanCrashS);

    FastRandom m_rng;
    NoiseReader m_noise;
    double m_perMinute = 1.0;
    int m_sampleRate = 8000;
    float m_rms = 0.0f;
    std::size_t m_wait = 0;  // samples until the next crash starts
    std::size_t m_left = 0;  // samples left in the current crash
    float m_envelope = 0.0f;
    float m_decay = 1.0f;
    std::array<float, 512> m_scratch{};
};

}  // namespace audio
