#pragma once

#include <cstdint>

#include "SenderState.h"

namespace engine {

/// Which output device the elements sound on; None when no device button is checked.
enum class OutputDevice { None, SoundCard, PcSpeaker };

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

}  // namespace engine
