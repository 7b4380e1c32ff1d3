#pragma once

#include "audio/output/SoundOutput.h"
#include "audio/output/Speech.h"

/// Sound and speech that do nothing and take no time, for benchmarks that key nothing.
struct MuteOutput : audio::SoundOutput, audio::Speech {
    void playImage(std::span<const std::uint8_t>) override {}
    void beep(std::int32_t, std::int32_t) override {}
    void wait(std::int32_t) override {}
    void speak(std::string_view) override {}
};
