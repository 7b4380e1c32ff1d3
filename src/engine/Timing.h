#pragma once

#include <cstdint>

#include "engine/KeyingSettings.h"
#include "engine/SenderState.h"

namespace engine {

/// The lengths of a character's elements and gaps [ms].
struct ElementTiming {
    std::int32_t dotMs = 0;
    std::int32_t dashMs = 0;
    std::int32_t elementGapMs = 0;  ///< between two elements of a character
    std::int32_t charGapMs = 0;     ///< before every character
    std::int32_t wordGapMs = 0;     ///< for a space
};

/// The timing of device (SoundCard or PcSpeaker; None counts as SoundCard) at wpm and
/// spacingWpm [words per minute], with the failures of ComputeTiming. Pure.
ElementTiming elementTiming(OutputDevice device, std::int32_t wpm, std::int32_t spacingWpm);

/// Sets DotMs, DashMs, ElementGapMs, CharGapMs and WordGapMs of state for the device from
/// wpm and spacingWpm [words per minute]. Leaves them untouched for OutputDevice::None.
/// Throws UserError("Division by zero") when a divisor is 0, otherwise
/// UserError("Speed must be 1 wpm or more, not <value>") when one is negative; the fields stay
/// untouched in both cases. Divisors: both speeds for the sound card, wpm alone for the PC
/// speaker (spacingWpm may then hold anything). UI thread only, like state.
void ComputeTiming(OutputDevice device, std::int32_t wpm, std::int32_t spacingWpm,
                   SenderState& state);

/// The step timers' interval [ms]: CharGapMs / 2, truncated toward zero.
std::int32_t StepInterval(const SenderState& state);
/// The same interval for timing [ms]: charGapMs / 2, truncated toward zero.
std::int32_t StepInterval(const ElementTiming& timing);

}  // namespace engine
