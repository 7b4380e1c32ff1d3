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

}  // namespace

void ComputeTiming(OutputDevice device, std::int32_t wpm, std::int32_t spacingWpm,
                   SenderState& state) {
    switch (device) {
        case OutputDevice::SoundCard:
            checkDivisors({spacingWpm, wpm});
            state.WordGapMs = 4000 / spacingWpm;
            state.CharGapMs = 3000 / spacingWpm;
            state.DashMs = 3000 / wpm;
            state.DotMs = 1000 / wpm;
            state.ElementGapMs = 1000 / wpm;
            break;
        case OutputDevice::PcSpeaker:
            checkDivisors({wpm});
            state.WordGapMs = 4800 / wpm;
            state.CharGapMs = 3600 / wpm;
            state.DashMs = 3600 / wpm;
            state.DotMs = 1200 / wpm;
            state.ElementGapMs = 1200 / wpm;
            break;
        case OutputDevice::None:
            break;
    }
}

std::int32_t StepInterval(const SenderState& state) {
    return state.CharGapMs / 2;
}

}  // namespace engine
