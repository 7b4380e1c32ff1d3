/*
 * Drives eSpeak NG in two ways: speaking aloud through its own audio output, or synthesising into
 * a sample buffer that is resampled to a requested rate. start() moves between stopped, aloud and
 * buffered modes, so speak() and synthesize() both call it first. The synth callback gets the
 * target buffer from each request's user data. Single characters rendered into a buffer are cached
 * per byte code until the requested rate changes. eSpeak failures become engine::UserError, with
 * their message text trimmed.
 */
#include "EspeakSpeech.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <QByteArray>
#include <QString>

#include "PracticeText.h"
#include "UserError.h"

namespace audio {

namespace {

std::string statusText(espeak_ng_STATUS status) {
    char buffer[512] = {};
    // The zeroed buffer means the message is still terminated if eSpeak writes nothing or fills
    // the whole buffer.
    espeak_ng_GetStatusCodeMessage(status, buffer, sizeof buffer);
    return trimSystemText(buffer);
}

// eSpeak calls back on the calling thread while espeak_ng_Synthesize runs (synchronous mode);
// the target buffer travels in the user data of the request.
int collect(short* wav, int count, espeak_EVENT* events) {
    // A null or empty chunk marks the end of synthesis. Returning 0 tells eSpeak to carry on.
    if (wav == nullptr || count <= 0) return 0;
    // The user data is the &samples passed by synthesize(). It is appended to on every chunk, so
    // samples build up in the order they arrive.
    auto* target = static_cast<std::vector<std::int16_t>*>(events->user_data);
    target->insert(target->end(), wav, wav + count);
    return 0;
}

}  // namespace

std::string trimSystemText(std::string text) {
    while (!text.empty()) {
        const auto last = static_cast<unsigned char>(text.back());
        // The cast to unsigned keeps bytes above 0x7F, so accented Windows-1252 letters survive.
        // Blanks, control bytes, periods and DEL at the end are dropped; for example, "Not
        // found.\r\n" becomes "Not found", and empty text stays empty.
        if (last > ' ' && last != '.' && last != 0x7F) break;
        text.pop_back();
    }
    return text;
}

std::string engineStartFailure(const std::string& systemText) {
    // The system text is trimmed first, so the fixed ProgID suffix comes right after its last
    // visible character.
    return trimSystemText(systemText) + ", ProgID: \"SAPI.SpVoice\"";
}

EspeakSpeech::~EspeakSpeech() {
    stop();
}

void EspeakSpeech::stop() {
    // Terminate is called only when eSpeak was started, so stopping twice or destroying an
    // instance that was never used does nothing.
    if (m_mode != Mode::Stopped) espeak_ng_Terminate();
    m_mode = Mode::Stopped;
}

void EspeakSpeech::start(Mode mode) {
    // Staying in the current mode costs nothing. Only the first use, or a switch between aloud and
    // buffered, touches eSpeak.
    if (m_mode == mode) return;
    const int output = mode == Mode::Aloud ? ENOUTPUT_MODE_SYNCHRONOUS | ENOUTPUT_MODE_SPEAK_AUDIO
                                           : ENOUTPUT_MODE_SYNCHRONOUS;
    espeak_ng_STATUS status = ENS_OK;
    if (m_mode == Mode::Stopped) {
        // An empty data path passes nullptr, which lets eSpeak use its own default voice data.
        espeak_ng_InitializePath(m_dataPath.empty() ? nullptr : m_dataPath.c_str());
        status = espeak_ng_Initialize(nullptr);
        if (status == ENS_OK) {
            status = espeak_ng_InitializeOutput(espeak_ng_OUTPUT_MODE(output), 0, nullptr);
        }
        if (status == ENS_OK) status = espeak_ng_SetVoiceByName(ESPEAKNG_DEFAULT_VOICE);
        // If any of the four start-up steps fails, eSpeak is terminated before the throw. m_mode
        // stays Stopped, so the next call tries a full start again.
        if (status != ENS_OK) {
            espeak_ng_Terminate();
            throw engine::UserError(engineStartFailure(statusText(status)));
        }
    } else {
        // The hand-over switches the output in place: eSpeak NG 1.51 does not come back from
        // a Terminate and a second Initialize (its next Synchronize waits for ever).
        status = espeak_ng_InitializeOutput(espeak_ng_OUTPUT_MODE(output), 0, nullptr);
        if (status != ENS_OK) throw engine::UserError(statusText(status));
    }
    // The collecting callback is installed only for buffered mode.
    if (mode == Mode::IntoBuffer) espeak_SetSynthCallback(collect);
    // The rate is read again after every start or hand-over. resample() uses it as the source
    // rate.
    m_engineRate = espeak_ng_GetSampleRate();
    m_mode = mode;
}

void EspeakSpeech::speak(std::string_view text) {
    start(Mode::Aloud);
    const QByteArray utf8 = engine::fromCp1252(text).toUtf8();
    // The size includes the terminating null byte of the UTF-8 text. Synchronize then blocks until
    // the whole text has been spoken.
    espeak_ng_STATUS status =
        espeak_ng_Synthesize(utf8.constData(), std::size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                             espeakCHARS_UTF8, nullptr, nullptr);
    if (status == ENS_OK) status = espeak_ng_Synchronize();
    if (status != ENS_OK) throw engine::UserError(statusText(status));
}

std::vector<std::int16_t> EspeakSpeech::synthesize(std::string_view text) {
    start(Mode::IntoBuffer);
    std::vector<std::int16_t> samples;
    const QByteArray utf8 = engine::fromCp1252(text).toUtf8();
    espeak_ng_STATUS status =
        espeak_ng_Synthesize(utf8.constData(), std::size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                             espeakCHARS_UTF8, nullptr, &samples);
    if (status == ENS_OK) status = espeak_ng_Synchronize();
    if (status != ENS_OK) throw engine::UserError(statusText(status));
    return samples;
}

std::span<const std::int16_t> EspeakSpeech::speak(std::string_view text, std::int32_t sampleRate) {
    // A new target rate makes every cached character stale, so the whole cache is dropped.
    if (m_cacheRate != sampleRate) {
        m_cached.fill(false);
        m_cacheRate = sampleRate;
    }
    // Only one-byte texts are cached, indexed by the byte itself. Empty or longer texts are
    // synthesised on every call.
    if (text.size() == 1) {
        const auto code = static_cast<std::uint8_t>(text[0]);
        if (!m_cached[code]) {
            const auto raw = synthesize(text);
            m_characters[code] = resample(raw, m_engineRate, sampleRate);
            m_cached[code] = true;
        }
        return m_characters[code];
    }
    const auto raw = synthesize(text);
    // m_other is overwritten on each longer text, so a span returned for an earlier one is only
    // valid until the next such call.
    m_other = resample(raw, m_engineRate, sampleRate);
    return m_other;
}

}  // namespace audio
