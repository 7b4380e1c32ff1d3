#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "FileOutput.h"
#include "KeyingHost.h"
#include "SenderState.h"
#include "SpeechSamples.h"

namespace audio {

/// Where a rendering speaks each character, as "Voice (read first)" and "Voice " do.
enum class VoicePlacement { None, Before, After, Both };

/// The keying settings of a rendering: what the window's fields and buttons hold in a playback.
struct RenderSettings {
    engine::OutputDevice device = engine::OutputDevice::SoundCard;
    std::int32_t toneHz = 750;
    std::int32_t wpm = 12;
    std::int32_t spacingWpm = 12;
    std::int32_t sampleRate = 8000;  ///< [samples/s] of the tones and of the file
    std::uint8_t amplitude = 7;      ///< peak deviation of a tone sample, 0 to 127
    VoicePlacement voice = VoicePlacement::None;
    std::int32_t softEdgesMs = 0;  ///< rise and fall of every tone [ms]; 0: the images as they are
};

/// The amplitude of a volume of 0 to 100 [%] by the volume slider's rule (amplitude = 127 -
/// position): the position is that share of the slider from its silent end, rounded.
std::uint8_t amplitudeForVolume(std::int32_t volumePercent);

/// A text made ready for a rendering: lowercased as a playback does, every line break (CR LF,
/// CR, LF) and tab keyed as a space, and the characters the code table does not list left out
/// (a playback would jump back to the start at them and never end).
struct SendableText {
    std::string text;          ///< Windows-1252
    std::int32_t skipped = 0;  ///< characters left out
    /// Whether anything in it is keyed as a pattern.
    bool hasPattern() const;
};
SendableText sendableText(std::string_view cp1252);

/// The main window's part in a playback, without a window: the practice text, the fields and
/// check boxes from RenderSettings, the monitor as nothing, the next-character timer as the
/// file output's step timer, and the element sounder and speech over the file output.
/// UI thread of the rendering only.
class RenderHost : public engine::KeyingHost {
public:
    /// text: a sendableText(); speech may be null when settings speak nothing.
    RenderHost(std::string text, const RenderSettings& settings, FileOutput& output,
               SpeechSamples* speech);

    void lowercasePracticeText() override;
    std::int32_t practiceTextLength() const override;
    std::uint8_t practiceCharAt(std::int32_t position) const override;
    void setPracticeTextHidden(bool) override {}

    std::string fieldText(engine::SettingsField field) const override;
    engine::OutputDevice outputDevice() const override { return m_settings.device; }
    bool isTicked(engine::SendOption option) const override;
    void setSettingsEnabled(bool) override {}

    void setCountText(const std::string&) override {}
    void setPositionText(const std::string&) override {}
    void showCharacter(std::uint8_t) override {}

    void setTimerEnabled(engine::StepTimer timer, bool enabled) override;
    void setStepInterval(std::int32_t intervalMs) override { m_intervalMs = intervalMs; }

    void SoundDot() override;
    void SoundDash() override;
    void SpeakText(std::string_view text) override;
    void wait(std::int32_t durationMs) override { m_output.wait(durationMs); }

    /// The step has returned: its next-character timer, if armed, fires and is disabled.
    /// Returns whether it was armed.
    bool fireStepTimer();

    /// The state of the playback, the durations of the current step included.
    engine::SenderState State;

private:
    void soundElement(std::int32_t durationMs);

    std::string m_text;
    bool m_lowercase = false;
    RenderSettings m_settings;
    FileOutput& m_output;
    SpeechSamples* m_speech;
    std::int32_t m_intervalMs = 0;
    bool m_timerArmed = false;
    // The wave image of each element length (a dot and a dash in practice), built once.
    std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> m_images;
};

/// How far a rendering has come.
struct RenderProgress {
    std::int32_t sent = 0;   ///< characters sent
    std::int32_t total = 0;  ///< characters in the text
    std::int64_t samples = 0;
};

/// Called every few characters; returning false cancels the rendering.
using RenderProgressFn = std::function<bool(const RenderProgress&)>;

struct RenderResult {
    std::int64_t samples = 0;  ///< written to the sink
    bool cancelled = false;
};

/// Keys text (a sendableText()) from its first character to its end with PlayNext, as one
/// playback of the window would, into output, then a word gap of silence, and flushes it. Throws
/// engine::UserError for settings that the window would reject (a tone too high for the rate, a
/// speed of 0) and for a failing speech engine.
RenderResult renderText(const std::string& text, const RenderSettings& settings, FileOutput& output,
                        SpeechSamples* speech, const RenderProgressFn& progress = {});

}  // namespace audio
