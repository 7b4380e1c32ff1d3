#include "audio/band/Fading.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <liquid/liquid.h>

namespace audio {

namespace {

// std::norm goes through hypot.
double power(std::complex<double> z) {
    return z.real() * z.real() + z.imag() * z.imag();
}

}  // namespace

void FadingProcess::start(double cutoff, std::uint64_t seed) {
    std::array<float, 3> b{};
    std::array<float, 3> a{};
    liquid_iirdes(LIQUID_IIRDES_BUTTER, LIQUID_IIRDES_LOWPASS, LIQUID_IIRDES_TF, 2,
                  static_cast<float>(cutoff), 0.0f, 0.1f, 60.0f, b.data(), a.data());
    m_b0 = b[0] / a[0];
    m_b1 = b[1] / a[0];
    m_b2 = b[2] / a[0];
    m_a1 = a[1] / a[0];
    m_a2 = a[2] / a[0];
    double powerGain = power(filter({1.0, 0.0}));
    // The impulse response has decayed to nothing after a few hundred time constants.
    const int steps = static_cast<int>(std::min(2.0e6, 400.0 / cutoff));
    for (int i = 0; i < steps; ++i) powerGain += power(filter({0.0, 0.0}));
    m_s1 = m_s2 = {0.0, 0.0};
    m_scale = 1.0 / std::sqrt(powerGain);
    m_rng.seed(seed);
    // Start in the steady state rather than at zero.
    for (int i = 0; i < steps / 4; ++i) next();
}

void Fading::start(const BandConditions& conditions, int sampleRate, std::uint64_t seed) {
    m_shape = conditions.fadingShape;
    m_depthDb = conditions.fadingDepthDb;
    m_periodS = conditions.fadingPeriodS;
    m_sampleRate = sampleRate;
    m_gain.setStep(static_cast<std::size_t>(sampleRate / 20));
    if (m_shape == FadingShape::Random) m_process.start(1.0 / m_periodS / 20.0, seed);
}

float Fading::nextTarget() {
    ++m_step;
    double db = 0.0;
    if (m_shape == FadingShape::Sine) {
        const double t = static_cast<double>(m_step * m_gain.stepSamples()) / m_sampleRate;
        db = -m_depthDb * (1.0 - std::cos((2.0 * std::numbers::pi) * t / m_periodS)) / 2.0;
    } else {
        // Rayleigh amplitude of unit mean power; its top eighth or so is held at full
        // strength and the deepest fades at the set depth.
        const std::complex<float> z = m_process.next();
        const double r = std::sqrt(double(z.real()) * z.real() + double(z.imag()) * z.imag());
        db = std::clamp(20.0 * std::log10(std::max(r, 1e-9) / 1.4), -m_depthDb, 0.0);
    }
    return static_cast<float>(std::pow(10.0, db / 20.0));
}

void Flutter::start(double flutterHz, int sampleRate, std::uint64_t seed) {
    m_gain.setStep(static_cast<std::size_t>(sampleRate / 1000));
    m_process.start(flutterHz / 1000.0, seed);
}

float Flutter::nextTarget() {
    // Rician: a steady path plus a scattered one of equal mean power.
    const std::complex<float> z = m_process.next();
    const float re = 1.0f + z.real();
    const float im = z.imag();
    return std::min(2.0f, std::sqrt(re * re + im * im) / std::numbers::sqrt2_v<float>);
}

}  // namespace audio
