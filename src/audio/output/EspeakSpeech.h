#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/output/Speech.h"
#include "audio/output/SpeechSamples.h"

struct pa_simple;

namespace audio {

/// Speech by eSpeak NG. eSpeak is process-wide and keeps one output mode, so it only ever
/// synthesises into a buffer; this class then plays the buffer on the sound server itself
/// (Speech, for the playback) or resamples it to a rate (SpeechSamples, for a rendering). The
/// two uses are independent and may follow each other in any order. eSpeak starts at the first
/// use and stays up until the process ends, since starting it at every character would add its
/// start-up time to every spoken character; a single character is synthesised once and kept.
/// Instances share the one eSpeak (the first one's dataPath applies). UI thread only.
class EspeakSpeech : public Speech, public SpeechSamples {
public:
    /// dataPath: eSpeak NG's voice data; empty for its own default. The sound server is
    /// PULSE_SERVER's or the default one.
    explicit EspeakSpeech(std::string dataPath = {}) : m_dataPath(std::move(dataPath)) {}
    ~EspeakSpeech() override;
    EspeakSpeech(const EspeakSpeech&) = delete;
    EspeakSpeech& operator=(const EspeakSpeech&) = delete;

    /// Plays text (Windows-1252) on the sound server and returns when the server has played it
    /// to its end. Throws engine::UserError (eSpeak fails, or no server takes the stream).
    void speak(std::string_view text) override;
    /// text (Windows-1252) spoken into mono samples at sampleRate. Throws engine::UserError.
    std::span<const std::int16_t> speak(std::string_view text, std::int32_t sampleRate) override;

private:
    void start();
    /// text's samples at eSpeak's own rate; a single character's are kept.
    std::span<const std::int16_t> spoken(std::string_view text);
    void play(std::span<const std::int16_t> samples);
    void closeStream();

    std::string m_dataPath;
    std::int32_t m_engineRate = 0;  ///< eSpeak's own rate [samples/s]; 0 until started
    std::array<std::vector<std::int16_t>, 256> m_characters;  ///< at m_engineRate
    std::array<bool, 256> m_cached{};
    std::vector<std::int16_t> m_other;  ///< the last text of more than one character
    std::int32_t m_resampledRate = 0;
    std::array<std::vector<std::int16_t>, 256> m_resampled;  ///< at m_resampledRate
    std::array<bool, 256> m_resampledCached{};
    std::vector<std::int16_t> m_resampledOther;
    pa_simple* m_stream = nullptr;  ///< the live speech's stream; opened at the first use
};

/// The message for a speech engine that cannot be started: the system's text, then
/// ", ProgID: " and "SAPI.SpVoice" in double quotation marks.
std::string engineStartFailure(const std::string& systemText);

/// text without trailing blanks, control characters and periods.
std::string trimSystemText(std::string text);

}  // namespace audio
