#include "Renderer.h"

#include <algorithm>
#include <array>

#include "ElementSounder.h"
#include "MorseTable.h"
#include "Playback.h"
#include "PracticeSnapshot.h"
#include "PracticeText.h"
#include "UserError.h"

namespace audio {

std::uint8_t amplitudeForVolume(std::int32_t volumePercent) {
    const std::int32_t volume = std::clamp(volumePercent, 0, 100);
    // The rounding is done on the distance from full scale. For example, 50% gives (6350 + 50) /
    // 100 = 64 and so 63; 100% gives 127 and 0% gives 0.
    const std::int32_t position = (127 * (100 - volume) + 50) / 100;
    return static_cast<std::uint8_t>(127 - position);
}

bool SendableText::hasPattern() const {
    // A text of spaces alone, or an empty text, has no pattern to key.
    return std::any_of(text.begin(), text.end(), [](char c) {
        return engine::MorseTable::Lookup(std::uint8_t(c)).kind == engine::MorseKind::Pattern;
    });
}

SendableText sendableText(std::string_view cp1252) {
    SendableText out;
    out.text.reserve(cp1252.size());
    // The text is lowercased before the Morse table lookup. Each CR LF pair becomes one space, as
    // do lone CR, LF and tab; for example, "x\r\ny" becomes "x y". Characters the table does not
    // list are dropped and counted.
    const std::string lower = engine::lowerCp1252(cp1252);
    for (std::size_t i = 0; i < lower.size(); ++i) {
        const char c = lower[i];
        if (c == '\r' || c == '\n' || c == '\t') {
            if (c == '\r' && i + 1 < lower.size() && lower[i + 1] == '\n') ++i;
            out.text.push_back(' ');
        } else if (engine::MorseTable::Lookup(std::uint8_t(c)).kind ==
                   engine::MorseKind::NotListed) {
            ++out.skipped;
        } else {
            out.text.push_back(c);
        }
    }
    return out;
}

namespace {

/// The window's fields and buttons, from RenderSettings.
class RenderFields : public engine::SendSettings {
public:
    explicit RenderFields(const RenderSettings& settings) : m_settings(settings) {}
    // Numbers are given as decimal text, because the engine reads the fields as text, just as it
    // reads a window's fields.
    std::string fieldText(engine::SettingsField field) const override {
        switch (field) {
            case engine::SettingsField::Tone:
                return std::to_string(m_settings.toneHz);
            case engine::SettingsField::Speed:
                return std::to_string(m_settings.wpm);
            case engine::SettingsField::Spacing:
                return std::to_string(m_settings.spacingWpm);
            case engine::SettingsField::SampleRate:
                return std::to_string(m_settings.sampleRate);
        }
        // A field value outside the switch gives an empty text.
        return {};
    }
    engine::OutputDevice outputDevice() const override { return m_settings.device; }
    bool isTicked(engine::SendOption option) const override {
        const VoicePlacement voice = m_settings.voice;
        switch (option) {
            case engine::SendOption::VoiceFirst:
                // Both marks the voice before and after each character.
                return voice == VoicePlacement::Before || voice == VoicePlacement::Both;
            case engine::SendOption::VoiceAfter:
                return voice == VoicePlacement::After || voice == VoicePlacement::Both;
            case engine::SendOption::HideText:
            // Hide-text and repeat are always off, so a rendering never restarts the text.
            case engine::SendOption::Repeat:
                return false;
        }
        return false;
    }

private:
    const RenderSettings& m_settings;
};

/// Nothing is shown during a rendering.
class NoMonitor : public engine::Monitor {
public:
    void setCountText(const std::string&) override {}
    void setPositionText(const std::string&) override {}
    void showCharacter(std::uint8_t) override {}
    void setPracticeTextHidden(bool) override {}
    void setSettingsEnabled(bool) override {}
};

/// The step timers on the file output's virtual clock: the next-character timer's tick is
/// due where the output placed it when the sounder announced it.
class VirtualStepTimers : public engine::StepTimers {
public:
    explicit VirtualStepTimers(FileOutput& output) : m_output(output) {}
    void setTimerEnabled(engine::StepTimer timer, bool enabled) override {
        m_enabled[std::size_t(timer)] = enabled;
    }
    bool isTimerEnabled(engine::StepTimer timer) const override {
        return m_enabled[std::size_t(timer)];
    }
    void setStepInterval(std::int32_t) override {}
    /// The step has returned: the next-character timer, if armed, ticks and is disabled.
    /// Returns whether it was armed.
    bool fireNext() {
        if (!isTimerEnabled(engine::StepTimer::Next)) return false;
        setTimerEnabled(engine::StepTimer::Next, false);
        m_output.stepTimerFired();
        return true;
    }

private:
    FileOutput& m_output;
    std::array<bool, 3> m_enabled{};
};

/// The sample-rate message ends a rendering: a file of silent tones is no use.
class RenderUi : public SounderUi {
public:
    // Throwing here turns the message into a UserError from renderText(), which stops the
    // rendering.
    void showMessage(const std::string& text) override { throw engine::UserError(text); }
};

/// Speech placed into the file output at its rate.
class SpokenIntoFile : public Speech {
public:
    SpokenIntoFile(FileOutput& output, SpeechSamples* speech)
        : m_output(output), m_speech(speech) {}
    void speak(std::string_view text) override {
        // A missing speech engine is an error only when a step actually asks for the voice.
        if (m_speech == nullptr) throw engine::UserError("No speech engine for the voice");
        // The speech is synthesised at the file's own rate, so its samples go into the file
        // without any further conversion.
        m_output.playSamples(m_speech->speak(text, m_output.sampleRate()));
    }

private:
    FileOutput& m_output;
    SpeechSamples* m_speech;
};

}  // namespace

RenderResult renderText(const std::string& text, const RenderSettings& settings, FileOutput& output,
                        SpeechSamples* speech, const RenderProgressFn& progress) {
    engine::PracticeSnapshot practice;
    practice.assign(text);
    const RenderFields fields(settings);
    NoMonitor monitor;
    VirtualStepTimers timers(output);
    RenderUi ui;
    SpokenIntoFile spoken(output, speech);
    engine::SenderState state;
    ElementSounder sounder(state, fields, output, spoken, ui);
    const engine::KeyingPorts ports{practice, fields, monitor, timers, sounder};
    // As "Run" after a finished playback: from the first character.
    state.Running = true;
    state.Position = 1;
    // The amplitude comes from the settings directly, since RenderFields offers no amplitude
    // field.
    state.Amplitude = settings.amplitude;
    // The total counts bytes of the raw text, which progress reports alongside the steps sent.
    const auto total = std::int32_t(text.size());
    constexpr std::int32_t kProgressEvery = 256;
    RenderResult result;
    std::int32_t sent = 0;
    while (state.Running) {
        engine::PlayNext(state, ports);
        ++sent;
        // Progress is reported every 256 steps. A false return cancels the rendering and skips the
        // trailing gap.
        if (progress && sent % kProgressEvery == 0 &&
            !progress({sent, total, output.positionSamples()})) {
            result.cancelled = true;
            break;
        }
        // When the step armed no next-character tick, the playback has ended or halted.
        if (!timers.fireNext()) break;
    }
    // A word gap of silence at the end, so that no player or decoder cuts the last tone short.
    if (!result.cancelled) output.wait(state.WordGapMs);
    output.flush();
    result.samples = output.positionSamples();
    // The final report is sent only for a rendering that finished, and its return value is
    // ignored.
    if (progress && !result.cancelled) progress({sent, total, result.samples});
    return result;
}

}  // namespace audio
