#pragma once

#include <QEventLoop>
#include <QTimer>
#include <cstdint>
#include <string>

#include "SenderState.h"
#include "SoundOutput.h"
#include "Timing.h"

namespace audio {

/// A stand-in for the main window's playback, for measuring an output without the window:
/// the same calls per character as the character sender, driven by a precise single-shot step
/// timer in the calling thread's Qt event loop. Starts like the first Run after start-up, at
/// position 0.
class KeyingHarness {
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

    KeyingHarness(SoundOutput& output, std::string text, Settings settings);

    /// Presses Run and returns when the text has been sent; needs a Q(Core)Application.
    /// Returns the steady-clock time of Run [ns].
    std::int64_t run();

private:
    void playNext();
    void sendChar();
    void soundElement(std::int32_t durationMs);

    SoundOutput& m_output;
    std::string m_text;  // Windows-1252, listed characters and spaces only
    Settings m_settings;
    engine::SenderState m_state;
    QTimer m_timer1;
    QEventLoop* m_loop = nullptr;
};

}  // namespace audio
