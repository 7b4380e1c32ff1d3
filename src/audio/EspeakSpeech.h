#pragma once

#include <string>
#include <string_view>

#include "Speech.h"

namespace audio {

/// Speech through eSpeak NG, played by eSpeak itself on the sound server. The engine is
/// process-wide, so at most one instance may exist at a time; it starts at the first speak()
/// and stays up, since starting it at every character would add its start-up time to every
/// spoken character. UI thread only.
class EspeakSpeech : public Speech {
public:
    /// dataPath: eSpeak NG's voice data; empty for its own default.
    explicit EspeakSpeech(std::string dataPath = {}) : m_dataPath(std::move(dataPath)) {}
    ~EspeakSpeech() override;
    EspeakSpeech(const EspeakSpeech&) = delete;
    EspeakSpeech& operator=(const EspeakSpeech&) = delete;

    /// Returns when text (Windows-1252) has been spoken. Throws engine::UserError.
    void speak(std::string_view text) override;

private:
    void start();
    std::string m_dataPath;
    bool m_started = false;
};

/// The message for a speech engine that cannot be started: the system's text, then
/// ", ProgID: " and "SAPI.SpVoice" in double quotation marks.
std::string engineStartFailure(const std::string& systemText);

/// text without trailing blanks, control characters and periods.
std::string trimSystemText(std::string text);

}  // namespace audio
