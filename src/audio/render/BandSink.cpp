#include "audio/render/BandSink.h"

#include <algorithm>
#include <cmath>

namespace audio {
namespace {

constexpr std::size_t kBlock = 4096;

// 8-bit image samples reach the file as (u - 127) x 256, so amplitude a peaks at a x 256.
float toneAmplitude(std::uint8_t amplitude) {
    return std::clamp(static_cast<float>(amplitude) * 256.0f / 32768.0f, 1.0f / 32768.0f, 1.0f);
}

}  // namespace

BandSink::BandSink(SampleSink& inner, const BandConditions& conditions, std::int32_t sampleRate,
                   std::int32_t toneHz, std::uint8_t amplitude)
    : m_inner(inner),
      m_model(conditions, sampleRate, toneHz, toneAmplitude(amplitude)),
      m_wanted(kBlock),
      m_out(kBlock) {}

bool BandSink::addStation(std::shared_ptr<StationKeyer> station) {
    return m_model.addStation(std::move(station));
}

void BandSink::write(std::span<const std::int16_t> samples) {
    while (!samples.empty()) {
        const std::size_t n = std::min(kBlock, samples.size());
        for (std::size_t i = 0; i < n; ++i) m_wanted[i] = static_cast<float>(samples[i]) / 32768.0f;
        const std::span<float> block(m_wanted.data(), n);
        m_model.process(block, block);
        // The model keeps every sample inside (-1, 1), so the rounding cannot overflow.
        for (std::size_t i = 0; i < n; ++i)
            m_out[i] = static_cast<std::int16_t>(std::lround(m_wanted[i] * 32767.0f));
        m_inner.write(std::span<const std::int16_t>(m_out.data(), n));
        samples = samples.subspan(n);
    }
}

}  // namespace audio
