#pragma once

#include "engine/KeyingPorts.h"
#include "engine/SenderState.h"

namespace engine {

/// Sends the character at state.Position with the step's state.Settings: shows it and the
/// position, speaks it if asked,
/// waits the character (or word) gap and arms the next-character timer, keys its pattern,
/// then arms the repeat, finishes the text at its end and advances Position. A character
/// the table does not list sends the reading back to the start. Failures (a bad sampling
/// rate, the speech engine) end it where they happen and propagate.
void SendChar(SenderState& state, const KeyingPorts& ports);

/// Waits ElementGapMs.
void ElementGap(const SenderState& state, const KeyingPorts& ports);
/// Waits CharGapMs, then enables the next-character timer.
void CharGap(const SenderState& state, const KeyingPorts& ports);
/// Waits WordGapMs, then enables the next-character timer.
void WordGap(const SenderState& state, const KeyingPorts& ports);

}  // namespace engine
