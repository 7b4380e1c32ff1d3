/*
 * Drives a playback one character per step: step() refreshes the text length, settings and timing,
 * then hands off to SendChar, whose character gap arms the Next timer for the following step.
 * StopPlayback and FinishText end a playback, differing in where Position is left and in whether
 * the record ends.
 */
#include "engine/Playback.h"

#include "engine/CharacterSender.h"
#include "engine/Timing.h"

namespace engine {

namespace {

// Settings are read before the fields are disabled, so a field that throws leaves them enabled.
void step(SenderState& state, const KeyingPorts& ports, bool startsRecord) {
    if (!state.Running) return;
    ports.text.lowercase();
    state.TextLength = ports.text.length();
    state.Settings = ports.settings.stepSettings();
    const KeyingSettings& settings = state.Settings;
    ports.monitor.setPracticeTextHidden(settings.hideText);
    // StepInterval reads the timing that ComputeTiming stores in state, so this must come first.
    ComputeTiming(settings.device, settings.wpm, settings.spacingWpm, state);
    ports.timers.setStepInterval(StepInterval(state));
    ports.monitor.setSettingsEnabled(false);
    // Only now: a field that fails leaves the record of the last playback alone.
    if (startsRecord && ports.record != nullptr) ports.record->playbackStarted();
    SendChar(state, ports);
}

}  // namespace

void PlayNext(SenderState& state, const KeyingPorts& ports) {
    step(state, ports, false);
}

// Stop leaves Position 1 and FinishText 0, both a fresh start; a reading stopped at, say, 5
// continues the current record.
void StartPlayback(SenderState& state, const KeyingPorts& ports) {
    step(state, ports, state.Position <= 1);
}

void StopPlayback(SenderState& state, const KeyingPorts& ports) {
    state.Position = 1;
    state.Running = false;
    ports.timers.setTimerEnabled(StepTimer::Next, false);
    ports.monitor.setSettingsEnabled(true);
    if (ports.record != nullptr) ports.record->playbackEnded();
}

// SendChar calls this before its own Position += 1, so the reading ends at 1.
void FinishText(SenderState& state, const KeyingPorts& ports) {
    state.Running = false;
    state.Position = 0;
    ports.timers.setTimerEnabled(StepTimer::Next, false);
    ports.monitor.setCountText(" ");
    ports.monitor.setPositionText(" ");
    ports.monitor.setSettingsEnabled(true);
    ports.timers.setTimerEnabled(StepTimer::Restore, true);
    // SendChar arms the Repeat timer just before calling this, so a repeat keeps the record open.
    if (ports.record != nullptr && !ports.timers.isTimerEnabled(StepTimer::Repeat)) {
        ports.record->playbackEnded();
    }
}

}  // namespace engine
