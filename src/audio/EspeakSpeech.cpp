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
    espeak_ng_GetStatusCodeMessage(status, buffer, sizeof buffer);
    return trimSystemText(buffer);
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
    if (m_started) espeak_ng_Terminate();
}

void EspeakSpeech::start() {
    espeak_ng_InitializePath(m_dataPath.empty() ? nullptr : m_dataPath.c_str());
    espeak_ng_STATUS status = espeak_ng_Initialize(nullptr);
    if (status == ENS_OK) {
        status = espeak_ng_InitializeOutput(
            espeak_ng_OUTPUT_MODE(ENOUTPUT_MODE_SYNCHRONOUS | ENOUTPUT_MODE_SPEAK_AUDIO), 0,
            nullptr);
    }
    if (status == ENS_OK) status = espeak_ng_SetVoiceByName(ESPEAKNG_DEFAULT_VOICE);
    if (status != ENS_OK) {
        espeak_ng_Terminate();
        throw engine::UserError(engineStartFailure(statusText(status)));
    }
    m_started = true;
}

void EspeakSpeech::speak(std::string_view text) {
    if (!m_started) start();
    const QByteArray utf8 = engine::fromCp1252(text).toUtf8();
    espeak_ng_STATUS status =
        espeak_ng_Synthesize(utf8.constData(), std::size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                             espeakCHARS_UTF8, nullptr, nullptr);
    if (status == ENS_OK) status = espeak_ng_Synchronize();
    if (status != ENS_OK) throw engine::UserError(statusText(status));
}

}  // namespace audio
