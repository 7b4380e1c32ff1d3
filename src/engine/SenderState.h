#pragma once

#include <cstdint>

#include "engine/KeyingSettings.h"

namespace engine {

/// The keying engine's state and the settings of its step: one record for each player, touched
/// only on the UI thread.
struct SenderState {
    bool Running = false;           ///< a playback may continue
    std::int32_t Position = 0;      ///< 1-based index of the next character to send
    std::int32_t TextLength = 0;    ///< characters in the practice text as last counted (CR LF = 2)
    KeyingSettings Settings;        ///< what the step in progress keys with
    std::int32_t DotMs = 0;         ///< dot length [ms]
    std::int32_t DashMs = 0;        ///< dash length [ms]
    std::int32_t ElementGapMs = 0;  ///< silence between two elements of a character [ms]
    std::int32_t CharGapMs = 0;     ///< silence before every character [ms]
    std::int32_t WordGapMs = 0;     ///< silence for a space [ms]
    std::int32_t SampleRate = 0;    ///< sampling frequency of the last tone [samples/s]
    std::int32_t GroupSize = 0;     ///< characters per random group
    std::int32_t FillSetLength = 0;  ///< characters in the fill-in set
};

}  // namespace engine
