#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "audio/output/SoundOutput.h"
#include "audio/output/Speech.h"
#include "engine/KeyingPorts.h"
#include "engine/SenderState.h"

namespace audio {

/// What the element sounder needs of the user interface whose thread it blocks. UI thread
/// only.
class SounderUi {
public:
    virtual ~SounderUi() = default;
    /// Shows text (the sample-rate message) and returns when the user has closed it.
    virtual void showMessage(const std::string& text) = 0;
    /// The thread is about to block in a tone, a beep, a wait or speech: a window paints
    /// what the step has changed so far here.
    virtual void beforeBlocking() {}
};

/// The sound of a playback on the selected device: each dot and dash as a synthesised tone
/// (PlayTone) at the step's amplitude or as a beep, the waits, speech and the step-timer hint,
/// all on one output. Reads the step's device, tone and amplitude (state.Settings), DotMs and
/// DashMs at every element and the sampling rate of settings at every tone, and writes
/// SampleRate. Holds references only; everything outlives it. UI thread only.
class ElementSounder : public engine::KeyingSound {
public:
    ElementSounder(engine::SenderState& state, const engine::SendSettings& settings,
                   SoundOutput& output, Speech& speech, SounderUi& ui);

    void SoundDot() override;
    void SoundDash() override;
    void SpeakText(std::string_view text) override;
    void wait(std::int32_t durationMs) override;
    void stepTimerStarted(std::int32_t intervalMs) override;

    /// Inside a step whose output places ahead (SoundOutput::beginStep): nothing blocks but
    /// speech, which waits for what was placed before it to be heard.
    void setPlacingAhead(bool placing) { m_placingAhead = placing; }

    /// Sounds frequency [Hz] for duration [ms] at amplitude (0 to 127) on the sound card, at
    /// the sampling rate settings give for the tone, which it stores in SampleRate first. A
    /// tone too high for that rate is not played: the sample-rate message is shown instead.
    /// A rate that cannot be had (a field that is not an integer) throws UserError.
    void PlayTone(std::int32_t frequency, std::int32_t duration, std::uint8_t amplitude);

private:
    void soundElement(std::int32_t durationMs);
    /// The wave image of a tone; the last two are kept, since a text alternates between a
    /// dot and a dash of the same settings, and a tone at 3000/s takes longer to synthesise
    /// than the rest of a step.
    const std::vector<std::uint8_t>& toneImage(std::int32_t frequency, std::int32_t duration,
                                               std::uint8_t amplitude, std::int32_t sampleRate);

    struct Tone {
        std::int32_t frequency = 0;
        std::int32_t duration = 0;
        std::uint8_t amplitude = 0;
        std::int32_t sampleRate = 0;
        std::vector<std::uint8_t> image;  ///< empty: no tone kept here yet
    };
    std::array<Tone, 2> m_tones;
    std::size_t m_older = 0;  ///< the slot replaced next
    bool m_placingAhead = false;

    engine::SenderState& m_state;
    const engine::SendSettings& m_settings;
    SoundOutput& m_output;
    Speech& m_speech;
    SounderUi& m_ui;
};

}  // namespace audio
