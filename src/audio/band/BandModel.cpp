#include "audio/band/BandModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

#include <liquid/liquid.h>

#include "engine/MorseTable.h"

// liquid-dsp designs the band-pass and the fading low-passes; they run here, the band-pass once
// over a noise table and as each station's gain, not per sample: rendering needs a few ns/sample.

namespace audio {

namespace {

constexpr std::size_t kChunk = 512;
constexpr float kKnee = 0.8f;
// The limiter's ceiling is kKnee + kKneeRange, short of full scale.
constexpr float kKneeRange = 0.19f;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Each part draws from its own generator, so switching one part on does not change the
// random choices of the others.
std::uint64_t splitMix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The sum of the four 16-bit parts of one draw (Irwin-Hall), scaled to unit variance. A third
// of the cost of std::normal_distribution, the same on every standard library (that one is
// not), and bounded at 3.46 standard deviations, which after the band-pass nobody can hear.
const float kGaussianScale = static_cast<float>(1.0 / std::sqrt((65536.0 * 65536.0 - 1.0) / 3.0));

// SplitMix64 as a generator for the per-sample draws: it passes BigCrush and costs a few
// cycles, where std::mt19937_64 took a sixth of the model's time.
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

// The receiver's band-pass: second-order sections designed by liquid-dsp and run here, once,
// over a table of noise. Nothing goes through it per sample: the band noise and the static
// read that table, and the other stations, narrow-band carriers, take its response at their
// frequency as a gain and a phase.
class SectionCascade {
public:
    /// Two sixth-order edges: three sections each.
    static constexpr unsigned kOrder = 6;
    static constexpr std::size_t kSections = 6;

    /// The high-pass edge at lowCutoff and the low-pass edge at highCutoff, in cycles per
    /// sample: elliptic, steep like a receiver's crystal or DSP filter, 0.5 dB ripple and
    /// 60 dB down in the stop bands.
    void configure(double lowCutoff, double highCutoff) {
        design(LIQUID_IIRDES_HIGHPASS, lowCutoff, 0);
        design(LIQUID_IIRDES_LOWPASS, highCutoff, kSections / 2);
    }

    void run(float* samples, std::size_t n) {
        // A copy the compiler keeps in registers; the members would go through memory.
        std::array<Section, kSections> sections = m_sections;
        for (std::size_t i = 0; i < n; ++i) samples[i] = stepThrough(sections, samples[i]);
        m_sections = sections;
    }

    /// The response at frequency [cycles per sample].
    std::complex<double> response(double frequency) const {
        const std::complex<double> z1 = std::polar(1.0, -kTwoPi * frequency);
        const std::complex<double> z2 = z1 * z1;
        std::complex<double> h(1.0, 0.0);
        for (const Section& q : m_sections)
            h *= (double(q.b0) + double(q.b1) * z1 + double(q.b2) * z2) /
                 (1.0 + double(q.a1) * z1 + double(q.a2) * z2);
        return h;
    }

private:
    struct Section {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;
    };

    void design(liquid_iirdes_bandtype band, double cutoff, std::size_t first) {
        std::array<float, 3 * kSections / 2> b{};
        std::array<float, 3 * kSections / 2> a{};
        liquid_iirdes(LIQUID_IIRDES_ELLIP, band, LIQUID_IIRDES_SOS, kOrder,
                      static_cast<float>(cutoff), 0.0f, 0.5f, 60.0f, b.data(), a.data());
        for (std::size_t k = 0; k < kSections / 2; ++k) {
            const float a0 = a[3 * k];
            m_sections[first + k] = {b[3 * k] / a0, b[3 * k + 1] / a0, b[3 * k + 2] / a0,
                                     a[3 * k + 1] / a0, a[3 * k + 2] / a0};
        }
    }

    static float stepThrough(std::array<Section, kSections>& sections, float x) {
        for (Section& q : sections) {
            // Transposed direct form II.
            const float y = q.b0 * x + q.s1;
            q.s1 = q.b1 * x - q.a1 * y + q.s2;
            q.s2 = q.b2 * x - q.a2 * y;
            x = y;
        }
        return x;
    }

