#include "Playback.h"

#include "CharacterSender.h"
#include "IntegerValue.h"
#include "Timing.h"

namespace engine {

void PlayNext(SenderState& state, KeyingHost& host) {
    if (!state.Running) return;
    host.lowercasePracticeText();
    state.TextLength = host.practiceTextLength();
    state.ToneHz = integerValue(host.fieldText(SettingsField::Tone));
    state.Wpm = integerValue(host.fieldText(SettingsField::Speed));
    state.SpacingWpm = integerValue(host.fieldText(SettingsField::Spacing));
    host.setPracticeTextHidden(host.isTicked(SendOption::HideText));
    ComputeTiming(host.outputDevice(), state.Wpm, state.SpacingWpm, state);
    host.setStepInterval(StepInterval(state));
    host.setSettingsEnabled(false);
    SendChar(state, host);
}

void FinishText(SenderState& state, KeyingHost& host) {
    state.Running = false;
    state.Position = 0;
    host.setTimerEnabled(StepTimer::Next, false);
    host.setCountText(" ");
    host.setPositionText(" ");
    host.setSettingsEnabled(true);
    host.setTimerEnabled(StepTimer::Restore, true);
}

}  // namespace engine
