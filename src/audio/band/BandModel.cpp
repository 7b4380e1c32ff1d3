#include "audio/band/BandModel.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "audio/band/BandNoise.h"
#include "audio/band/BandRandom.h"
#include "audio/band/Fading.h"
#include "audio/band/ReceiverFilter.h"
#include "practice/DrillItems.h"

// The parts run block by block; the band-pass runs once over a noise table and as each
// station's gain, not per sample: rendering needs a few ns/sample.

namespace audio {

namespace {

constexpr std::size_t kChunk = 512;
constexpr float kKnee = 0.8f;
// The limiter's ceiling is kKnee + kKneeRange, short of full scale.
constexpr float kKneeRange = 0.19f;

// Other calls a background station works, drawn once so that keying allocates nothing.
constexpr std::size_t kWorkedCalls = 16;

// A station keeping up its own traffic beside the wanted signal: CQs, exchanges and replies
// with calls from the practice generator, each after a pause of its own.
class BackgroundStation {
public:
    BackgroundStation(const OtherStation& station, int sampleRate, double toneHz, float amplitude,
                      std::complex<double> response, std::uint64_t seed)
        : m_random([seed] { return seed; }),
          m_keyer(StationFist{station.wpm, 0.0, station.offsetHz, station.strengthDb, 0.1, seed},
                  sampleRate),
          // The receiver filter's response at the carrier, as a gain and a phase; its ringing
          // on the 4 ms key edges is too small to matter.
          m_carrier(toneHz + station.offsetHz, sampleRate,
                    static_cast<float>(amplitude * std::abs(response)),
                    m_keyer.phase() + std::arg(response)),
          m_sampleRate(sampleRate) {
        m_call = lowered(practice::generateCall(m_random));
        for (std::string& call : m_worked) call = lowered(practice::generateCall(m_random));
        // Out of step with the wanted signal and with the other stations.
        m_nextStart = m_random.draw(3001) * std::int64_t{sampleRate} / 1000;
    }

    /// Adds the next n samples from stream sample first on.
    void addTo(float* out, std::size_t n, std::int64_t first) {
        while (m_keyer.waiting() < 2) queueNext();
        m_keyer.addTo(std::span<float>(out, n), first, m_carrier);
    }

private:
    static std::string lowered(std::string call) {
        for (char& c : call) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return call;
    }

    void add(std::string_view part) {
        const std::size_t n = std::min(part.size(), m_text.size() - m_length);
        std::copy_n(part.begin(), n, m_text.begin() + static_cast<std::ptrdiff_t>(m_length));
        m_length += n;
    }

    void queueNext() {
        using Parts = std::initializer_list<std::string_view>;
        m_length = 0;
        const std::string_view call = m_call;
        switch (m_random.draw(4)) {
            case 0:
                for (std::string_view part : Parts{"cq cq de ", call, " ", call, " k"}) add(part);
                break;
            case 1:
                for (std::string_view part : Parts{"cq test ", call, " ", call}) add(part);
                break;
            case 2: {
                const int number = 1 + m_random.draw(999);
                const std::array<char, 3> digits{static_cast<char>('0' + number / 100),
                                                 static_cast<char>('0' + number / 10 % 10),
                                                 static_cast<char>('0' + number % 10)};
                add(m_worked[static_cast<std::size_t>(m_random.draw(kWorkedCalls))]);
                add(" 5nn ");
                add(std::string_view(digits.data(), digits.size()));
                break;
            }
            default:
                for (std::string_view part : Parts{"tu ", call, " qrz"}) add(part);
                break;
        }
        const std::int64_t end =
            m_keyer.queue(std::string_view(m_text.data(), m_length), m_nextStart);
        m_nextStart = end + (500 + m_random.draw(3501)) * std::int64_t{m_sampleRate} / 1000;
    }

    practice::Random m_random;
    StationKeyer m_keyer;
    StationCarrier m_carrier;
    int m_sampleRate;
    std::string m_call;
    std::array<std::string, kWorkedCalls> m_worked;
    std::array<char, 64> m_text{};
    std::size_t m_length = 0;
    std::int64_t m_nextStart = 0;
};

// A station placed from outside, on the carrier the receiver gives it.
struct PlacedStation {
    std::shared_ptr<StationKeyer> keyer;
    StationCarrier carrier;
};

}  // namespace

struct BandModel::Impl {
    BandConditions c;
    bool bypass = true;
    int sampleRate = 8000;
    double toneHz = 0.0;
    float toneAmplitude = 0.0f;
    float gain = 1.0f;

