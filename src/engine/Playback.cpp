#include "Playback.h"

#include "CharacterSender.h"
#include "IntegerValue.h"
#include "Timing.h"

namespace engine {

void PlayNext(SenderState& state, const KeyingPorts& ports) {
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
    SendChar(state, ports);
}

void FinishText(SenderState& state, const KeyingPorts& ports) {
    state.Running = false;
    state.Position = 0;
    ports.timers.setTimerEnabled(StepTimer::Next, false);
    ports.monitor.setCountText(" ");
    ports.monitor.setPositionText(" ");
    ports.monitor.setSettingsEnabled(true);
    ports.timers.setTimerEnabled(StepTimer::Restore, true);
}

}  // namespace engine
