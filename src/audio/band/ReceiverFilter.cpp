/*
 * Holds six second-order sections, three high-pass then three low-pass, whose cascade is the
 * band-pass. configure() designs them, run() filters through them and keeps their state, and
 * response() evaluates their combined transfer function without touching that state.
 */
#include "audio/band/ReceiverFilter.h"

#include <numbers>

#include <liquid/liquid.h>

namespace audio {

void ReceiverFilter::configure(double lowCutoff, double highCutoff) {
    design(LIQUID_IIRDES_HIGHPASS, lowCutoff, 0);
    design(LIQUID_IIRDES_LOWPASS, highCutoff, kSections / 2);
}

void ReceiverFilter::run(float* samples, std::size_t n) {
    // A copy the compiler keeps in registers; the members would go through memory.
    std::array<Section, kSections> sections = m_sections;
    for (std::size_t i = 0; i < n; ++i) {
        float x = samples[i];
        for (Section& q : sections) {
            // Transposed direct form II.
            const float y = q.b0 * x + q.s1;
            q.s1 = q.b1 * x - q.a1 * y + q.s2;
            q.s2 = q.b2 * x - q.a2 * y;
            x = y;
        }
        samples[i] = x;
    }
    // Writing the copy back lets the next call go on from these samples.
    m_sections = sections;
}

std::complex<double> ReceiverFilter::response(double frequency) const {
    // z1 is z^-1 at that frequency. At frequency 0 it is 1, so h becomes the product of
    // (b0+b1+b2)/(1+a1+a2).
    const std::complex<double> z1 = std::polar(1.0, -(2.0 * std::numbers::pi) * frequency);
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> h(1.0, 0.0);
    for (const Section& q : m_sections)
        h *= (double(q.b0) + double(q.b1) * z1 + double(q.b2) * z2) /
             (1.0 + double(q.a1) * z1 + double(q.a2) * z2);
    return h;
}

void ReceiverFilter::design(int band, double cutoff, std::size_t first) {
    std::array<float, 3 * kSections / 2> b{};
    std::array<float, 3 * kSections / 2> a{};
    liquid_iirdes(LIQUID_IIRDES_ELLIP, static_cast<liquid_iirdes_bandtype>(band), LIQUID_IIRDES_SOS,
                  kOrder, static_cast<float>(cutoff), 0.0f, 0.5f, 60.0f, b.data(), a.data());
    for (std::size_t k = 0; k < kSections / 2; ++k) {
        // Dividing by a0 makes each leading denominator coefficient 1, as run() and response()
        // assume. The aggregate also resets s1 and s2 to 0, so a new design starts from rest.
        const float a0 = a[3 * k];
        m_sections[first + k] = {b[3 * k] / a0, b[3 * k + 1] / a0, b[3 * k + 2] / a0,
                                 a[3 * k + 1] / a0, a[3 * k + 2] / a0};
    }
}

}  // namespace audio
