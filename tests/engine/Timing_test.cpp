/*
 * Checks ComputeTiming, which fills the five keying durations of a SenderState from the output
 * device and two speeds, and StepInterval, the step timer period read back from that state. Each
 * case starts from sentinel durations so that it shows which fields the call writes. With
 * OutputDevice::None all five keep their sentinels, and on a throw they are all left untouched.
 * The expected numbers are whole milliseconds from integer division.
 */
#include "engine/Timing.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/UserError.h"

namespace engine {
namespace {

// The five durations plus the step interval, compared as one value so that a failing case prints
// all six through PrintTo.
struct Durations {
    std::int32_t dot, dash, elementGap, charGap, wordGap, step;
    bool operator==(const Durations&) const = default;
};

// gtest finds this overload and uses it to print Durations in failure messages instead of raw
// bytes.
void PrintTo(const Durations& d, std::ostream* os) {
    *os << "dot " << d.dot << " dash " << d.dash << " elementGap " << d.elementGap << " charGap "
        << d.charGap << " wordGap " << d.wordGap << " step " << d.step;
}

Durations durationsOf(const SenderState& state) {
    return {state.DotMs,     state.DashMs,    state.ElementGapMs,
            state.CharGapMs, state.WordGapMs, StepInterval(state)};
}

// Distinct values that no device and speed combination here produces, so an unchanged field is
// plain to see in the comparison.
SenderState stateWithSentinels() {
    SenderState state;
    state.DotMs = 11;
    state.DashMs = 22;
    state.ElementGapMs = 33;
    state.CharGapMs = 44;
    state.WordGapMs = 55;
    return state;
}

// On the sound card the dot and element gap are 1000/wpm, the dash 3000/wpm, and the character and
// word gaps 3000/spacing and 4000/spacing. At 7 wpm the dash is 3000/7 = 428, not 3 × 142 = 426.
// The PC speaker uses 1200, 3600 and 4800 over wpm alone, so 99 wpm gives 12, 36 and 48. In every
// case the step is half the character gap, truncated: 250 gives 125, 3 gives 1 and the sentinel 44
// gives 22.
TEST(ComputeTiming, GivesDurationsAndStep_ForDeviceAndSpeeds) {
    const struct {
        OutputDevice device;
        std::int32_t wpm, spacingWpm;
        Durations expected;
    } cases[] = {
        {OutputDevice::SoundCard, 12, 12, {83, 250, 83, 250, 333, 125}},
        {OutputDevice::SoundCard, 20, 5, {50, 150, 50, 600, 800, 300}},
        {OutputDevice::SoundCard, 7, 7, {142, 428, 142, 428, 571, 214}},
        {OutputDevice::SoundCard, 99, 99, {10, 30, 10, 30, 40, 15}},
        {OutputDevice::SoundCard, 12, 999, {83, 250, 83, 3, 4, 1}},
        {OutputDevice::SoundCard, 1, 1, {1000, 3000, 1000, 3000, 4000, 1500}},
        {OutputDevice::PcSpeaker, 12, 12, {100, 300, 100, 300, 400, 150}},
        {OutputDevice::PcSpeaker, 99, 99, {12, 36, 12, 36, 48, 18}},
        // With the PC speaker the spacing is no divisor: any value of it is heard the same.
        {OutputDevice::PcSpeaker, 12, 999, {100, 300, 100, 300, 400, 150}},
        {OutputDevice::PcSpeaker, 12, 0, {100, 300, 100, 300, 400, 150}},
        {OutputDevice::PcSpeaker, 12, -5, {100, 300, 100, 300, 400, 150}},
        {OutputDevice::None, 12, 12, {11, 22, 33, 44, 55, 22}},
        {OutputDevice::None, 0, -1, {11, 22, 33, 44, 55, 22}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "device " << static_cast<int>(c.device) << " wpm "
                                          << c.wpm << " spacing " << c.spacingWpm);
        SenderState state = stateWithSentinels();
        ComputeTiming(c.device, c.wpm, c.spacingWpm, state);
        EXPECT_EQ(durationsOf(state), c.expected);
    }
}

// A zero in either speed gives the division message even when the other speed is negative, so zero
// is tested before sign. A negative speed names itself only when neither speed is zero. The PC
// speaker still rejects a zero wpm, though it ignores the spacing.
TEST(ComputeTiming, Throws_AndKeepsDurations_WhenADivisorIsZeroOrNegative) {
    const struct {
        OutputDevice device;
        std::int32_t wpm, spacingWpm;
        std::string message;
    } cases[] = {
        {OutputDevice::SoundCard, 0, 12, "Division by zero"},
        {OutputDevice::SoundCard, 12, 0, "Division by zero"},
        {OutputDevice::SoundCard, 0, 0, "Division by zero"},
        {OutputDevice::SoundCard, 0, -3, "Division by zero"},
        {OutputDevice::SoundCard, -4, 0, "Division by zero"},
        {OutputDevice::PcSpeaker, 0, 12, "Division by zero"},
        {OutputDevice::SoundCard, -4, 12, "Speed must be 1 wpm or more, not -4"},
        {OutputDevice::SoundCard, 12, -3, "Speed must be 1 wpm or more, not -3"},
        {OutputDevice::SoundCard, INT32_MIN, 12, "Speed must be 1 wpm or more, not -2147483648"},
        {OutputDevice::PcSpeaker, -1, 12, "Speed must be 1 wpm or more, not -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "device " << static_cast<int>(c.device) << " wpm "
                                          << c.wpm << " spacing " << c.spacingWpm);
        SenderState state = stateWithSentinels();
        try {
            ComputeTiming(c.device, c.wpm, c.spacingWpm, state);
            ADD_FAILURE() << "no exception";
        } catch (const UserError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
        // A throw leaves every duration at its sentinel, so no field is written before both speeds
        // pass their checks.
        EXPECT_EQ(durationsOf(state), durationsOf(stateWithSentinels()));
    }
}

}  // namespace
}  // namespace engine
