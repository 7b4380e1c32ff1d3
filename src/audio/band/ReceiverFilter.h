#pragma once

#include <array>
#include <complex>
#include <cstddef>

namespace audio {

/// The receiver's band-pass: second-order sections designed by liquid-dsp and run here, once,
/// over a table of noise. Nothing goes through it per sample: the band noise and the static
/// read that table, and the other stations, narrow-band carriers, take its response at their
/// frequency as a gain and a phase. One thread at a time.
class ReceiverFilter {
public:
    /// Two sixth-order edges: three sections each.
    static constexpr unsigned kOrder = 6;
    static constexpr std::size_t kSections = 6;

    /// The high-pass edge at lowCutoff and the low-pass edge at highCutoff, in cycles per
    /// sample: elliptic, steep like a receiver's crystal or DSP filter, 0.5 dB ripple and
    /// 60 dB down in the stop bands. Until then the filter passes everything unchanged.
    void configure(double lowCutoff, double highCutoff);

    /// Filters n samples in place, going on from the last call.
    void run(float* samples, std::size_t n);

    /// The response at frequency [cycles per sample].
    std::complex<double> response(double frequency) const;

private:
    struct Section {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;
    };

    void design(int band, double cutoff, std::size_t first);

    std::array<Section, kSections> m_sections{};
};

}  // namespace audio
