#pragma once

#include "SoundOutput.h"
#include "Speech.h"

namespace ui {

/// Stands in for the sound server until the real output is linked: keeps every tone, beep
/// and wait for its length on the steady clock, without making a sound. UI thread only.
class SilentTimedOutput final : public audio::SoundOutput {
public:
    void playImage(std::span<const std::uint8_t> image) override;
    void beep(std::int32_t frequencyHz, std::int32_t durationMs) override;
    void wait(std::int32_t durationMs) override;
};

/// Stands in for the speech engine until the real one is linked: every call fails with a
/// message that says so.
class UnavailableSpeech final : public audio::Speech {
public:
    void speak(std::string_view text) override;
};

}  // namespace ui
