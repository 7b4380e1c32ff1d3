/*
 * Checks ElementSounder against a RecordingOutput and a logging UI. Every dot or dash must play as
 * a tone with the pitch, amplitude and sample rate in force when it is sounded. Each blocking
 * output call must come after a paint. An element the settings can't play gives a message or
 * nothing instead of a tone.
 */
#include "audio/ElementSounder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/RecordingOutput.h"

namespace audio {
namespace {

using testsupport::TimelineEvent;
using Timeline = std::vector<TimelineEvent>;

struct Settings : engine::SendSettings {
    engine::KeyingSettings stepSettings() const override { return {}; }
    std::int32_t toneSampleRate(const engine::KeyingSettings&) const override {
        // Parsed on every call, so changing sampleRate between elements changes the rate the next
        // element asks for.
        return std::stoi(sampleRate);
    }
    std::string sampleRate = "3000";
};

/// Logs the messages and the paints before blocking, interleaved with the output's calls.
struct Ui : SounderUi {
    void showMessage(const std::string& text) override { log.push_back("message " + text); }
    void beforeBlocking() override { log.push_back("paint"); }
    std::vector<std::string> log;
};

struct ElementSounderTest : ::testing::Test {
    ElementSounderTest() {
        state.Settings.toneHz = 750;
        state.DotMs = 83;
        state.DashMs = 250;
        state.Settings.amplitude = 7;
        // Output calls write to the same log as the UI, so the log shows whether a paint came
        // before each call.
        output.onCall([this] { ui.log.push_back("output"); });
    }
    engine::SenderState state;
    Settings settings;
    testsupport::RecordingOutput output;
    Ui ui;
    // Declared last, so every member it is handed is built before it.
    ElementSounder sounder{state, settings, output, output, ui};
};

TEST_F(ElementSounderTest, EveryToneHasTheSettingsOfItsOwnElement) {
    // Each row changes one thing since the previous element; the last ones come back to
    // settings heard before.
    const struct {
        std::int32_t toneHz, amplitude;
        const char* sampleRate;
        bool dash;
    } rows[] = {
        {750, 7, "3000", false}, {750, 7, "3000", true},  {750, 7, "3000", false},
        {750, 8, "3000", false}, {750, 8, "8000", false}, {900, 8, "8000", false},
        {900, 8, "8000", true},  {750, 7, "3000", true},  {750, 7, "3000", false},
    };
    Timeline expected;
    for (const auto& row : rows) {
        state.Settings.toneHz = row.toneHz;
        state.Settings.amplitude = std::uint8_t(row.amplitude);
        settings.sampleRate = row.sampleRate;
        row.dash ? sounder.SoundDash() : sounder.SoundDot();
        expected.push_back(TimelineEvent::tone(row.toneHz, row.dash ? 250 : 83, row.amplitude,
                                               std::stoi(row.sampleRate)));
    }
    EXPECT_EQ(output.timeline, expected);
    // The last row goes back to 3000: the state keeps the rate of the latest element, not the
    // highest one heard.
    EXPECT_EQ(state.SampleRate, 3000);
}

TEST_F(ElementSounderTest, PaintsBeforeEachBlockingCall_MessageInsteadOfATooHighTone) {
    sounder.SoundDot();
    sounder.wait(83);
    sounder.SpeakText("e");
    settings.sampleRate = "1000";
    // At 1000/s this dash gives only the message: no paint, no output call and no tone in the
    // timeline, though the state still takes 1000.
    sounder.SoundDash();
    state.Settings.device = engine::OutputDevice::PcSpeaker;
    sounder.SoundDash();
    state.Settings.device = engine::OutputDevice::None;
    // With no device the dot leaves nothing in either the log or the timeline.
    sounder.SoundDot();
    EXPECT_EQ(ui.log,
              (std::vector<std::string>{"paint", "output", "paint", "output", "paint", "output",
                                        "message Sample rate 1000  too Low", "paint", "output"}));
    EXPECT_EQ(output.timeline,
              (Timeline{TimelineEvent::tone(750, 83, 7, 3000), TimelineEvent::wait(83),
                        TimelineEvent::speech("e"), TimelineEvent::beep(750, 250)}));
    EXPECT_EQ(state.SampleRate, 1000);
}

}  // namespace
}  // namespace audio
