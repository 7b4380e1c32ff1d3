#include "engine/SpeedFigures.h"

#include <gtest/gtest.h>

#include "engine/UserError.h"

namespace {

using engine::OutputDevice;

struct Case {
    OutputDevice device;
    std::int32_t wpm;
    std::int32_t spacingWpm;
    double parisWpm;
    std::int32_t wordMs;  // worked out by hand from the step timeline
};

// "PARIS " is 50 units when every gap is exact; the playback makes it 51.5: the word gap is
// followed by the step timer's rest (1.5 units) and the next character's gap (3).
TEST(SpeedFigures, ParisAndEffectiveSpeed_FollowTheStepTimeline) {
    const Case cases[] = {
        // 20 wpm: a 50 ms unit, 51.5 x 50.
        {OutputDevice::SoundCard, 20, 20, 24.0, 2575},
        {OutputDevice::None, 20, 20, 24.0, 2575},
        // The PC speaker's 60 ms unit.
        {OutputDevice::PcSpeaker, 20, 20, 20.0, 3090},
        // Spacing is ignored there.
        {OutputDevice::PcSpeaker, 20, 5, 20.0, 3090},
        // 12 wpm truncates: dot 83, dash 250, gaps 250 and 333, rest 125.
        // p 250+915, a 250+416, r 250+582, i 250+249, s 250+415, space 333+125.
        {OutputDevice::SoundCard, 12, 12, 14.4, 4285},
        // Wide spacing: a rest of 300 ms outlasts a, i and s (250, 150 and 250 ms).
        // p 600+550, a 600+300, r 600+350, i 600+300, s 600+300, space 800+300.
        {OutputDevice::SoundCard, 20, 5, 24.0, 5900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.device) << " " << c.wpm << "/" << c.spacingWpm);
        const engine::SpeedFigures figures = engine::speedFigures(c.device, c.wpm, c.spacingWpm);
        EXPECT_DOUBLE_EQ(figures.parisWpm, c.parisWpm);
        EXPECT_DOUBLE_EQ(engine::parisWpm(c.device, c.wpm), c.parisWpm);
        EXPECT_EQ(figures.wordMs, c.wordMs);
        EXPECT_DOUBLE_EQ(figures.effectiveWpm, 60000.0 / c.wordMs);
    }
    // The figure quoted for the main window's "20 wpm".
    EXPECT_NEAR(engine::speedFigures(OutputDevice::SoundCard, 20, 20).effectiveWpm, 23.3, 0.01);
    EXPECT_DOUBLE_EQ(engine::speedFigures(OutputDevice::PcSpeaker, 12, 12).unitMs, 100.0);
}

TEST(SpeedFigures, ZeroSpeed_FailsAsTheTimingDoes) {
    EXPECT_THROW(engine::speedFigures(OutputDevice::SoundCard, 0, 12), engine::UserError);
    EXPECT_THROW(engine::speedFigures(OutputDevice::SoundCard, 12, 0), engine::UserError);
}

TEST(SpeedText, ShowsTheWholePARISSpeedBesideTheSetting) {
    EXPECT_EQ(engine::speedText(OutputDevice::SoundCard, 20), "20 wpm, 24 PARIS");
    EXPECT_EQ(engine::speedText(OutputDevice::SoundCard, 22), "22 wpm, 26 PARIS");  // 26.4
    EXPECT_EQ(engine::speedText(OutputDevice::SoundCard, 13), "13 wpm, 16 PARIS");  // 15.6
    EXPECT_EQ(engine::speedText(OutputDevice::PcSpeaker, 20), "20 wpm, 20 PARIS");
    EXPECT_EQ(engine::speedAside(OutputDevice::SoundCard, 5), "5 wpm (6 PARIS)");
    EXPECT_EQ(engine::parisText(OutputDevice::PcSpeaker, 31), "31 PARIS");
    EXPECT_EQ(engine::speedCell(OutputDevice::SoundCard, 31), "31 (37 PARIS)");
    EXPECT_EQ(engine::parisPair(OutputDevice::SoundCard, 25, 18), "30/22 PARIS");
    EXPECT_EQ(engine::speedCell(OutputDevice::None, 31), "31") << "an unknown device: no guess";
}

}  // namespace
