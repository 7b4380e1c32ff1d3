#include "Timing.h"

#include <initializer_list>
#include <string>

#include "UserError.h"

namespace engine {

namespace {

// Every divisor is checked before any field is written, so a failing step leaves the previous
// durations in place. A zero anywhere wins over a negative value: that is the failure the user
// would have met first if negative speeds were allowed to run.
void checkDivisors(std::initializer_list<std::int32_t> divisors) {
    for (const std::int32_t divisor : divisors) {
        if (divisor == 0) {
            throw UserError("Division by zero");
        }
    }
    for (const std::int32_t divisor : divisors) {
        if (divisor < 0) {
            throw UserError("Speed must be 1 wpm or more, not " + std::to_string(divisor));
        }
    }
}

// One unit for a dot and the element gap, three for a dash and the character gap, four for the
// word gap; each divided from its own numerator so truncation does not add up.
void setDurations(SenderState& state, std::int32_t unitMs, std::int32_t gapWpm,
                  std::int32_t elementWpm) {
    state.WordGapMs = 4 * unitMs / gapWpm;
    state.CharGapMs = 3 * unitMs / gapWpm;
    state.DashMs = 3 * unitMs / elementWpm;
    state.DotMs = unitMs / elementWpm;
    state.ElementGapMs = unitMs / elementWpm;
}

}  // namespace

void ComputeTiming(OutputDevice device, std::int32_t wpm, std::int32_t spacingWpm,
                   SenderState& state) {
    switch (device) {
        case OutputDevice::SoundCard:
            checkDivisors({spacingWpm, wpm});
            setDurations(state, 1000, spacingWpm, wpm);
            break;
        case OutputDevice::PcSpeaker:
            checkDivisors({wpm});
            setDurations(state, 1200, wpm, wpm);
            break;
        case OutputDevice::None:
            break;
    }
}

std::int32_t StepInterval(const SenderState& state) {
    return state.CharGapMs / 2;
}

}  // namespace engine
