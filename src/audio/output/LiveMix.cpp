/*
 * Turns placed 8-bit sound images and keyed stations into signed 16-bit little-endian samples for
 * a live stream, optionally through a band model. render() sums every image into m_wanted,
 * resampling those at another rate with a windowed-sinc kernel. It then extends the band's
 * background and gains and the stations' samples up to the block's end and mixes them in per
 * sample. Background, gains and station samples are kept from m_keptFrom and m_stationsFrom on, so
 * overlapping renders reuse them until forget() drops what lies before a sample.
 * writeCleanSamples() is a separate path that only copies images already at the stream rate.
 */
#include "audio/output/LiveMix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace audio {

namespace {

// The 8-bit midpoint, what both servers take for nothing: a stream that starts or stops on it
// makes no click (the images' own centre is one step below, which is not heard).
constexpr std::uint8_t kCleanSilence = 0x80;
// Image bytes map to -1..1 as (v - 127) / 127: 0 gives -1 and 254 gives 1, while 255 gives
// slightly over 1, which render() clamps.
constexpr float kImageCentre = 127.0f;

// The resampling kernel: a sinc windowed (Blackman) to kReach samples of the lower rate each
// side, tabulated finely enough that linear steps between entries are far below 8-bit images'
// own noise. Symmetric and placed around each sample, so a resampled tone keeps its moment.
constexpr int kReach = 12;
// Entries per sample of kernel distance: the table holds 12 x 512 entries plus two trailing zeros,
// so kernel() may always read entry k + 1.
constexpr int kStepsPerSample = 512;

// Entry k is the kernel at k / 512 samples from its centre; entries at or beyond kReach stay zero.
const std::array<float, kReach * kStepsPerSample + 2>& kernelTable() {
    static const auto table = [] {
        std::array<float, kReach * kStepsPerSample + 2> t{};
        for (std::size_t k = 0; k < t.size(); ++k) {
            const double v = double(k) / kStepsPerSample;
            if (v >= kReach) continue;
            const double x = std::numbers::pi * v;
            const double sinc = k == 0 ? 1.0 : std::sin(x) / x;
            const double w = std::numbers::pi * v / kReach;
            // The Blackman window falls from 1 at distance 0 to 0 at kReach (0.42 - 0.5 + 0.08),
            // so the kernel ends without a step; entry 0 is set to 1 to avoid 0 / 0.
            t[k] = float(sinc * (0.42 + 0.5 * std::cos(w) + 0.08 * std::cos(2.0 * w)));
        }
        return t;
    }();
    return table;
}

// Symmetric through fabs, with linear interpolation between neighbouring entries; any distance
// past the table gives 0.
float kernel(double v) {
    const double at = std::fabs(v) * kStepsPerSample;
    const auto k = std::size_t(at);
    const auto& t = kernelTable();
    if (k + 1 >= t.size()) return 0.0f;
    const float frac = float(at - double(k));
    return t[k] + (t[k + 1] - t[k]) * frac;
}

// A half-cosine step clamped to 0 below x = 0 and to 1 above x = 1; x = 0.5 gives 0.5.
float raisedCosine(double x) {
    if (x <= 0.0) return 0.0f;
    if (x >= 1.0) return 1.0f;
    return float(0.5 * (1.0 - std::cos(std::numbers::pi * x)));
}

}  // namespace

// Images at another rate are skipped, and where images overlap the later one overwrites the
// earlier, since bytes are copied rather than summed; an empty or reversed range yields no bytes.
void writeCleanSamples(std::int64_t begin, std::int64_t end, std::int32_t sampleRate,
                       std::span<const PlacedSound> sounds, std::vector<std::uint8_t>& bytes) {
    bytes.assign(std::size_t(std::max<std::int64_t>(end - begin, 0)), kCleanSilence);
    for (const PlacedSound& sound : sounds) {
        if (sound.sampleRate != sampleRate) continue;
        const std::int64_t lo = std::max(sound.first, begin);
        const std::int64_t hi = std::min(sound.first + std::int64_t(sound.samples.size()), end);
        if (lo < hi) {
            std::copy(sound.samples.begin() + (lo - sound.first),
                      sound.samples.begin() + (hi - sound.first), bytes.begin() + (lo - begin));
        }
    }
}

// Returns the smallest multiple of the sound's rate that is at least 8000 and puts the tone under
// 0.4 of it, never above 384000. For example, 4000/s with a 600 Hz tone gives factor 2, that is
// 8000/s, while 11025/s with 700 Hz stays at factor 1.
std::int32_t LiveMix::streamRate(const LiveSound& sound) {
    const std::int32_t rate = std::max(sound.sampleRate, 1);
    if (!sound.band) return rate;
    // The band model asks for 8000/s and a tone under 0.4 of the rate; the servers take up to
    // 384000/s (the model rejects a tone too high for that).
    constexpr std::int64_t kHighestRate = 384'000;
    std::int32_t factor = 1;
    while ((std::int64_t(rate) * factor < 8000 ||
            0.4 * double(rate) * factor <= double(sound.toneHz)) &&
           std::int64_t(rate) * (factor + 1) <= kHighestRate) {
        ++factor;
    }
    return rate * factor;
}

