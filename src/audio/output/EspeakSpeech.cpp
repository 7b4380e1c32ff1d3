#include "audio/output/EspeakSpeech.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <QByteArray>
#include <QString>
#include <cstdlib>

#include "engine/PracticeText.h"
#include "engine/UserError.h"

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
    if (wav == nullptr || count <= 0) return 0;
    auto* target = static_cast<std::vector<std::int16_t>*>(events->user_data);
    target->insert(target->end(), wav, wav + count);
    return 0;
}

// eSpeak is process-wide. It is started once, into a buffer only, and stays up until the
// process ends: after its output was switched to a buffer and back in place, eSpeak NG 1.51
// could not open its sound output again ("Cannot initialize the audio device"), and it does
// not come back from a Terminate and a second Initialize (its next Synchronize waits for ever).
// Returns eSpeak's rate [samples/s].
std::int32_t startedEngineRate(const std::string& dataPath) {
    static std::int32_t rate = 0;
    if (rate != 0) return rate;
    espeak_ng_InitializePath(dataPath.empty() ? nullptr : dataPath.c_str());
    espeak_ng_STATUS status = espeak_ng_Initialize(nullptr);
    if (status == ENS_OK) {
        status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
    }
    if (status == ENS_OK) status = espeak_ng_SetVoiceByName(ESPEAKNG_DEFAULT_VOICE);
    if (status != ENS_OK) {
        espeak_ng_Terminate();
        throw engine::UserError(engineStartFailure(statusText(status)));
    }
    espeak_SetSynthCallback(collect);
    std::atexit([] { espeak_ng_Terminate(); });
    rate = espeak_ng_GetSampleRate();
    return rate;
}

}  // namespace

std::string trimSystemText(std::string text) {
    while (!text.empty()) {
        const auto last = static_cast<unsigned char>(text.back());
        if (last > ' ' && last != '.' && last != 0x7F) break;
        text.pop_back();
    }
    return text;
}

std::string engineStartFailure(const std::string& systemText) {
    return trimSystemText(systemText) + ", ProgID: \"SAPI.SpVoice\"";
}

EspeakSpeech::~EspeakSpeech() {
    closeStream();
}

void EspeakSpeech::start() {
    if (m_engineRate == 0) m_engineRate = startedEngineRate(m_dataPath);
}

std::span<const std::int16_t> EspeakSpeech::spoken(std::string_view text) {
    const bool single = text.size() == 1;
    const auto code = single ? static_cast<std::uint8_t>(text[0]) : 0;
    if (single && m_cached[code]) return m_characters[code];
    start();
    std::vector<std::int16_t> samples;
    const QByteArray utf8 = engine::fromCp1252(text).toUtf8();
    espeak_ng_STATUS status =
        espeak_ng_Synthesize(utf8.constData(), std::size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                             espeakCHARS_UTF8, nullptr, &samples);
    if (status == ENS_OK) status = espeak_ng_Synchronize();
    if (status != ENS_OK) throw engine::UserError(statusText(status));
    if (!single) {
        m_other = std::move(samples);
        return m_other;
    }
    m_characters[code] = std::move(samples);
    m_cached[code] = true;
    return m_characters[code];
}

void EspeakSpeech::speak(std::string_view text) {
    play(spoken(text));
}

void EspeakSpeech::play(std::span<const std::int16_t> samples) {
    if (samples.empty()) return;
    int error = 0;
    if (m_stream == nullptr) {
        const pa_sample_spec spec{PA_SAMPLE_S16NE, std::uint32_t(m_engineRate), 1};
        const auto bytesPerMs = std::uint32_t(m_engineRate) * 2 / 1000;
        // Requests of 50 ms: a sound server runs its whole graph at the smallest request of
        // any client, and a few milliseconds would leave holes in the tones' stream.
        pa_buffer_attr attr{};
        attr.maxlength = std::uint32_t(-1);
        attr.tlength = 250 * bytesPerMs;
        attr.prebuf = std::uint32_t(-1);
        attr.minreq = 50 * bytesPerMs;
        attr.fragsize = std::uint32_t(-1);
        m_stream = pa_simple_new(nullptr, "Dravelkine", PA_STREAM_PLAYBACK, nullptr, "Speech",
                                 &spec, nullptr, &attr, &error);
        if (m_stream == nullptr) throw engine::UserError(engineStartFailure(pa_strerror(error)));
    }
    // The drain returns once the server has played the last sample: the caller's next tone
    // follows the speech, as it would follow a synchronous speech call.
    if (pa_simple_write(m_stream, samples.data(), samples.size_bytes(), &error) < 0 ||
        pa_simple_drain(m_stream, &error) < 0) {
        closeStream();
        throw engine::UserError(trimSystemText(pa_strerror(error)));
    }
}

void EspeakSpeech::closeStream() {
    if (m_stream != nullptr) pa_simple_free(m_stream);
    m_stream = nullptr;
}

std::span<const std::int16_t> EspeakSpeech::speak(std::string_view text, std::int32_t sampleRate) {
    if (m_resampledRate != sampleRate) {
        m_resampledCached.fill(false);
        m_resampledRate = sampleRate;
    }
    const bool single = text.size() == 1;
    const auto code = single ? static_cast<std::uint8_t>(text[0]) : 0;
    if (single && m_resampledCached[code]) return m_resampled[code];
    // Synthesised first: that starts eSpeak, which tells its rate.
    const auto samples = spoken(text);
    if (!single) {
        m_resampledOther = resample(samples, m_engineRate, sampleRate);
        return m_resampledOther;
    }
    m_resampled[code] = resample(samples, m_engineRate, sampleRate);
    m_resampledCached[code] = true;
    return m_resampled[code];
}

}  // namespace audio
