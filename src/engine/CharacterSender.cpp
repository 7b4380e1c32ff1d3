#include "engine/CharacterSender.h"

#include <string>

#include "engine/MorseTable.h"
#include "engine/Playback.h"

namespace engine {

namespace {

void startNextTimer(const SenderState& state, const KeyingPorts& ports) {
    // The output places the next character where the tick is due, however late the tick
    // itself comes; an armed timer keeps its tick.
    if (!ports.timers.isTimerEnabled(StepTimer::Next)) {
        ports.sound.stepTimerStarted(StepInterval(state));
    }
    ports.timers.setTimerEnabled(StepTimer::Next, true);
}

}  // namespace

void ElementGap(const SenderState& state, const KeyingPorts& ports) {
    ports.sound.wait(state.ElementGapMs);
}

void CharGap(const SenderState& state, const KeyingPorts& ports) {
    ports.sound.wait(state.CharGapMs);
    startNextTimer(state, ports);
}

void WordGap(const SenderState& state, const KeyingPorts& ports) {
    ports.sound.wait(state.WordGapMs);
    startNextTimer(state, ports);
}

void SendChar(SenderState& state, const KeyingPorts& ports) {
    ports.monitor.setPositionText("Reading nr: " + std::to_string(state.Position));
    const std::uint8_t code = ports.text.charAt(state.Position);
    const std::string character(1, static_cast<char>(code));
    ports.monitor.showCharacter(code);
    const KeyingSettings& settings = state.Settings;
    if (settings.voiceBefore()) ports.sound.SpeakText(character);

    const MorseCode morse = MorseTable::Lookup(code);
    switch (morse.kind) {
        case MorseKind::WordSpace:
            WordGap(state, ports);
            break;
        case MorseKind::Pattern:
            // The next-character timer is armed here, before the elements: the step blocks the
            // event loop, so it fires once the step is over, at once if keying took longer.
            CharGap(state, ports);
            for (std::size_t i = 0; i < morse.pattern.size(); ++i) {
                if (i > 0) ElementGap(state, ports);
                if (morse.pattern[i] == '.') {
                    ports.sound.SoundDot();
                } else {
                    ports.sound.SoundDash();
                }
            }
            break;
        case MorseKind::NotListed:
            state.Position = 0;
            CharGap(state, ports);
            break;
    }
    // After the keying: a step that failed part-way is sent again and recorded once.
    if (ports.record != nullptr && morse.kind != MorseKind::NotListed) {
        ports.record->characterKeyed(code, settings);
    }

    if (settings.voiceAfter()) ports.sound.SpeakText(character);
    if (settings.repeat && state.Position >= ports.text.length()) {
        ports.timers.setTimerEnabled(StepTimer::Repeat, true);
    }
    if (state.Position >= state.TextLength) FinishText(state, ports);
    state.Position += 1;
}

}  // namespace engine
