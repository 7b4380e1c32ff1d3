#include "engine/Timing.h"

#include <initializer_list>
#include <string>

#include "engine/UserError.h"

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
ElementTiming durations(std::int32_t unitMs, std::int32_t gapWpm, std::int32_t elementWpm) {
    ElementTiming timing;
    timing.wordGapMs = 4 * unitMs / gapWpm;
    timing.charGapMs = 3 * unitMs / gapWpm;
    timing.dashMs = 3 * unitMs / elementWpm;
    timing.dotMs = unitMs / elementWpm;
    timing.elementGapMs = unitMs / elementWpm;
    return timing;
}

}  // namespace

ElementTiming elementTiming(OutputDevice device, std::int32_t wpm, std::int32_t spacingWpm) {
    if (device == OutputDevice::PcSpeaker) {
        checkDivisors({wpm});
        return durations(1200, wpm, wpm);
    }
    checkDivisors({spacingWpm, wpm});
    return durations(1000, spacingWpm, wpm);
}

void ComputeTiming(OutputDevice device, std::int32_t wpm, std::int32_t spacingWpm,
                   SenderState& state) {
    if (device == OutputDevice::None) return;
    const ElementTiming timing = elementTiming(device, wpm, spacingWpm);
    state.WordGapMs = timing.wordGapMs;
    state.CharGapMs = timing.charGapMs;
    state.DashMs = timing.dashMs;
    state.DotMs = timing.dotMs;
    state.ElementGapMs = timing.elementGapMs;
}

std::int32_t StepInterval(const SenderState& state) {
    return state.CharGapMs / 2;
}

std::int32_t StepInterval(const ElementTiming& timing) {
    return timing.charGapMs / 2;
}

}  // namespace engine
