#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace audio {

/// Speech synthesised into samples rather than played: for a rendering.
class SpeechSamples {
public:
    virtual ~SpeechSamples() = default;
    /// The spoken text (Windows-1252) as mono 16-bit samples at sampleRate [samples/s]; valid
    /// until the next call. Throws engine::UserError when the engine fails.
    virtual std::span<const std::int16_t> speak(std::string_view text, std::int32_t sampleRate) = 0;
};

/// eSpeak NG with its default voice, synthesised synchronously into a buffer and resampled.
/// A single character (what the character sender speaks) is synthesised once and kept. The
/// engine is process-wide: at most one instance may exist, and no EspeakSpeech beside it.
class EspeakSamples : public SpeechSamples {
public:
    /// dataPath: eSpeak NG's voice data; empty for its own default.
    explicit EspeakSamples(std::string dataPath = {}) : m_dataPath(std::move(dataPath)) {}
    ~EspeakSamples() override;
    EspeakSamples(const EspeakSamples&) = delete;
    EspeakSamples& operator=(const EspeakSamples&) = delete;

    std::span<const std::int16_t> speak(std::string_view text, std::int32_t sampleRate) override;

    /// eSpeak NG's own sampling rate [samples/s], 0 before the first speak().
    std::int32_t engineRate() const { return m_engineRate; }

private:
    void start();
    std::vector<std::int16_t> synthesize(std::string_view text);

    std::string m_dataPath;
    bool m_started = false;
    std::int32_t m_engineRate = 0;
    std::int32_t m_cacheRate = 0;
    std::array<std::vector<std::int16_t>, 256> m_characters;
    std::array<bool, 256> m_cached{};
    std::vector<std::int16_t> m_other;
};

/// samples at fromRate resampled to toRate by linear interpolation: round(n x toRate /
/// fromRate) samples, the first one kept.
std::vector<std::int16_t> resample(std::span<const std::int16_t> samples, std::int32_t fromRate,
                                   std::int32_t toRate);

}  // namespace audio
