#pragma once

#include <QEventLoop>
#include <QTimer>
#include <cstdint>
#include <string>

#include "ElementSounder.h"
#include "KeyingPorts.h"
#include "PracticeSnapshot.h"
#include "SenderState.h"
#include "SoundOutput.h"

namespace audio {

/// Keys a text through the engine's own PlayNext and SendChar over ports of its own, for
/// measuring an output without the main window: the settings from a struct, no display, the
/// next-character timer a precise single-shot timer in the calling thread's Qt event loop.
/// Starts like the first Run after start-up, at position 0.
class PortsKeyer : engine::SendSettings, engine::Monitor, engine::StepTimers, SounderUi {
public:
    struct Settings {
        engine::OutputDevice device = engine::OutputDevice::SoundCard;
        std::int32_t toneHz = 750;
        std::int32_t wpm = 12;
        std::int32_t spacingWpm = 12;
        std::int32_t sampleRate = 3000;  ///< [samples/s] of the tones
        std::uint8_t amplitude = 7;
        bool announceTimer = true;  ///< tell the output when the step timer starts
    };

    PortsKeyer(SoundOutput& output, std::string text, Settings settings);

    /// Presses Run and returns when the text has been sent; needs a Q(Core)Application.
    /// Returns the steady-clock time of Run [ns].
    std::int64_t run();

private:
    // The sound, with the step-timer hint passed on only when announceTimer is set.
    struct Sound : engine::KeyingSound {
        ElementSounder& sounder;
        bool announce;
        Sound(ElementSounder& s, bool a) : sounder(s), announce(a) {}
        void SoundDot() override { sounder.SoundDot(); }
        void SoundDash() override { sounder.SoundDash(); }
        void SpeakText(std::string_view text) override { sounder.SpeakText(text); }
        void wait(std::int32_t durationMs) override { sounder.wait(durationMs); }
        void stepTimerStarted(std::int32_t intervalMs) override {
            if (announce) sounder.stepTimerStarted(intervalMs);
        }
    };

    // The voice boxes stay unticked.
    struct NoSpeech : Speech {
        void speak(std::string_view) override {}
    };

    std::string fieldText(engine::SettingsField field) const override;
    engine::OutputDevice outputDevice() const override { return m_settings.device; }
    bool isTicked(engine::SendOption) const override { return false; }

    void setCountText(const std::string&) override {}
    void setPositionText(const std::string&) override {}
    void showCharacter(std::uint8_t) override {}
    void setPracticeTextHidden(bool) override {}
    void setSettingsEnabled(bool) override {}

    void setTimerEnabled(engine::StepTimer timer, bool enabled) override;
    bool isTimerEnabled(engine::StepTimer timer) const override;
    void setStepInterval(std::int32_t intervalMs) override { m_timer1.setInterval(intervalMs); }

    void showMessage(const std::string& text) override;

    void step();

    Settings m_settings;
    engine::SenderState m_state;
    engine::PracticeSnapshot m_text;
    NoSpeech m_speech;
    ElementSounder m_sounder;
    Sound m_sound;
    QTimer m_timer1;
    QEventLoop* m_loop = nullptr;
};

}  // namespace audio
