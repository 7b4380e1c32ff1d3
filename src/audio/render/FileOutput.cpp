/*
 * Turns sound-output calls into a sample stream on a virtual clock instead of real time. Each
 * segment method first pads with silence from the samples written so far up to the clock's sample.
 * It then appends its own samples through append(), which fills one block, mixes in locally keyed
 * stations and hands each full block to the sink, and afterwards moves the clock by the segment's
 * exact length in ticks. Waits and the step timer move only the clock, so their silence is written
 * when the next segment or flush() comes. flush() has to end a rendering, or the last partial
 * block and any trailing silence never reach the sink.
 */
#include "audio/render/FileOutput.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "audio/output/PcmImage.h"
#include "audio/output/SquareWave.h"

namespace audio {

namespace {
constexpr std::size_t kBlockSamples = 1 << 14;
// A tick is a thousandth of a sample, so durationMs x sampleRate ticks is exactly durationMs: 1 ms
// at 8000 samples/s is 8 samples, or 8000 ticks.
constexpr std::int64_t kTicksPerSample = 1000;

std::int16_t fromU8(std::uint8_t sample) {
    return static_cast<std::int16_t>((int(sample) - 127) * 256);
}
}  // namespace

// The edge length is computed in 64 bits: 5 ms at 8000 samples/s gives 40 edge samples, and a
// negative softEdgesMs gives none.
FileOutput::FileOutput(SampleSink& sink, std::int32_t sampleRate, std::int32_t softEdgesMs)
    : m_sink(sink),
      m_sampleRate(sampleRate),
      m_edgeSamples(
          std::max<std::int32_t>(0, std::int32_t(std::int64_t(softEdgesMs) * sampleRate / 1000))) {
    m_edge.resize(std::size_t(m_edgeSamples));
    // The raised cosine is sampled at each sample's midpoint, so the gain stays strictly between 0
    // and 1: with 2 edge samples it is about 0.146, then 0.854.
    for (std::int32_t i = 0; i < m_edgeSamples; ++i) {
        m_edge[std::size_t(i)] =
            0.5 * (1.0 - std::cos(std::numbers::pi * (i + 0.5) / m_edgeSamples));
    }
    m_block.resize(kBlockSamples);
}

void FileOutput::playImage(std::span<const std::uint8_t> image) {
    const auto pcm = parsePcmImage(image);
    if (!pcm) return;
    if (pcm->sampleRate == m_sampleRate) {
        tone(pcm->samples, std::int64_t(pcm->samples.size()) * kTicksPerSample);
        return;
    }
    // Another rate than the output's: nearest sample, same length in time.
    const auto count = std::int64_t(pcm->samples.size()) * m_sampleRate / pcm->sampleRate;
    // Nearest earlier sample by index scaling: an image of 11025 samples at 11025 samples/s
    // becomes 8000 samples at 8000 samples/s, and output sample 1 takes input sample 1 (11025 /
    // 8000, truncated).
    std::vector<std::uint8_t> resampled(std::size_t(std::max<std::int64_t>(count, 0)));
    for (std::size_t i = 0; i < resampled.size(); ++i) {
        resampled[i] = pcm->samples[std::size_t(std::int64_t(i) * pcm->sampleRate / m_sampleRate)];
    }
    tone(resampled, std::int64_t(resampled.size()) * kTicksPerSample);
}

void FileOutput::beep(std::int32_t frequencyHz, std::int32_t durationMs) {
    if (durationMs <= 0) return;
    // The clock moves by the exact duration, not by the square wave's sample count, so rounding in
    // the wave never accumulates on the clock.
    tone(squareWave(frequencyHz, durationMs, m_sampleRate),
         std::int64_t(durationMs) * m_sampleRate);
}

void FileOutput::wait(std::int32_t durationMs) {
    if (durationMs > 0) m_clockTicks += std::int64_t(durationMs) * m_sampleRate;
}

void FileOutput::stepTimerStarted(std::int32_t intervalMs) {
    // The due moment is counted from the clock as it stands now, where the step's first segment
    // left it; a negative interval counts as 0.
    m_dueTicks = m_clockTicks + std::int64_t(std::max(intervalMs, 0)) * m_sampleRate;
}

void FileOutput::stepTimerFired() {
    // The clock only moves forward, so a step that outran its timer keeps its end; clearing the
    // pending timer makes a second fire without a new announcement do nothing.
    if (m_dueTicks >= 0) m_clockTicks = std::max(m_clockTicks, m_dueTicks);
    m_dueTicks = -1;
}

void FileOutput::playSamples(std::span<const std::int16_t> samples) {
    silenceTo(positionSamples());
    append(samples.size(), [&](std::int16_t* out, std::size_t first, std::size_t n) {
        std::copy_n(samples.begin() + std::ptrdiff_t(first), n, out);
    });
    m_clockTicks += std::int64_t(samples.size()) * kTicksPerSample;
}

void FileOutput::tone(std::span<const std::uint8_t> samples, std::int64_t lengthTicks) {
    silenceTo(positionSamples());
    const std::size_t n = samples.size();
    // Edges are capped at half the tone so rise and fall never overlap: with 10 edge samples and a
    // 5-sample tone, edge is 2, samples 0 and 1 rise, sample 2 is full, and samples 3 and 4 take
    // the gains of 1 and 0 mirrored.
    const std::size_t edge = std::min<std::size_t>(std::size_t(m_edgeSamples), n / 2);
    append(n, [&](std::int16_t* out, std::size_t first, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t i = first + k;
            const std::int16_t value = fromU8(samples[i]);
            if (i >= edge && i + edge < n) {
                out[k] = value;
                continue;
            }
            const double gain = i < edge ? m_edge[i] : m_edge[n - 1 - i];
            out[k] = static_cast<std::int16_t>(std::lround(value * gain));
        }
    });
    m_clockTicks += lengthTicks;
}

