#include "Playback.h"

#include "CharacterSender.h"
#include "IntegerValue.h"
#include "Timing.h"

namespace engine {

namespace {

void step(SenderState& state, const KeyingPorts& ports, bool startsRecord) {
    if (!state.Running) return;
    ports.text.lowercase();
    state.TextLength = ports.text.length();
    state.ToneHz = integerValue(ports.settings.fieldText(SettingsField::Tone));
    state.Wpm = integerValue(ports.settings.fieldText(SettingsField::Speed));
    state.SpacingWpm = integerValue(ports.settings.fieldText(SettingsField::Spacing));
    ports.monitor.setPracticeTextHidden(ports.settings.isTicked(SendOption::HideText));
    ComputeTiming(ports.settings.outputDevice(), state.Wpm, state.SpacingWpm, state);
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

void FinishText(SenderState& state, const KeyingPorts& ports) {
    state.Running = false;
    state.Position = 0;
    ports.timers.setTimerEnabled(StepTimer::Next, false);
    ports.monitor.setCountText(" ");
    ports.monitor.setPositionText(" ");
    ports.monitor.setSettingsEnabled(true);
    ports.timers.setTimerEnabled(StepTimer::Restore, true);
    if (ports.record != nullptr && !ports.timers.isTimerEnabled(StepTimer::Repeat)) {
        ports.record->playbackEnded();
    }
}

}  // namespace engine