// The fade length is at least one sample, so bandLevel() never divides by zero.
LiveMix::LiveMix(const LiveSound& sound)
    : m_sampleRate(streamRate(sound)),
      m_softEdgesMs(std::max(sound.softEdgesMs, 0)),
      m_fadeSamples(std::max(1, kFadeMs * m_sampleRate / 1000)),
      m_toneHz(sound.toneHz),
      m_toneAmplitude(sound.toneAmplitude) {
    if (sound.band) {
        m_band = std::make_unique<BandModel>(*sound.band, m_sampleRate, sound.toneHz,
                                             sound.toneAmplitude);
    }
}

LiveMix::~LiveMix() = default;

void LiveMix::bandOn(std::int64_t at) {
    m_bandOn = at;
    m_bandOff = INT64_MAX;
}

// Off is never set before on, so the fall cannot begin before the rise does.
void LiveMix::bandOff(std::int64_t at) {
    m_bandOff = std::max(at, m_bandOn);
}

// Rises over m_fadeSamples from m_bandOn and falls over as many from m_bandOff. The +1 makes the
// first sample audible and brings the last falling one, at m_bandOff + fade - 1, to exactly 0. An
// off during the rise multiplies both curves, so the level never jumps.
float LiveMix::bandLevel(std::int64_t at) const {
    if (at < m_bandOn) return 0.0f;
    const float rise = raisedCosine(double(at - m_bandOn + 1) / m_fadeSamples);
    if (at < m_bandOff) return rise;
    return rise * raisedCosine(1.0 - double(at - m_bandOff + 1) / m_fadeSamples);
}

// The earliest stream sample the kernel of the image's first sample reaches, with one sample of
// margin. With 11025/s into 22050/s, the scale is 1 and the reach is 12 source samples, which is
// 24 stream samples, so the result is first - 25.
std::int64_t LiveMix::firstReached(const PlacedSound& sound) const {
    if (sound.sampleRate == m_sampleRate) return sound.first;
    const double scale = std::min(1.0, double(m_sampleRate) / sound.sampleRate);
    return sound.first - std::int64_t(std::ceil(kReach / scale * m_sampleRate / sound.sampleRate)) -
           1;
}

// One past the last stream sample reached by the kernel around the image's last sample.
std::int64_t LiveMix::endReached(const PlacedSound& sound) const {
    const auto n = std::int64_t(sound.samples.size());
    if (sound.sampleRate == m_sampleRate) return sound.first + n;
    const double scale = std::min(1.0, double(m_sampleRate) / sound.sampleRate);
    return sound.first +
           std::int64_t(
               std::ceil((double(n - 1) + kReach / scale) * m_sampleRate / sound.sampleRate)) +
           1;
}

// The image's sample i as -1..1, its first and last softEdgesMs shaped as audio files shape
// them.
float LiveMix::toneSample(const PlacedSound& sound, std::int64_t i) const {
    const auto n = std::int64_t(sound.samples.size());
    const float value = (float(sound.samples[std::size_t(i)]) - kImageCentre) / kImageCentre;
    const std::int64_t edgeSamples = std::int64_t(m_softEdgesMs) * sound.sampleRate / 1000;
    // Limited to half the image so the two fades never overlap; the cosine still spans
    // edgeSamples, so a short image gets only part of each fade.
    const std::int64_t edge = std::min(edgeSamples, n / 2);
    if (i >= edge && i + edge < n) return value;
    // The +0.5 centres each sample, so no sample is silenced outright: with edgeSamples 4 the
    // first four factors are about 0.04, 0.31, 0.69 and 0.96.
    const std::int64_t fromEnd = i < edge ? i : n - 1 - i;
    return float(
        value * 0.5 *
        (1.0 - std::cos(std::numbers::pi * (double(fromEnd) + 0.5) / double(edgeSamples))));
}

void LiveMix::addSound(const PlacedSound& sound, std::int64_t begin, std::int64_t end) {
    const std::int64_t lo = std::max(begin, firstReached(sound));
    const std::int64_t hi = std::min(end, endReached(sound));
    const auto n = std::int64_t(sound.samples.size());
    if (sound.sampleRate == m_sampleRate) {
        for (std::int64_t m = lo; m < hi; ++m)
            m_wanted[std::size_t(m - begin)] += toneSample(sound, m - sound.first);
        return;
    }
    // Below both rates' Nyquist frequency; the kernel's reach widens as the rate comes down.
    const double ratio = double(sound.sampleRate) / m_sampleRate;
    // Downsampling (ratio > 1) narrows the kernel to the stream's Nyquist frequency by scaling
    // distances with 1 / ratio and widens its reach to match. For 44100/s into 22050/s the scale
    // is 0.5 and the reach is 24 source samples; upsampling keeps the scale at 1.
    const double scale = std::min(1.0, 1.0 / ratio);
    const double reach = kReach / scale;
    for (std::int64_t m = lo; m < hi; ++m) {
        const double at = double(m - sound.first) * ratio;
        const auto from = std::max<std::int64_t>(0, std::int64_t(std::ceil(at - reach)));
        const auto to = std::min<std::int64_t>(n - 1, std::int64_t(std::floor(at + reach)));
        float sum = 0.0f;
        for (std::int64_t i = from; i <= to; ++i)
            sum += toneSample(sound, i) * kernel(scale * (at - double(i)));
        // Multiplying by the scale keeps unity gain when the kernel is widened.
        m_wanted[std::size_t(m - begin)] += float(scale) * sum;
    }
}