    std::array<Section, kSections> m_sections{};
};

// Band noise: white noise through the receiver filter, made once, of unit power. The model
// reads it from random places, one stretch after another, with equal-power crossfades between
// stretches so the joins neither dip nor swell; 20 s of it is too much to hear again.
struct NoiseTable {
    std::vector<float> samples;
    std::vector<float> fadeIn;  // a quarter sine; the fade out is it read backwards
    std::size_t shortestSamples = 1;
    std::size_t longestSamples = 1;

    void make(SectionCascade& filter, int sampleRate, std::uint64_t seed) {
        constexpr double kLengthS = 20.0;
        constexpr double kSettleS = 0.5;
        constexpr double kFadeS = 0.03;
        FastRandom rng;
        rng.seed(seed);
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
        for (std::size_t k = 0; k < fadeIn.size(); ++k)
            fadeIn[k] = static_cast<float>(
                std::sin(std::numbers::pi / 2.0 * (k + 0.5) / static_cast<double>(fadeIn.size())));
        shortestSamples = static_cast<std::size_t>(0.5 * sampleRate);
        longestSamples = static_cast<std::size_t>(1.5 * sampleRate);
    }
};

class NoiseReader {
public:
    void start(const NoiseTable& table, std::uint64_t seed) {
        m_table = &table;
        m_rng.seed(seed);
        m_at = place();
        m_left = length();
    }

