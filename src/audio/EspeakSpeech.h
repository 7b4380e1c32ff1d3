#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Speech.h"
#include "SpeechSamples.h"

namespace audio {

/// eSpeak NG, the process's one owner of it: it speaks aloud on the sound server (Speech, as
/// the playback does) and speaks into a buffer resampled to a rate (SpeechSamples, for a
/// rendering). eSpeak is process-wide and has one output mode at a time, so at most one
/// instance may exist; it starts at the first use and stays up in that mode, since starting it
/// at every character would add its start-up time to every spoken character. A call in the
/// other mode hands over by switching eSpeak's output in place. A single
/// character spoken into a buffer is synthesised once per rate and kept. UI thread only.
class EspeakSpeech : public Speech, public SpeechSamples {
public:
    /// dataPath: eSpeak NG's voice data; empty for its own default.
    explicit EspeakSpeech(std::string dataPath = {}) : m_dataPath(std::move(dataPath)) {}
    ~EspeakSpeech() override;
    EspeakSpeech(const EspeakSpeech&) = delete;
    EspeakSpeech& operator=(const EspeakSpeech&) = delete;

    /// Returns when text (Windows-1252) has been spoken. Throws engine::UserError.
    void speak(std::string_view text) override;
    /// text (Windows-1252) spoken into mono samples at sampleRate. Throws engine::UserError.
    std::span<const std::int16_t> speak(std::string_view text, std::int32_t sampleRate) override;

private:
    enum class Mode { Stopped, Aloud, IntoBuffer };
    void start(Mode mode);
    void stop();
    std::vector<std::int16_t> synthesize(std::string_view text);

    std::string m_dataPath;
    Mode m_mode = Mode::Stopped;
    std::int32_t m_engineRate = 0;  ///< eSpeak's own rate [samples/s] while started
    std::int32_t m_cacheRate = 0;
    std::array<std::vector<std::int16_t>, 256> m_characters;
    std::array<bool, 256> m_cached{};
    std::vector<std::int16_t> m_other;
};

/// The message for a speech engine that cannot be started: the system's text, then
/// ", ProgID: " and "SAPI.SpVoice" in double quotation marks.
std::string engineStartFailure(const std::string& systemText);

/// text without trailing blanks, control characters and periods.
std::string trimSystemText(std::string text);

}  // namespace audio
