#pragma once

#include "engine/KeyingPorts.h"
#include "engine/SenderState.h"

namespace engine {

/// One step of a playback: when state.Running, lowercases the practice text, takes the step's
/// settings into state.Settings, recomputes the timing for their device, sets the step timers'
/// interval, disables the fields and sends the character at Position. Settings that cannot be
/// had (a field that is not an integer) or a speed of 0 end it with a UserError, the steps
/// before it done.
void PlayNext(SenderState& state, const KeyingPorts& ports);

/// "Run" and auto-play: PlayNext; a reading that stands at the first character (or before
/// it) starts a new record once the settings have been read.
void StartPlayback(SenderState& state, const KeyingPorts& ports);

/// "Stop": Position 1, Running false, the next-character timer off, fields enabled; the
/// record ends.
void StopPlayback(SenderState& state, const KeyingPorts& ports);

/// Ends the playback after the last character: Running false, Position 0, the
/// next-character timer off, blank count and position, fields enabled, restore timer on.
/// The record ends unless a repeat is armed.
void FinishText(SenderState& state, const KeyingPorts& ports);

}  // namespace engine