    /// Writes the next n samples, times scale, to out.
    void read(float* out, std::size_t n, float scale) {
        const float* t = m_table->samples.data();
        const float* fade = m_table->fadeIn.data();
        const std::size_t fadeSamples = m_table->fadeIn.size();
        for (std::size_t i = 0; i < n;) {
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

private:
    // Room after the start for a fade in, the longest stretch and a fade out.
    std::size_t place() {
        const std::size_t room =
            m_table->samples.size() - m_table->longestSamples - 2 * m_table->fadeIn.size();
        return static_cast<std::size_t>(m_rng() % room);
    }
    std::size_t length() {
        return m_table->shortestSamples +
               static_cast<std::size_t>(m_rng() %
                                        (m_table->longestSamples - m_table->shortestSamples + 1));
    }

    const NoiseTable* m_table = nullptr;
    FastRandom m_rng;
    std::size_t m_at = 0;    // read position in the table
    std::size_t m_left = 0;  // samples before the next fade
    bool m_fading = false;
    std::size_t m_fadeAt = 0;
    std::size_t m_next = 0;  // read position of the stretch fading in
};

// A slowly varying complex Gaussian process of unit mean power: white complex noise at a
// control rate through a second-order Butterworth low-pass (designed by liquid-dsp, run here:
// its filter objects cost more per call than the flutter's whole control step should),
// scaled by the filter's noise power gain.
class FadingProcess {
public:
    void start(double cutoff, std::uint64_t seed) {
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
    std::complex<float> next() {
        constexpr double kHalfPower = std::numbers::sqrt2 / 2.0;
        const std::complex<double> x(gaussian(m_rng) * kHalfPower, gaussian(m_rng) * kHalfPower);
        const std::complex<double> y = filter(x) * m_scale;
        return {static_cast<float>(y.real()), static_cast<float>(y.imag())};
    }

private:
    // std::norm goes through hypot.
    static double power(std::complex<double> z) {
        return z.real() * z.real() + z.imag() * z.imag();
    }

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

// A gain updated at a control rate and interpolated linearly between control points.
struct ControlledGain {
    std::size_t stepSamples = 1;
    std::size_t done = 0;  // samples of the current step given out
    float from = 1.0f;     // the value at the step's start
    float delta = 0.0f;    // per sample
};

// An uneven hand keying calls, CQs and exchanges at its own speed. Elements are stored as
// sample counts: positive key-down, negative key-up.
class OtherStationKeyer {
public:
    /// response: the receiver filter's at the station's carrier, applied to it as a gain and
    /// a phase; its ringing on the 4 ms key edges is too small to matter.
    void start(const OtherStation& station, int sampleRate, double toneHz, float amplitude,
               std::complex<double> response, std::uint64_t seed) {
        m_rng.seed(seed);
        m_increment = static_cast<std::uint32_t>(
            std::llround((toneHz + station.offsetHz) / sampleRate * 4294967296.0));
        m_phase = static_cast<std::uint32_t>(uniform(m_rng, 0.0, 4294967296.0)) +
                  static_cast<std::uint32_t>(
                      std::llround(std::arg(response) / kTwoPi * 4294967296.0) & 0xFFFFFFFFll);
        m_amplitude = static_cast<float>(amplitude * std::abs(response));
        m_dotSamples = 1.2 / station.wpm * sampleRate;
        m_sampleRate = sampleRate;
        m_rampStep = 1.0f / (0.004f * static_cast<float>(sampleRate));
        m_elements.reserve(kElementCapacity);
        makeCall(m_call);
        // Out of step with the wanted signal and with the other stations.
        m_elements.push_back(-static_cast<std::int32_t>(uniform(m_rng, 0.0, 3.0) * sampleRate));
        const double step = kTwoPi * m_increment / 4294967296.0;
        for (std::size_t k = 0; k < kChunk; ++k) {
            m_cos[k] = static_cast<float>(std::cos(step * static_cast<double>(k)));
            m_sin[k] = static_cast<float>(std::sin(step * static_cast<double>(k)));
        }
    }

    /// Adds the next n samples of this station to mix; offset is where the first of them
    /// falls in its block of kChunk samples counted from the start.
    void addTo(float* mix, std::size_t n, std::size_t offset) {
        // The carrier over a block is cos(p + k w) = cos p cos kw - sin p sin kw, with p the
        // phase at the block's start: the same samples however the block is cut up.
        const std::uint32_t blockPhase = m_phase - static_cast<std::uint32_t>(offset) * m_increment;
        if (!m_blockKnown || blockPhase != m_blockPhase) {
            const double p = kTwoPi * blockPhase / 4294967296.0;
            m_blockCos = static_cast<float>(m_amplitude * std::cos(p));
            m_blockSin = static_cast<float>(m_amplitude * std::sin(p));
            m_blockPhase = blockPhase;
            m_blockKnown = true;
        }
        const float c = m_blockCos;
        const float s = m_blockSin;
        const float* cosK = m_cos.data() + offset;
        const float* sinK = m_sin.data() + offset;
        float envelope = m_envelope;
        // Element by element: a steady key-down is a plain carrier, and a key-up after its
        // ramp adds nothing; the carrier's phase runs on either way, coherent over time.
        for (std::size_t i = 0; i < n;) {
            while (m_left == 0) advance();
            const std::size_t end = i + std::min(m_left, n - i);
            m_left -= end - i;
            if (m_keyDown) {
                for (; i < end && envelope < 1.0f; ++i) {
                    envelope = std::min(1.0f, envelope + m_rampStep);
                    mix[i] += envelope * (c * cosK[i] - s * sinK[i]);
                }
                for (; i < end; ++i) mix[i] += c * cosK[i] - s * sinK[i];
            } else {
                for (; i < end && envelope > 0.0f; ++i) {
                    envelope = std::max(0.0f, envelope - m_rampStep);
                    mix[i] += envelope * (c * cosK[i] - s * sinK[i]);
                }
                i = end;
            }
        }
        m_phase += static_cast<std::uint32_t>(n) * m_increment;
        m_envelope = envelope;
    }

private:
    static constexpr std::size_t kElementCapacity = 1024;
    using Call = std::array<char, 8>;

    void advance() {
        if (m_next == m_elements.size()) compose();
        const std::int32_t e = m_elements[m_next++];
        m_keyDown = e > 0;
        m_left = static_cast<std::size_t>(e > 0 ? e : -e);
    }

    void makeCall(Call& call) {
        call.fill('\0');
        std::size_t n = 0;
        const int prefix = std::uniform_int_distribution<int>(1, 2)(m_rng);
        for (int i = 0; i < prefix; ++i) call[n++] = letter();
        call[n++] = static_cast<char>('0' + std::uniform_int_distribution<int>(0, 9)(m_rng));
        const int suffix = std::uniform_int_distribution<int>(1, 3)(m_rng);
        for (int i = 0; i < suffix; ++i) call[n++] = letter();
    }

    char letter() {
        return static_cast<char>('a' + std::uniform_int_distribution<int>(0, 25)(m_rng));
    }

    void addText(const char* text) {
        for (; *text; ++text) addCharacter(static_cast<unsigned char>(*text));
    }

    void addCharacter(unsigned char c) {
        const engine::MorseCode code = engine::MorseTable::Lookup(c);
        if (code.kind != engine::MorseKind::Pattern) {
            addGap(4.0);  // a word space: seven dots with the three after the letter
            return;
        }
        for (char element : code.pattern) {
            addMark(element == '-' ? 3.0 : 1.0);
            addGap(1.0);
        }
        addGap(2.0);
    }

    std::int32_t uneven(double dots) {
        return std::max<std::int32_t>(
            1, static_cast<std::int32_t>(dots * m_dotSamples * uniform(m_rng, 0.9, 1.1)));
    }
    void addMark(double dots) {
        if (m_elements.size() < kElementCapacity) m_elements.push_back(uneven(dots));
    }
    void addGap(double dots) {
        const std::int32_t samples = uneven(dots);
        if (!m_elements.empty() && m_elements.back() < 0) {
            m_elements.back() -= samples;
        } else if (m_elements.size() < kElementCapacity) {
            m_elements.push_back(-samples);
        }
    }

    void compose() {
        m_elements.clear();
        m_next = 0;
        Call other;
        makeCall(other);
        char number[4] = {};
        const int n = std::uniform_int_distribution<int>(1, 999)(m_rng);
        number[0] = static_cast<char>('0' + n / 100);
        number[1] = static_cast<char>('0' + n / 10 % 10);
        number[2] = static_cast<char>('0' + n % 10);
        switch (std::uniform_int_distribution<int>(0, 3)(m_rng)) {
            case 0:
                addText("cq cq de ");
                addText(m_call.data());
                addText(" ");
                addText(m_call.data());
                addText(" k");
                break;
            case 1:
                addText("cq test ");
                addText(m_call.data());
                addText(" ");
                addText(m_call.data());
                break;
            case 2:
                addText(other.data());
                addText(" 5nn ");
                addText(number);
                break;
            default:
                addText("tu ");
                addText(m_call.data());
                addText(" qrz");
                break;
        }
        addGap(0.0);
        m_elements.back() -= static_cast<std::int32_t>(uniform(m_rng, 0.5, 4.0) * m_sampleRate);
    }

    std::mt19937_64 m_rng;
    std::uint32_t m_phase = 0;      // of the carrier, a full turn being 2^32
    std::uint32_t m_increment = 0;  // phase step per sample
    float m_amplitude = 0.0f;
    double m_dotSamples = 1.0;
    int m_sampleRate = 8000;
    float m_rampStep = 1.0f;
    float m_envelope = 0.0f;
    bool m_keyDown = false;
    std::size_t m_left = 0;
    std::vector<std::int32_t> m_elements;
    std::size_t m_next = 0;
    Call m_call{};
    std::array<float, kChunk> m_cos{};  // cos k w over a block, w the carrier's step
    std::array<float, kChunk> m_sin{};
    bool m_blockKnown = false;
    std::uint32_t m_blockPhase = 0;
    float m_blockCos = 0.0f;  // amplitude x cos and sin of m_blockPhase
    float m_blockSin = 0.0f;
};

}  // namespace

struct BandModel::Impl {
    BandConditions c;
    bool bypass = true;
    int sampleRate = 8000;
    float gain = 1.0f;

    SectionCascade bandPass;

    NoiseTable noiseTable;
    NoiseReader noise;
    float noiseRms = 0.0f;

    FadingProcess qsbProcess;
    ControlledGain qsb;
    float qsbFloor = 1.0f;  // linear gain at the fading depth
    std::uint64_t qsbStep = 0;

    FadingProcess flutterProcess;
    ControlledGain flutter;

    FastRandom crashRng;
    NoiseReader crashNoise;
    float crashRms = 0.0f;
    std::size_t crashWait = 0;  // samples until the next crash starts
    std::size_t crashLeft = 0;  // samples left in the current crash
    float crashEnvelope = 0.0f;
    float crashDecay = 1.0f;

    std::array<OtherStationKeyer, BandConditions::kMaxStations> keyers;
    std::size_t keyerCount = 0;  // the stations the filter lets through, first in keyers

    std::uint64_t position = 0;  // samples given out so far
    std::vector<float> interference;
    std::vector<float> crashScratch;
    std::vector<WantedGain> gains;

    // How many of the wanted samples the next chunk takes: up to the end of the current block.
    std::size_t chunkAt(std::size_t wanted) const {
        return std::min(kChunk - static_cast<std::size_t>(position % kChunk), wanted);
    }

    // The next n samples, n at most what is left of the current block of kChunk.
    void generateChunk(float* background, WantedGain* gain, std::size_t n) {
        const auto offset = static_cast<std::size_t>(position % kChunk);
        position += n;
        if (c.noise) {
            noise.read(background, n, noiseRms);
        } else {
            std::fill_n(background, n, 0.0f);
        }
        if (c.statics) addCrashes(background, n);
        for (std::size_t s = 0; s < keyerCount; ++s) keyers[s].addTo(background, n, offset);
        if (!c.fading && !c.flutter) {
            std::fill_n(gain, n, WantedGain{});
            return;
        }
        if (c.fading) {
            fill(qsb, &WantedGain::fading, gain, n, &Impl::nextQsbTarget);
        } else {
            for (std::size_t i = 0; i < n; ++i) gain[i].fading = 1.0f;
        }
        if (c.flutter) {
            fill(flutter, &WantedGain::flutter, gain, n, &Impl::nextFlutterTarget);
        } else {
            for (std::size_t i = 0; i < n; ++i) gain[i].flutter = 1.0f;
        }
    }

    float nextQsbTarget() {
        ++qsbStep;
        double db = 0.0;
        if (c.fadingShape == FadingShape::Sine) {
            const double t = static_cast<double>(qsbStep * qsb.stepSamples) / sampleRate;
            db = -c.fadingDepthDb * (1.0 - std::cos(kTwoPi * t / c.fadingPeriodS)) / 2.0;
        } else {
            // Rayleigh amplitude of unit mean power; its top eighth or so is held at full
            // strength and the deepest fades at the set depth.
            const std::complex<float> z = qsbProcess.next();
            const double r = std::sqrt(double(z.real()) * z.real() + double(z.imag()) * z.imag());
            db = std::clamp(20.0 * std::log10(std::max(r, 1e-9) / 1.4), -c.fadingDepthDb, 0.0);
        }
        return static_cast<float>(std::pow(10.0, db / 20.0));
    }

    float nextFlutterTarget() {
        // Rician: a steady path plus a scattered one of equal mean power.
        const std::complex<float> z = flutterProcess.next();
        const float re = 1.0f + z.real();
        const float im = z.imag();
        return std::min(2.0f, std::sqrt(re * re + im * im) / std::numbers::sqrt2_v<float>);
    }

    // Each value from the step's start rather than from the one before, so the loop has no
    // chain from sample to sample.
    template <typename Next>
    void fill(ControlledGain& g, float WantedGain::*field, WantedGain* out, std::size_t n,
              Next next) {
        for (std::size_t i = 0; i < n;) {
            if (g.done == g.stepSamples) {
                g.from += static_cast<float>(g.stepSamples) * g.delta;
                g.delta = ((this->*next)() - g.from) / static_cast<float>(g.stepSamples);
                g.done = 0;
            }
            const std::size_t count = std::min(g.stepSamples - g.done, n - i);
            const float from = g.from;
            const float delta = g.delta;
            const auto done = static_cast<float>(g.done);
            for (std::size_t k = 0; k < count; ++k)
                out[i + k].*field = from + (done + static_cast<float>(k + 1)) * delta;
            g.done += count;
            i += count;
        }
    }

    // Crashes come at random but never run into each other: each is followed by a short
    // quiet, so the mean interval from start to start is 60 / crashesPerMinute seconds.
    void scheduleCrash(double meanCrashS) {
        constexpr double kQuietS = 0.05;
        const double meanGapS = std::max(0.001, 60.0 / c.crashesPerMinute - meanCrashS - kQuietS);
        const double gapS =
            kQuietS + std::exponential_distribution<double>(1.0 / meanGapS)(crashRng);
        crashWait = static_cast<std::size_t>(gapS * sampleRate) + 1;
    }

    void addCrashes(float* out, std::size_t n) {
        constexpr double kShortestS = 0.04;
        constexpr double kLongestS = 0.15;
        for (std::size_t i = 0; i < n;) {
            if (crashLeft == 0) {
                // crashWait counts down to the sample that starts the next crash.
                const std::size_t quiet = std::min(crashWait - 1, n - i);
                crashWait -= quiet;
                i += quiet;
                if (i == n) return;
                const double lengthS = uniform(crashRng, kShortestS, kLongestS);
                crashLeft = static_cast<std::size_t>(lengthS * sampleRate);
                crashEnvelope = 1.0f;
                crashDecay = static_cast<float>(std::exp(-4.0 / (lengthS * sampleRate)));
                scheduleCrash((kShortestS + kLongestS) / 2.0);
            }
            const std::size_t count = std::min(crashLeft, n - i);
            crashLeft -= count;
            // The decay is slow against the receiver filter, so it may follow it.
            float* scratch = crashScratch.data();
            crashNoise.read(scratch, count, crashRms);
            for (std::size_t k = 0; k < count; ++k) {
                out[i + k] += crashEnvelope * scratch[k];
                crashEnvelope *= crashDecay;
            }
            i += count;
        }
    }
};

BandModel::BandModel(const BandConditions& conditions, int sampleRate, double toneHz,
                     float toneAmplitude)
    : m_impl(std::make_unique<Impl>()) {
    conditions.validate();
    if (sampleRate < 8000) throw std::invalid_argument("sample rate below 8000");
    if (!(toneHz > 0.0 && toneHz < 0.4 * sampleRate)) throw std::invalid_argument("bad tone");
    if (!(toneAmplitude > 0.0f && toneAmplitude <= 1.0f))
        throw std::invalid_argument("bad tone amplitude");

    Impl& m = *m_impl;
    m.c = conditions;
    m.sampleRate = sampleRate;
    m.bypass = !conditions.anyPartOn();
    if (m.bypass) return;

    std::uint64_t seeds = conditions.seed;
    const std::uint64_t noiseSeed = splitMix(seeds);
    m.crashRng.seed(splitMix(seeds));
    const std::uint64_t qsbSeed = splitMix(seeds);
    const std::uint64_t flutterSeed = splitMix(seeds);

    const double fs = sampleRate;
    const double lowHz = std::max(30.0, toneHz - conditions.filterWidthHz / 2.0);
    const double highHz = std::min(0.45 * fs, toneHz + conditions.filterWidthHz / 2.0);
    m.bandPass.configure(lowHz / fs, highHz / fs);
    if (conditions.noise || conditions.statics) {
        std::uint64_t readerSeeds = noiseSeed;
        m.noiseTable.make(m.bandPass, sampleRate, noiseSeed);
        m.noise.start(m.noiseTable, splitMix(readerSeeds));
        m.crashNoise.start(m.noiseTable, splitMix(readerSeeds));
    }

    const double tonePower = static_cast<double>(toneAmplitude) * toneAmplitude / 2.0;
    double noiseRms = 0.0;
    if (conditions.noise) {
        noiseRms = std::sqrt(tonePower / std::pow(10.0, conditions.snrDb / 10.0));
        m.noiseRms = static_cast<float>(noiseRms);
    }

    if (conditions.fading) {
        m.qsb.stepSamples = static_cast<std::size_t>(sampleRate / 20);
        if (conditions.fadingShape == FadingShape::Random)
            m.qsbProcess.start(1.0 / conditions.fadingPeriodS / 20.0, qsbSeed);
    }
    if (conditions.flutter) {
        m.flutter.stepSamples = static_cast<std::size_t>(sampleRate / 1000);
        m.flutterProcess.start(conditions.flutterHz / 1000.0, flutterSeed);
    }

    if (conditions.statics) {
        // A crash starts as loud as a tone crashStrengthDb over the wanted one.
        const double crashPower = tonePower * std::pow(10.0, conditions.crashStrengthDb / 10.0);
        m.crashRms = static_cast<float>(std::sqrt(crashPower));
        m.scheduleCrash(0.0);
    }

    double stationPeaks = 0.0;
    for (int i = 0; i < conditions.stationCount; ++i) {
        const OtherStation& s = conditions.stations[static_cast<std::size_t>(i)];
        const double amplitude = toneAmplitude * std::pow(10.0, s.strengthDb / 20.0);
        stationPeaks += amplitude;
        const std::uint64_t seed = splitMix(seeds);
        const std::complex<double> response = m.bandPass.response((toneHz + s.offsetHz) / fs);
        // Past 60 dB down it is gone under the noise.
        if (std::abs(response) < 1e-3) continue;
        m.keyers[m.keyerCount++].start(s, sampleRate, toneHz, static_cast<float>(amplitude),
                                       response, seed);
    }

    // Room for the wanted peak (flutter may double it), four standard deviations of the noise
    // and every station at once; rarer peaks, the static's included, go to the limiter.
    const double wantedPeak = toneAmplitude * (conditions.flutter ? 2.0 : 1.0);
    const double loudest = wantedPeak + 4.0 * noiseRms + stationPeaks;
    m.gain = static_cast<float>(std::min(1.0, kKnee / loudest));
    m.interference.resize(kChunk);
    m.crashScratch.resize(kChunk);
    m.gains.resize(kChunk);
    m_bypass = false;
    m_gain = m.gain;
}

BandModel::~BandModel() = default;

float BandModel::softLimit(float x) {
    const float a = std::fabs(x);
    if (a <= kKnee) return x;
    const float y = kKnee + kKneeRange * std::tanh((a - kKnee) / kKneeRange);
    return x < 0.0f ? -y : y;
}

float BandModel::outputGain() const {
    return m_impl->gain;
}

void BandModel::process(std::span<const float> wanted, std::span<float> out) {
    if (out.size() != wanted.size()) throw std::invalid_argument("block sizes differ");
    Impl& m = *m_impl;
    if (m.bypass) {
        if (out.data() != wanted.data()) std::copy(wanted.begin(), wanted.end(), out.begin());
        return;
    }
    const float gain = m_gain;
    for (std::size_t done = 0; done < wanted.size();) {
        const std::size_t n = m.chunkAt(wanted.size() - done);
        m.generateChunk(m.interference.data(), m.gains.data(), n);
        const float* w = wanted.data() + done;
        const float* b = m.interference.data();
        const WantedGain* g = m.gains.data();
        float* o = out.data() + done;
        // mix() with the limiter taken out of the loop, which then vectorizes: the limiter
        // acts, sample by sample, only on a chunk that has a sample over the knee.
        int over = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const float y = gain * (w[i] * g[i].fading * g[i].flutter + b[i]);
            o[i] = y;
            over |= static_cast<int>(std::fabs(y) > kKnee);
        }
        if (over != 0) {
            for (std::size_t i = 0; i < n; ++i) o[i] = softLimit(o[i]);
        }
        done += n;
    }
}

void BandModel::generate(std::span<float> background, std::span<WantedGain> wantedGain) {
    if (background.size() != wantedGain.size()) throw std::invalid_argument("block sizes differ");
    Impl& m = *m_impl;
    if (m.bypass) {
        std::fill(background.begin(), background.end(), 0.0f);
        std::fill(wantedGain.begin(), wantedGain.end(), WantedGain{});
        return;
    }
    for (std::size_t done = 0; done < background.size();) {
        const std::size_t n = m.chunkAt(background.size() - done);
        m.generateChunk(background.data() + done, wantedGain.data() + done, n);
        done += n;
    }
}

}  // namespace audio
