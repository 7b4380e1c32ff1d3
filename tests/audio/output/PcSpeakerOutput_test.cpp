#include "audio/output/PcSpeakerOutput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio/output/PulseOutput.h"
#include "support/RecordingOutput.h"

namespace audio {
namespace {

using testsupport::RecordingOutput;
using testsupport::TimelineEvent;

// Records every tone it is told, with how many events the output beside it had recorded then
// and when it was told.
class FakeSpeaker : public ToneDevice {
public:
    struct Call {
        std::int32_t frequencyHz;
        std::size_t eventsBefore;
        std::chrono::steady_clock::time_point at;
    };
    explicit FakeSpeaker(const RecordingOutput* beside = nullptr) : m_beside(beside) {}
    void tone(std::int32_t frequencyHz) override {
        calls->push_back({frequencyHz, m_beside ? m_beside->timeline.size() : 0,
                          std::chrono::steady_clock::now()});
    }
    std::string path() const override { return "/dev/input/fake-spkr"; }

    std::shared_ptr<std::vector<Call>> calls = std::make_shared<std::vector<Call>>();

private:
    const RecordingOutput* m_beside;
};

TEST(PcSpeakerOutput, SendsBeepsToTheSpeakerOverAHoldOfTheirLength_AndAllElseOn) {
    RecordingOutput inner;
    auto speaker = std::make_unique<FakeSpeaker>(&inner);
    const auto calls = speaker->calls;
    PcSpeakerOutput output(inner, std::move(speaker));
    EXPECT_EQ(output.beepDevice(), "/dev/input/fake-spkr");
    output.wait(40);
    output.beep(880, 120);
    output.beep(880, 0);
    output.beep(880, -3);
    output.setLiveSound({});
    // The speaker sounds from the start of the hold to its end, which the clock keeps.
    const std::vector<TimelineEvent> expected{TimelineEvent::wait(40), TimelineEvent::wait(120)};
    EXPECT_EQ(inner.timeline, expected);
    ASSERT_EQ(calls->size(), 2u);
    EXPECT_EQ((*calls)[0].frequencyHz, 880);
    EXPECT_EQ((*calls)[0].eventsBefore, 1u);
    EXPECT_EQ((*calls)[1].frequencyHz, 0);
    EXPECT_EQ((*calls)[1].eventsBefore, 2u);
    EXPECT_EQ(inner.liveSounds.size(), 1u);
}

TEST(PcSpeakerOutput, WithoutASpeaker_BeepsGoToTheWrappedOutput) {
    RecordingOutput inner;
    PcSpeakerOutput output(inner, nullptr);
    EXPECT_EQ(output.beepDevice(), "");
    output.beep(750, 60);
    const std::vector<TimelineEvent> expected{TimelineEvent::beep(750, 60)};
    EXPECT_EQ(inner.timeline, expected);
}

// A caller that comes back late may have the next tone joined to the last one, in the past;
// the speaker sounds when it is told, so its beep must still last its whole length.
TEST(PcSpeakerOutput, ABeepAfterALateCallerLastsItsWholeLength_OnTheServersClock) {
    PulseOutput::Options options;
    options.server = "unix:/nonexistent/dravelkine-no-server";
    PulseOutput pulse(options);
    auto speaker = std::make_unique<FakeSpeaker>();
    const auto calls = speaker->calls;
    PcSpeakerOutput output(pulse, std::move(speaker));
    output.wait(30);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    output.beep(750, 60);
    ASSERT_EQ(calls->size(), 2u);
    const auto heldMs =
        std::chrono::duration<double, std::milli>((*calls)[1].at - (*calls)[0].at).count();
    EXPECT_GE(heldMs, 59.0);
    ASSERT_TRUE(output.lastToneHeardEndNs().has_value());
}

}  // namespace
}  // namespace audio
