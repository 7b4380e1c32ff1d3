#pragma once

#include <cstdint>

namespace engine {

/// Which output device the elements sound on; None when no device button is checked.
enum class OutputDevice { None, SoundCard, PcSpeaker };

/// Where each character is spoken: "Voice (read first)", "Voice " or both.
enum class VoicePlacement { None, Before, After, Both };

/// The settings a playback keys with, as numbers. A step takes them once, as it starts; the
/// defaults are the main window's at start-up.
struct KeyingSettings {
    std::int32_t wpm = 12;         ///< character speed [words per minute]
    std::int32_t spacingWpm = 12;  ///< spacing speed [words per minute]
    std::int32_t toneHz = 750;     ///< tone frequency [Hz]
    OutputDevice device = OutputDevice::SoundCard;
    std::int32_t sampleRate = 3000;  ///< sampling frequency of synthesised tones [samples/s]
    std::uint8_t amplitude = 7;      ///< peak deviation of a tone sample, 0 to 127
    VoicePlacement voice = VoicePlacement::None;
    bool hideText = false;  ///< "Hide text when running": the text is drawn barely visible
    bool repeat = false;    ///< "Repeat ": the text starts again at its end

    bool voiceBefore() const {
        return voice == VoicePlacement::Before || voice == VoicePlacement::Both;
    }
    bool voiceAfter() const {
        return voice == VoicePlacement::After || voice == VoicePlacement::Both;
    }
};

/// The placement of the two voice check boxes.
constexpr VoicePlacement voicePlacement(bool before, bool after) {
    if (before && after) return VoicePlacement::Both;
    if (before) return VoicePlacement::Before;
    return after ? VoicePlacement::After : VoicePlacement::None;
}

}  // namespace engine
