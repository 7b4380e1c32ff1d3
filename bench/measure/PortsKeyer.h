#pragma once

#include <QEventLoop>
#include <QTimer>
#include <cstdint>
#include <string>

#include "audio/Player.h"
#include "audio/output/SoundOutput.h"
#include "engine/KeyingPorts.h"
#include "engine/PracticeSnapshot.h"

namespace audio {

/// Keys a text through a Player for measuring an output without the main window: the
/// settings as numbers, no display, the next-character timer a precise single-shot timer in
/// the calling thread's Qt event loop. Starts like the first Run after start-up, at
/// position 0.
class PortsKeyer : engine::StepTimers, SounderUi {
public:
    /// announceTimer: tell the output when the step timer starts.
    PortsKeyer(SoundOutput& output, std::string text, const engine::KeyingSettings& settings,
               bool announceTimer = true);

    /// Presses Run and returns when the text has been sent; needs a Q(Core)Application.
    /// Returns the steady-clock time of Run [ns].
    std::int64_t run();

private:
    // The output, with the step-timer hint passed on only when announceTimer is set.
    struct HintedOutput : SoundOutput {
        SoundOutput& output;
        bool announce;
        HintedOutput(SoundOutput& o, bool a) : output(o), announce(a) {}
        void playImage(std::span<const std::uint8_t> image) override { output.playImage(image); }
        void beep(std::int32_t frequencyHz, std::int32_t durationMs) override {
            output.beep(frequencyHz, durationMs);
        }
        void wait(std::int32_t durationMs) override { output.wait(durationMs); }
        void stepTimerStarted(std::int32_t intervalMs) override {
            if (announce) output.stepTimerStarted(intervalMs);
        }
    };

    // The voice boxes stay unticked.
    struct NoSpeech : Speech {
        void speak(std::string_view) override {}
    };

    void setTimerEnabled(engine::StepTimer timer, bool enabled) override;
    bool isTimerEnabled(engine::StepTimer timer) const override;
    void setStepInterval(std::int32_t intervalMs) override { m_timer1.setInterval(intervalMs); }

    void showMessage(const std::string& text) override;

    void step();

    engine::FixedSettings m_settings;
    engine::PracticeSnapshot m_text;
    NoMonitor m_monitor;
    NoSpeech m_speech;
    HintedOutput m_output;
    QTimer m_timer1;
    Player m_player;
    QEventLoop* m_loop = nullptr;
};

}  // namespace audio