// Rounds to the nearest sample: 1500 ticks give sample 2, and 1499 give sample 1.
std::int64_t FileOutput::positionSamples() const {
    // A segment starts at the sample nearest its moment.
    return (m_clockTicks + kTicksPerSample / 2) / kTicksPerSample;
}

void FileOutput::silenceTo(std::int64_t sample) {
    // When a segment's samples ran past the clock, this span is already filled, and the next
    // segment is appended right after it without overlapping; the clock keeps its exact ticks.
    if (m_written >= sample) return;
    append(std::size_t(sample - m_written),
           [](std::int16_t* out, std::size_t, std::size_t n) { std::fill_n(out, n, 0); });
}

// In runs rather than sample by sample: with a fast encoder the per-sample calls cost more than
// the keying itself.
template <class Fill>
void FileOutput::append(std::size_t count, const Fill& fill) {
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(count - done, kBlockSamples - m_fill);
        fill(m_block.data() + m_fill, done, n);
        // Stations are mixed run by run, with m_written as the run's first sample index, so each
        // keyer stays in step across block boundaries.
        if (!m_stations.empty()) addStations(m_block.data() + m_fill, n, m_written);
        m_fill += n;
        done += n;
        m_written += std::int64_t(n);
        if (m_fill == kBlockSamples) {
            m_fill = 0;
            // A block is written each time it fills; a partial block waits for flush().
            m_sink.write(m_block);
        }
    }
}

bool FileOutput::addStation(std::shared_ptr<StationKeyer> station) {
    if (!station) return false;
    if (station->sampleRate() != m_sampleRate)
        throw std::invalid_argument("station keyed at another sample rate");
    // A band sink keys the station itself, and the station is then not kept here, so it is never
    // mixed in twice.
    if (m_sink.addStation(station)) return true;
    std::optional<StationCarrier> carrier;
    // Until a playback tone is known, the station has no carrier and addStations skips it, so it
    // stays silent.
    if (m_toneHz > 0) carrier = station->cleanCarrier(m_toneHz, m_toneAmplitude);
    m_stations.push_back({std::move(station), std::move(carrier)});
    return true;
}

void FileOutput::setLiveSound(const LiveSound& sound) {
    if (sound.toneHz <= 0 || sound.toneAmplitude <= 0.0f) return;
    m_toneHz = sound.toneHz;
    m_toneAmplitude = sound.toneAmplitude;
    // Only stations still without a carrier get one; those that already have one keep the tone and
    // amplitude they were made with.
    for (CleanStation& station : m_stations) {
        if (!station.carrier)
            station.carrier = station.keyer->cleanCarrier(m_toneHz, m_toneAmplitude);
    }
}

// On the scale the images reach the file at: full scale is 32768.
void FileOutput::addStations(std::int16_t* out, std::size_t n, std::int64_t first) {
    // Stations are summed on a float scale where 1 is full scale, then added at 32768 and clamped:
    // 30000 plus 0.1 gives 33276.8, which is clamped to 32767.
    m_stationSamples.assign(n, 0.0f);
    for (CleanStation& station : m_stations) {
        if (station.carrier) station.keyer->addTo(m_stationSamples, first, *station.carrier);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const float y = float(out[i]) + 32768.0f * m_stationSamples[i];
        out[i] = static_cast<std::int16_t>(std::lround(std::clamp(y, -32768.0f, 32767.0f)));
    }
}

void FileOutput::flush() {
    // Trailing waits, such as the final word gap, become silence only here, because nothing else
    // writes them.
    silenceTo(positionSamples());
    if (m_fill > 0) m_sink.write(std::span<const std::int16_t>(m_block.data(), m_fill));
    m_fill = 0;
}

}  // namespace audio