    ReceiverFilter bandPass;

    NoiseTable noiseTable;
    NoiseReader noise;
    float noiseRms = 0.0f;

    Fading qsb;
    Flutter flutter;
    StaticCrashes crashes;

    // The stations the filter lets through.
    std::vector<std::unique_ptr<BackgroundStation>> stations;
    std::vector<PlacedStation> placed;

    std::int64_t position = 0;  // samples given out so far
    std::vector<float> interference;
    std::vector<WantedGain> gains;

    // How many of the wanted samples the next chunk takes: up to the end of the current block.
    std::size_t chunkAt(std::size_t wanted) const {
        return std::min(kChunk - static_cast<std::size_t>(position % kChunk), wanted);
    }

    // The next n samples, n at most what is left of the current block of kChunk.
    void generateChunk(float* background, WantedGain* gain, std::size_t n) {
        const std::int64_t first = position;
        position += static_cast<std::int64_t>(n);
        if (c.noise) {
            noise.read(background, n, noiseRms);
        } else {
            std::fill_n(background, n, 0.0f);
        }
        if (c.statics) crashes.addTo(background, n);
        for (const auto& station : stations) station->addTo(background, n, first);
        for (PlacedStation& station : placed)
            station.keyer->addTo(std::span<float>(background, n), first, station.carrier);
        if (!c.fading && !c.flutter) {
            std::fill_n(gain, n, WantedGain{});
            return;
        }
        if (c.fading) {
            qsb.fill(gain, &WantedGain::fading, n);
        } else {
            for (std::size_t i = 0; i < n; ++i) gain[i].fading = 1.0f;
        }
        if (c.flutter) {
            flutter.fill(gain, &WantedGain::flutter, n);
        } else {
            for (std::size_t i = 0; i < n; ++i) gain[i].flutter = 1.0f;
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
    m.toneHz = toneHz;
    m.toneAmplitude = toneAmplitude;
    m.bypass = !conditions.anyPartOn();
    if (m.bypass) return;

    std::uint64_t seeds = conditions.seed;
    const std::uint64_t noiseSeed = splitMix(seeds);
    m.crashes.seed(splitMix(seeds));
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
        m.crashes.noise().start(m.noiseTable, splitMix(readerSeeds));
    }

    const double tonePower = static_cast<double>(toneAmplitude) * toneAmplitude / 2.0;
    double noiseRms = 0.0;
    if (conditions.noise) {
        noiseRms = std::sqrt(tonePower / std::pow(10.0, conditions.snrDb / 10.0));
        m.noiseRms = static_cast<float>(noiseRms);
    }

    if (conditions.fading) m.qsb.start(conditions, sampleRate, qsbSeed);
    if (conditions.flutter) m.flutter.start(conditions.flutterHz, sampleRate, flutterSeed);

    if (conditions.statics) {
        // A crash starts as loud as a tone crashStrengthDb over the wanted one.
        const double crashPower = tonePower * std::pow(10.0, conditions.crashStrengthDb / 10.0);
        m.crashes.start(conditions.crashesPerMinute, static_cast<float>(std::sqrt(crashPower)),
                        sampleRate);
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
        m.stations.push_back(std::make_unique<BackgroundStation>(
            s, sampleRate, toneHz, static_cast<float>(amplitude), response, seed));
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

StationCarrier BandModel::carrierFor(const StationKeyer& keyer) const {
    const Impl& m = *m_impl;
    if (m.bypass) return keyer.cleanCarrier(m.toneHz, m.toneAmplitude);
    const double hz = m.toneHz + keyer.fist().pitchOffsetHz;
    const std::complex<double> response = m.bandPass.response(hz / m.sampleRate);
    return StationCarrier(
        hz, m.sampleRate,
        static_cast<float>(m.toneAmplitude * keyer.strength() * std::abs(response)),
        keyer.phase() + std::arg(response));
}

bool BandModel::addStation(std::shared_ptr<StationKeyer> keyer) {
    Impl& m = *m_impl;
    if (m.bypass || !keyer) return false;
    if (keyer->sampleRate() != m.sampleRate)
        throw std::invalid_argument("station keyed at another sample rate");
    StationCarrier carrier = carrierFor(*keyer);
    m.placed.push_back({std::move(keyer), std::move(carrier)});
    return true;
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
