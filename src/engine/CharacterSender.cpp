#include "CharacterSender.h"

#include <string>

#include "MorseTable.h"
#include "Playback.h"

namespace engine {

void ElementGap(const SenderState& state, KeyingHost& host) {
    host.wait(state.ElementGapMs);
}

void CharGap(const SenderState& state, KeyingHost& host) {
    host.wait(state.CharGapMs);
    host.setTimerEnabled(StepTimer::Next, true);
}

void WordGap(const SenderState& state, KeyingHost& host) {
    host.wait(state.WordGapMs);
    host.setTimerEnabled(StepTimer::Next, true);
}

void SendChar(SenderState& state, KeyingHost& host) {
    host.setPositionText("Reading nr: " + std::to_string(state.Position));
    const std::uint8_t code = host.practiceCharAt(state.Position);
    const std::string character(1, static_cast<char>(code));
    host.showCharacter(code);
    if (host.isTicked(SendOption::VoiceFirst)) host.SpeakText(character);

    const MorseCode morse = MorseTable::Lookup(code);
    switch (morse.kind) {
        case MorseKind::WordSpace:
            WordGap(state, host);
            break;
        case MorseKind::Pattern:
            // The next-character timer is armed here, before the elements: the step blocks the
            // event loop, so it fires once the step is over, at once if keying took longer.
            CharGap(state, host);
            for (std::size_t i = 0; i < morse.pattern.size(); ++i) {
                if (i > 0) ElementGap(state, host);
                if (morse.pattern[i] == '.') {
                    host.SoundDot();
                } else {
                    host.SoundDash();
                }
            }
            break;
        case MorseKind::NotListed:
            state.Position = 0;
            CharGap(state, host);
            break;
    }

    if (host.isTicked(SendOption::VoiceAfter)) host.SpeakText(character);
    if (host.isTicked(SendOption::Repeat) && state.Position >= host.practiceTextLength()) {
        host.setTimerEnabled(StepTimer::Repeat, true);
    }
    if (state.Position >= state.TextLength) FinishText(state, host);
    state.Position += 1;
}

}  // namespace engine
