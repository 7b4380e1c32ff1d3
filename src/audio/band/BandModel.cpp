#include "BandModel.h"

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

#include "MorseTable.h"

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

// The receiver's band-pass: second-order sections designed by liquid-dsp and run here, in one
// pass per sample through all of them. liquid's own filter objects spent more on their
// per-sample calls than on the arithmetic, and the cascade kept the renderer from its speed.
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

    float step(float x) { return stepThrough(m_sections, x); }

    void run(float* samples, std::size_t n) {
        // A copy the compiler keeps in registers; the members would go through memory.
        std::array<Section, kSections> sections = m_sections;
        for (std::size_t i = 0; i < n; ++i) samples[i] = stepThrough(sections, samples[i]);
        m_sections = sections;
    }

    void reset() {
        for (Section& q : m_sections) q.s1 = q.s2 = 0.0f;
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

// A cosine by a 32-bit phase: a table of 4096 steps with linear interpolation, good to about
// 3e-7, for the other stations' carriers.
class CosineTable {
public:
    static const CosineTable& instance() {
        static const CosineTable table;
        return table;
    }
    float at(std::uint32_t phase) const {
        const std::uint32_t index = phase >> kFractionBits;
        const float fraction =
            static_cast<float>(phase & ((1u << kFractionBits) - 1)) * kFractionScale;
        return m_values[index] + fraction * (m_values[index + 1] - m_values[index]);
    }

private:
    static constexpr int kIndexBits = 12;
    static constexpr int kFractionBits = 32 - kIndexBits;
    static constexpr float kFractionScale = 1.0f / static_cast<float>(1u << kFractionBits);

    CosineTable() {
        for (std::size_t i = 0; i < m_values.size(); ++i)
            m_values[i] = static_cast<float>(
                std::cos(kTwoPi * static_cast<double>(i) / static_cast<double>(1u << kIndexBits)));
    }
    std::array<float, (1u << kIndexBits) + 1> m_values{};
};

struct ComplexFilter {
    iirfilt_crcf q = nullptr;
    ComplexFilter() = default;
    ComplexFilter(const ComplexFilter&) = delete;
    ComplexFilter& operator=(const ComplexFilter&) = delete;
    ~ComplexFilter() {
        if (q) iirfilt_crcf_destroy(q);
    }
};

// A slowly varying complex Gaussian process of unit mean power: white complex noise at a
// control rate through a Butterworth low-pass, scaled by the filter's noise power gain.
class FadingProcess {
public:
    void start(double cutoff, std::uint64_t seed) {
        m_filter.q = iirfilt_crcf_create_lowpass(2, static_cast<float>(cutoff));
        double powerGain = 0.0;
        std::complex<float> y;
        iirfilt_crcf_execute(m_filter.q, std::complex<float>(1.0f, 0.0f), &y);
        powerGain += std::norm(y);
        // The impulse response has decayed to nothing after a few hundred time constants.
        const int steps = static_cast<int>(std::min(2.0e6, 400.0 / cutoff));
        for (int i = 0; i < steps; ++i) {
            iirfilt_crcf_execute(m_filter.q, std::complex<float>(0.0f, 0.0f), &y);
            powerGain += std::norm(y);
        }
        iirfilt_crcf_reset(m_filter.q);
        m_scale = static_cast<float>(1.0 / std::sqrt(powerGain));
        m_rng.seed(seed);
        // Start in the steady state rather than at zero.
        for (int i = 0; i < steps / 4; ++i) next();
    }
    std::complex<float> next() {
        const std::complex<float> x(gaussian(m_rng) * std::numbers::sqrt2_v<float> / 2.0f,
                                    gaussian(m_rng) * std::numbers::sqrt2_v<float> / 2.0f);
        std::complex<float> y;
        iirfilt_crcf_execute(m_filter.q, x, &y);
        return y * m_scale;
    }

private:
    ComplexFilter m_filter;
    float m_scale = 1.0f;
    std::mt19937_64 m_rng;
};

// A gain updated at a control rate and interpolated linearly between control points.
struct ControlledGain {
    std::size_t stepSamples = 1;
    std::size_t left = 0;  // samples until the next control point
    float value = 1.0f;
    float delta = 0.0f;
};

// An uneven hand keying calls, CQs and exchanges at its own speed. Elements are stored as
// sample counts: positive key-down, negative key-up.
class OtherStationKeyer {
public:
    void start(const OtherStation& station, int sampleRate, double toneHz, float amplitude,
               std::uint64_t seed) {
        m_rng.seed(seed);
        m_increment = static_cast<std::uint32_t>(
            std::llround((toneHz + station.offsetHz) / sampleRate * 4294967296.0));
        m_phase = static_cast<std::uint32_t>(uniform(m_rng, 0.0, 4294967296.0));
        m_amplitude = amplitude;
        m_dotSamples = 1.2 / station.wpm * sampleRate;
        m_sampleRate = sampleRate;
        m_rampStep = 1.0f / (0.004f * static_cast<float>(sampleRate));
        m_elements.reserve(kElementCapacity);
        makeCall(m_call);
        // Out of step with the wanted signal and with the other stations.
        m_elements.push_back(-static_cast<std::int32_t>(uniform(m_rng, 0.0, 3.0) * sampleRate));
    }

    /// Adds the next n samples of this station to mix.
    void addTo(float* mix, std::size_t n) {
        const CosineTable& cosine = CosineTable::instance();
        std::uint32_t phase = m_phase;
        float envelope = m_envelope;
        // Element by element: a steady key-down is a plain carrier, and a key-up after its
        // ramp adds nothing; the carrier's phase runs on either way, coherent over time.
        for (std::size_t i = 0; i < n;) {
            while (m_left == 0) advance();
            const std::size_t end = i + std::min(m_left, n - i);
            m_left -= end - i;
            if (m_keyDown) {
                for (; i < end && envelope < 1.0f; ++i, phase += m_increment) {
                    envelope = std::min(1.0f, envelope + m_rampStep);
                    mix[i] += m_amplitude * envelope * cosine.at(phase);
                }
                for (; i < end; ++i, phase += m_increment) mix[i] += m_amplitude * cosine.at(phase);
            } else {
                for (; i < end && envelope > 0.0f; ++i, phase += m_increment) {
                    envelope = std::max(0.0f, envelope - m_rampStep);
                    mix[i] += m_amplitude * envelope * cosine.at(phase);
                }
                phase += static_cast<std::uint32_t>((end - i) * m_increment);
                i = end;
            }
        }
        m_phase = phase;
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
};

// Noise power gain of the cascade: the sum of its squared impulse response.
double noisePowerGain(SectionCascade& cascade, int sampleRate) {
    double gain = 0.0;
    for (int i = 0; i < 2 * sampleRate; ++i) {
        const float y = cascade.step(i == 0 ? 1.0f : 0.0f);
        gain += static_cast<double>(y) * y;
    }
    cascade.reset();
    return gain;
}

}  // namespace

struct BandModel::Impl {
    BandConditions c;
    bool bypass = true;
    int sampleRate = 8000;
    float gain = 1.0f;

    SectionCascade bandPass;

    FastRandom noiseRng;
    float noiseSigma = 0.0f;

    FadingProcess qsbProcess;
    ControlledGain qsb;
    float qsbFloor = 1.0f;  // linear gain at the fading depth
    std::uint64_t qsbStep = 0;

    FadingProcess flutterProcess;
    ControlledGain flutter;

    FastRandom crashRng;
    float crashSigma = 0.0f;
    std::size_t crashWait = 0;  // samples until the next crash starts
    std::size_t crashLeft = 0;  // samples left in the current crash
    float crashEnvelope = 0.0f;
    float crashDecay = 1.0f;

    std::array<OtherStationKeyer, BandConditions::kMaxStations> keyers;

    std::vector<float> interference;
    std::vector<WantedGain> gains;

    // One chunk of at most kChunk samples.
    void generateChunk(float* background, WantedGain* gain, std::size_t n) {
        std::fill_n(background, n, 0.0f);
        if (c.noise) {
            for (std::size_t i = 0; i < n; ++i) background[i] = noiseSigma * gaussian(noiseRng);
        }
        if (c.statics) addCrashes(background, n);
        for (int s = 0; s < c.stationCount; ++s)
            keyers[static_cast<std::size_t>(s)].addTo(background, n);
        bandPass.run(background, n);
        for (std::size_t i = 0; i < n; ++i) {
            gain[i] = WantedGain{};
            if (c.fading) gain[i].fading = step(qsb, &Impl::nextQsbTarget);
            if (c.flutter) gain[i].flutter = step(flutter, &Impl::nextFlutterTarget);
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
            const double r = std::abs(qsbProcess.next());
            db = std::clamp(20.0 * std::log10(std::max(r, 1e-9) / 1.4), -c.fadingDepthDb, 0.0);
        }
        return static_cast<float>(std::pow(10.0, db / 20.0));
    }

    float nextFlutterTarget() {
        // Rician: a steady path plus a scattered one of equal mean power.
        const std::complex<float> z = flutterProcess.next();
        return std::min(
            2.0f, std::abs(std::complex<float>(1.0f, 0.0f) + z) / std::numbers::sqrt2_v<float>);
    }

    template <typename Next>
    float step(ControlledGain& g, Next next) {
        if (g.left == 0) {
            const float target = (this->*next)();
            g.delta = (target - g.value) / static_cast<float>(g.stepSamples);
            g.left = g.stepSamples;
        }
        --g.left;
        g.value += g.delta;
        return g.value;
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
            const std::size_t end = i + std::min(crashLeft, n - i);
            crashLeft -= end - i;
            for (; i < end; ++i) {
                out[i] += crashSigma * crashEnvelope * gaussian(crashRng);
                crashEnvelope *= crashDecay;
            }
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
    m.noiseRng.seed(splitMix(seeds));
    m.crashRng.seed(splitMix(seeds));
    const std::uint64_t qsbSeed = splitMix(seeds);
    const std::uint64_t flutterSeed = splitMix(seeds);

    const double fs = sampleRate;
    const double lowHz = std::max(30.0, toneHz - conditions.filterWidthHz / 2.0);
    const double highHz = std::min(0.45 * fs, toneHz + conditions.filterWidthHz / 2.0);
    m.bandPass.configure(lowHz / fs, highHz / fs);
    const double filterGain = noisePowerGain(m.bandPass, sampleRate);

    const double tonePower = static_cast<double>(toneAmplitude) * toneAmplitude / 2.0;
    double noiseRms = 0.0;
    if (conditions.noise) {
        noiseRms = std::sqrt(tonePower / std::pow(10.0, conditions.snrDb / 10.0));
        m.noiseSigma = static_cast<float>(noiseRms / std::sqrt(filterGain));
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
        m.crashSigma = static_cast<float>(std::sqrt(crashPower / filterGain));
        m.scheduleCrash(0.0);
    }

    double stationPeaks = 0.0;
    for (int i = 0; i < conditions.stationCount; ++i) {
        const OtherStation& s = conditions.stations[static_cast<std::size_t>(i)];
        const double amplitude = toneAmplitude * std::pow(10.0, s.strengthDb / 20.0);
        stationPeaks += amplitude;
        m.keyers[static_cast<std::size_t>(i)].start(s, sampleRate, toneHz,
                                                    static_cast<float>(amplitude), splitMix(seeds));
    }

    // Room for the wanted peak (flutter may double it), four standard deviations of the noise
    // and every station at once; rarer peaks, the static's included, go to the limiter.
    const double wantedPeak = toneAmplitude * (conditions.flutter ? 2.0 : 1.0);
    const double loudest = wantedPeak + 4.0 * noiseRms + stationPeaks;
    m.gain = static_cast<float>(std::min(1.0, kKnee / loudest));
    m.interference.resize(kChunk);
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
    for (std::size_t done = 0; done < wanted.size(); done += kChunk) {
        const std::size_t n = std::min(kChunk, wanted.size() - done);
        m.generateChunk(m.interference.data(), m.gains.data(), n);
        for (std::size_t i = 0; i < n; ++i)
            out[done + i] = mix(wanted[done + i], m.interference[i], m.gains[i]);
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
    for (std::size_t done = 0; done < background.size(); done += kChunk) {
        const std::size_t n = std::min(kChunk, background.size() - done);
        m.generateChunk(background.data() + done, wantedGain.data() + done, n);
    }
}

}  // namespace audio