// Background and gains grow together from m_keptFrom; only the new tail is handed to the band
// model, and samples already made are reused. render() calls this only when m_band is set.
void LiveMix::generateTo(std::int64_t end) {
    const std::int64_t generated = m_keptFrom + std::int64_t(m_background.size());
    if (end <= generated) return;
    const auto more = std::size_t(end - generated);
    m_background.resize(m_background.size() + more);
    m_gains.resize(m_gains.size() + more);
    m_band->generate(std::span(m_background).last(more), std::span(m_gains).last(more));
}

// The keyer counts time in its own samples, so its rate must match the stream's; a null station is
// ignored.
void LiveMix::addStation(std::shared_ptr<StationKeyer> station) {
    if (!station) return;
    if (station->sampleRate() != m_sampleRate)
        throw std::invalid_argument("station keyed at another sample rate");
    StationCarrier carrier =
        m_band ? m_band->carrierFor(*station) : station->cleanCarrier(m_toneHz, m_toneAmplitude);
    m_stations.push_back({std::move(station), std::move(carrier)});
}

void LiveMix::keyStationsTo(std::int64_t end) {
    // If the kept station samples end before m_keptFrom, the buffer restarts there and addTo
    // passes over the samples in between.
    if (m_stationsFrom + std::int64_t(m_stationSamples.size()) < m_keptFrom) {
        m_stationSamples.clear();
        m_stationsFrom = m_keptFrom;
    }
    const std::int64_t keyed = m_stationsFrom + std::int64_t(m_stationSamples.size());
    if (end <= keyed) return;
    const auto more = std::size_t(end - keyed);
    // The new tail starts at zero and each station adds into it, so stations sum.
    m_stationSamples.resize(m_stationSamples.size() + more, 0.0f);
    for (Station& station : m_stations)
        station.keyer->addTo(std::span(m_stationSamples).last(more), keyed, station.carrier);
}

// Images are summed first, then background and station samples are extended to end. With a band,
// the faded background plus the stations goes through the model's mix with that sample's gain;
// without one, the stations are simply added. For example, y = 0.5 becomes 16384, which is written
// as the bytes 0x00, 0x40.
void LiveMix::render(std::int64_t begin, std::int64_t end, std::span<const PlacedSound> sounds,
                     std::vector<std::uint8_t>& bytes) {
    const auto count = std::size_t(std::max<std::int64_t>(end - begin, 0));
    bytes.resize(count * kBytesPerSample);
    m_wanted.assign(count, 0.0f);
    for (const PlacedSound& sound : sounds) addSound(sound, begin, end);
    if (m_band) generateTo(end);
    const bool stations = !m_stations.empty();
    if (stations) keyStationsTo(end);
    for (std::size_t k = 0; k < count; ++k) {
        float y = m_wanted[k];
        const std::int64_t at = begin + std::int64_t(k);
        const float station = stations ? m_stationSamples[std::size_t(at - m_stationsFrom)] : 0.0f;
        if (m_band) {
            const auto j = std::size_t(at - m_keptFrom);
            const float background = m_background[j] * bandLevel(at);
            y = m_band->mix(y, stations ? background + station : background, m_gains[j]);
        } else if (stations) {
            y += station;
        }
        const auto value = std::int16_t(std::lround(std::clamp(y, -1.0f, 1.0f) * 32767.0f));
        const auto bits = std::uint16_t(value);
        bytes[2 * k] = std::uint8_t(bits & 0xFF);
        bytes[2 * k + 1] = std::uint8_t(bits >> 8);
    }
}

void LiveMix::forget(std::int64_t before) {
    if (before <= m_keptFrom) return;
    const auto drop =
        std::size_t(std::min<std::int64_t>(before - m_keptFrom, std::int64_t(m_background.size())));
    m_background.erase(m_background.begin(), m_background.begin() + std::ptrdiff_t(drop));
    m_gains.erase(m_gains.begin(), m_gains.begin() + std::ptrdiff_t(drop));
    // With nothing left kept (no band, or everything dropped), m_keptFrom jumps to before, so
    // generation resumes from there.
    m_keptFrom = m_background.empty() ? before : m_keptFrom + std::int64_t(drop);
    // Station samples are trimmed on their own, since their buffer may start at a different sample
    // than the background's.
    const auto dropStations = std::size_t(std::clamp<std::int64_t>(
        before - m_stationsFrom, 0, std::int64_t(m_stationSamples.size())));
    m_stationSamples.erase(m_stationSamples.begin(),
                           m_stationSamples.begin() + std::ptrdiff_t(dropStations));
    m_stationsFrom += std::int64_t(dropStations);
}

}  // namespace audio
