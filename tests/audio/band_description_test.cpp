/*
 * Checks the text summary of band conditions. A preset's conditions are named by that preset
 * whatever their seed, and any changed setting drops the name. Only the parts switched on appear,
 * each with its figures, after the seed.
 */
#include "audio/band/BandDescription.h"

#include <gtest/gtest.h>

namespace audio {
namespace {

TEST(BandDescription, NamesThePresetWhateverItsSeed_ButNotOnceAPartDiffers) {
    for (const BandPreset& preset : bandPresets()) {
        SCOPED_TRACE(preset.name);
        BandConditions c = preset.conditions;
        c.seed = 424242;
        EXPECT_EQ(bandPresetName(c), preset.name);
        const std::string text = describeBand(c);
        // rfind from position 0 returning 0 means the text starts with the preset name followed by
        // the seed.
        EXPECT_EQ(text.rfind(std::string(preset.name) + "; seed 424242; ", 0), 0u) << text;
        // One hertz more filter width is enough to lose the name.
        c.filterWidthHz += 1.0;
        EXPECT_EQ(bandPresetName(c), "");
        EXPECT_EQ(describeBand(c).rfind("seed 424242; ", 0), 0u);
    }
    // Default conditions match no preset.
    EXPECT_EQ(bandPresetName(BandConditions{}), "");
}

TEST(BandDescription, ListsOnlyThePartsThatAreOn_WithTheirFigures) {
    const std::string busy = describeBand(*findBandPreset("Busy band"));
    EXPECT_EQ(busy,
              "Busy band; seed 1; filter 1000 Hz; noise 15 dB SNR; fading 12 dB every 15 s, "
              "random; 2 stations: -350 Hz 22 wpm -4 dB, +420 Hz 28 wpm -8 dB");

    BandConditions c;
    c.seed = 9;
    c.fading = true;
    c.fadingDepthDb = 7.5;
    c.fadingShape = FadingShape::Sine;
    c.flutter = true;
    c.flutterHz = 6.0;
    // Fading and flutter act on the wanted signal alone, which the filter leaves as it is.
    EXPECT_EQ(describeBand(c), "seed 9; fading 7.5 dB every 10 s, sine; flutter 6 Hz");

    // Default conditions with statics on: the 500 Hz filter is listed, the crash rate shows its
    // default of 10 per minute, and a single station is written in the singular.
    c = BandConditions{};
    c.statics = true;
    c.crashStrengthDb = -3.0;
    c.stationCount = 1;
    c.stations[0] = {75.0, 15.0, 0.0};
    EXPECT_EQ(
        describeBand(c),
        "seed 1; filter 500 Hz; static 10 per minute at -3 dB; 1 station: +75 Hz 15 wpm 0 dB");
}

}  // namespace
}  // namespace audio
