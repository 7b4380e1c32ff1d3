/*
 * Turns Windows-1252 text into 16-bit speech samples with eSpeak NG, collected synchronously into
 * a vector rather than played. speak starts the engine on its first call, has synthesize fill a
 * buffer through the collect callback, and resamples the result from the engine's rate to the
 * caller's rate by linear interpolation. Each single character is cached per byte value at one
 * rate. Any other text is kept only until the next call.
 */
#include "SpeechSamples.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <QByteArray>
#include <QString>
#include <cmath>

#include "EspeakSpeech.h"
#include "PracticeText.h"
#include "UserError.h"

namespace audio {

namespace {

std::string statusText(espeak_ng_STATUS status) {
    char buffer[512] = {};
    espeak_ng_GetStatusCodeMessage(status, buffer, sizeof buffer);
    return trimSystemText(buffer);
}

// eSpeak calls back on the calling thread while espeak_ng_Synthesize runs (synchronous mode);
// the target buffer travels in the user data of the request.
int collect(short* wav, int count, espeak_EVENT* events) {
    // Calls with no samples add nothing.
    if (wav == nullptr || count <= 0) return 0;
    // user_data is the vector that synthesize passes as the request's user data.
    auto* target = static_cast<std::vector<std::int16_t>*>(events->user_data);
    target->insert(target->end(), wav, wav + count);
    return 0;
}

}  // namespace

std::vector<std::int16_t> resample(std::span<const std::int16_t> samples, std::int32_t fromRate,
                                   std::int32_t toRate) {
    if (fromRate == toRate || samples.empty()) return {samples.begin(), samples.end()};
    // Output length scales with the rate ratio: 22050 samples at 22050 samples/s become 8000 at
    // 8000 samples/s.
    const auto count = std::size_t(std::llround(double(samples.size()) * toRate / fromRate));
    std::vector<std::int16_t> out(count);
    const double step = double(fromRate) / toRate;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = double(i) * step;
        const auto j = std::size_t(x);
        const double f = x - double(j);
        // Indices are clamped to the last sample, so the tail repeats that sample instead of
        // reading past the end.
        const double a = samples[std::min(j, samples.size() - 1)];
        const double b = samples[std::min(j + 1, samples.size() - 1)];
        out[i] = static_cast<std::int16_t>(std::lround(a + (b - a) * f));
    }
    return out;
}

EspeakSamples::~EspeakSamples() {
    if (m_started) espeak_ng_Terminate();
}

void EspeakSamples::start() {
    // An empty path passes null, so eSpeak NG uses its own default data.
    espeak_ng_InitializePath(m_dataPath.empty() ? nullptr : m_dataPath.c_str());
    espeak_ng_STATUS status = espeak_ng_Initialize(nullptr);
    if (status == ENS_OK) {
        status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
    }
    if (status == ENS_OK) status = espeak_ng_SetVoiceByName(ESPEAKNG_DEFAULT_VOICE);
    if (status != ENS_OK) {
        // m_started stays false, so the destructor does not terminate again and the next speak
        // tries to start afresh.
        espeak_ng_Terminate();
        throw engine::UserError(engineStartFailure(statusText(status)));
    }
    espeak_SetSynthCallback(collect);
    m_engineRate = espeak_ng_GetSampleRate();
    m_started = true;
}

std::vector<std::int16_t> EspeakSamples::synthesize(std::string_view text) {
    if (!m_started) start();
    std::vector<std::int16_t> samples;
    const QByteArray utf8 = engine::fromCp1252(text).toUtf8();
    espeak_ng_STATUS status =
        espeak_ng_Synthesize(utf8.constData(), std::size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                             espeakCHARS_UTF8, nullptr, &samples);
    // Synchronize is called before returning, so that all the samples are in the vector.
    if (status == ENS_OK) status = espeak_ng_Synchronize();
    if (status != ENS_OK) throw engine::UserError(statusText(status));
    return samples;
}

std::span<const std::int16_t> EspeakSamples::speak(std::string_view text, std::int32_t sampleRate) {
    // The cache holds one rate only: a new rate marks every character as not yet synthesised.
    if (m_cacheRate != sampleRate) {
        m_cached.fill(false);
        m_cacheRate = sampleRate;
    }
    if (text.size() == 1) {
        const auto code = static_cast<std::uint8_t>(text[0]);
        if (!m_cached[code]) {
            const auto raw = synthesize(text);
            m_characters[code] = resample(raw, m_engineRate, sampleRate);
            m_cached[code] = true;
        }
        // The span points into m_characters, which is replaced only when this character is
        // synthesised again after a rate change.
        return m_characters[code];
    }
    const auto raw = synthesize(text);
    // Longer texts overwrite m_other, so the span returned before becomes invalid.
    m_other = resample(raw, m_engineRate, sampleRate);
    return m_other;
}

}  // namespace audio
