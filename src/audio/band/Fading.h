#pragma once

#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numbers>

#include "audio/band/BandConditions.h"
#include "audio/band/BandRandom.h"

namespace audio {

/// A slowly varying complex Gaussian process of unit mean power: white complex noise at a
/// control rate through a second-order Butterworth low-pass (designed by liquid-dsp, run here:
/// its filter objects cost more per call than the flutter's whole control step should),
/// scaled by the filter's noise power gain.
class FadingProcess {
public:
    /// cutoff: in cycles per control step. Starts in the steady state.
    void start(double cutoff, std::uint64_t seed);

    // Here, so that the flutter's thousand steps a second inline them.
    std::complex<float> next() {
        constexpr double kHalfPower = std::numbers::sqrt2 / 2.0;
        const std::complex<double> x(gaussian(m_rng) * kHalfPower, gaussian(m_rng) * kHalfPower);
        const std::complex<double> y = filter(x) * m_scale;
        return {static_cast<float>(y.real()), static_cast<float>(y.imag())};
    }

private:
    // Transposed direct form II, in double: the cutoff may be a thousandth of the rate.
    std::complex<double> filter(std::complex<double> x) {
        const std::complex<double> y = m_b0 * x + m_s1;
        m_s1 = m_b1 * x - m_a1 * y + m_s2;
        m_s2 = m_b2 * x - m_a2 * y;
        return y;
    }

    double m_b0 = 1.0, m_b1 = 0.0, m_b2 = 0.0, m_a1 = 0.0, m_a2 = 0.0;
    std::complex<double> m_s1, m_s2;
    double m_scale = 1.0;
    FastRandom m_rng;
};

/// A gain updated at a control rate and interpolated linearly between control points.
class ControlledGain {
public:
    void setStep(std::size_t stepSamples) { m_stepSamples = stepSamples; }
    std::size_t stepSamples() const { return m_stepSamples; }

    /// Writes the next n values to out[i].*field; next() gives each control point's value.
    /// Each value from the step's start rather than from the one before, so the loop has no
    /// chain from sample to sample.
    template <typename T, typename Next>
    void fill(T* out, float T::*field, std::size_t n, Next next) {
        for (std::size_t i = 0; i < n;) {
            if (m_done == m_stepSamples) {
                m_from += static_cast<float>(m_stepSamples) * m_delta;
                m_delta = (next() - m_from) / static_cast<float>(m_stepSamples);
                m_done = 0;
            }
            const std::size_t count = std::min(m_stepSamples - m_done, n - i);
            const float from = m_from;
            const float delta = m_delta;
            const auto done = static_cast<float>(m_done);
            for (std::size_t k = 0; k < count; ++k)
                out[i + k].*field = from + (done + static_cast<float>(k + 1)) * delta;
            m_done += count;
            i += count;
        }
    }

private:
    std::size_t m_stepSamples = 1;
    std::size_t m_done = 0;  // samples of the current step given out
    float m_from = 1.0f;     // the value at the step's start
    float m_delta = 0.0f;    // per sample
};

/// Fading (QSB) of the wanted signal: a sine between full strength and the depth, or
/// Rayleigh-like random fades whose top is held at full strength. 20 control points a second.
class Fading {
public:
    /// Reads the fading's depth, period and shape from conditions.
    void start(const BandConditions& conditions, int sampleRate, std::uint64_t seed);

    template <typename T>
    void fill(T* out, float T::*field, std::size_t n) {
        m_gain.fill(out, field, n, [this] { return nextTarget(); });
    }

private:
    float nextTarget();

    ControlledGain m_gain;
    FadingProcess m_process;
    FadingShape m_shape = FadingShape::Random;
    double m_depthDb = 0.0;
    double m_periodS = 1.0;
    int m_sampleRate = 8000;
    std::uint64_t m_step = 0;
};

/// Polar flutter: fast Rician fading of the wanted signal, a steady path plus a scattered one
/// of equal mean power, 1000 control points a second. The gain stays under 2.
class Flutter {
public:
    void start(double flutterHz, int sampleRate, std::uint64_t seed);

    template <typename T>
    void fill(T* out, float T::*field, std::size_t n) {
        m_gain.fill(out, field, n, [this] { return nextTarget(); });
    }

private:
    float nextTarget();

    ControlledGain m_gain;
    FadingProcess m_process;
};

}  // namespace audio
