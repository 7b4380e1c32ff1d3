/*
 * Tests the gain paths of band conditions. The controlled gain must run in straight lines from one
 * control point to the next. Sine fading must swing from full strength to the set depth once per
 * period. Random fading must reach its depth without going above 1, and flutter must stay between
 * 0 and 2 around unit power. Every gain path writes into Gain records through a pointer to member.
 */
#include "audio/band/Fading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A one-field record, so the fills are tested on a member of a struct rather than on a bare float
// array.
struct Gain {
    float value = 1.0f;
};

TEST(ControlledGain, RunsStraightFromOneControlPointToTheNext) {
    audio::ControlledGain gain;
    // Each step is 4 samples long.
    gain.setStep(4);
    const float targets[] = {2.0f, 4.0f, 0.0f};
    std::size_t next = 0;
    std::vector<Gain> out(16);
    // Cut across the steps: the line does not depend on where a block ends.
    std::size_t at = 0;
    // Blocks of 3, 6, 3 and 4 samples cover all 16 outputs and end away from the 4-sample step
    // edges.
    for (std::size_t n : {3u, 6u, 3u, 4u}) {
        // Each call of the generator hands out the next control point.
        gain.fill(out.data() + at, &Gain::value, n, [&] { return targets[next++]; });
        at += n;
    }
    // The first step holds the starting value; each later one ends on its control point.
    const float expected[] = {1.0f, 1.0f, 1.0f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f,
                              2.5f, 3.0f, 3.5f, 4.0f, 3.0f,  2.0f, 1.0f,  0.0f};
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_FLOAT_EQ(out[i].value, expected[i]) << i;
}

// Fills seconds * 8000 gains from fading conditions built on defaults, with only the fading fields
// set.
std::vector<Gain> fading(audio::FadingShape shape, double depthDb, double periodS, int seconds) {
    audio::BandConditions c;
    c.fading = true;
    c.fadingShape = shape;
    c.fadingDepthDb = depthDb;
    c.fadingPeriodS = periodS;
    audio::Fading fading;
    fading.start(c, 8000, 9);
    std::vector<Gain> out(std::size_t(seconds) * 8000);
    fading.fill(out.data(), &Gain::value, out.size());
    return out;
}

TEST(Fading, SineSwingsFromFullStrengthToTheDepthOncePerPeriod) {
    struct Case {
        double depthDb;
        double periodS;
    };
    for (const Case& c : {Case{10.0, 4.0}, Case{25.0, 7.0}, Case{3.0, 2.0}}) {
        SCOPED_TRACE(testing::Message() << c.depthDb << " dB every " << c.periodS << " s");
        const std::vector<Gain> g = fading(audio::FadingShape::Sine, c.depthDb, c.periodS, 30);
        const auto [low, high] = std::minmax_element(
            g.begin(), g.end(), [](Gain a, Gain b) { return a.value < b.value; });
        EXPECT_NEAR(high->value, 1.0, 1e-3);
        // Depth in dB is 20 log10 of the lowest gain. For example, 10 dB down is a gain of about
        // 0.316.
        EXPECT_NEAR(20.0 * std::log10(low->value), -c.depthDb, 0.05);
        // The deepest points lie one period apart.
        std::vector<double> deepest;
        // A local minimum is lower than the sample before it and no higher than the one after, so
        // a flat bottom counts once, at its first sample.
        for (std::size_t i = 1; i + 1 < g.size(); ++i)
            if (g[i].value < g[i - 1].value && g[i].value <= g[i + 1].value)
                deepest.push_back(double(i) / 8000.0);
        ASSERT_GE(deepest.size(), 2u);
        for (std::size_t k = 1; k < deepest.size(); ++k)
            EXPECT_NEAR(deepest[k] - deepest[k - 1], c.periodS, 0.06);
    }
}

TEST(Fading, RandomFadesReachTheDepth_AndNeverExceedFullStrength) {
    const std::vector<Gain> g = fading(audio::FadingShape::Random, 20.0, 5.0, 120);
    const auto [low, high] =
        std::minmax_element(g.begin(), g.end(), [](Gain a, Gain b) { return a.value < b.value; });
    EXPECT_LE(high->value, 1.0f + 1e-6f);
    // Over 120 s with a 5 s period, the deepest fade must land within 0.5 dB of the 20 dB set.
    EXPECT_NEAR(20.0 * std::log10(low->value), -20.0, 0.5);
    // Samples above 0.999 count as full strength. Some must occur, but fewer than half, so fading
    // takes up most of the time.
    const auto full = std::count_if(g.begin(), g.end(), [](Gain x) { return x.value > 0.999f; });
    EXPECT_GT(full, 0);
    EXPECT_LT(full, std::ptrdiff_t(g.size() / 2));
}

TEST(Flutter, VariesAroundFullStrengthBelowTwice) {
    audio::Flutter flutter;
    flutter.start(10.0, 8000, 3);
    std::vector<Gain> g(30 * 8000);
    flutter.fill(g.data(), &Gain::value, g.size());
    double power = 0.0;
    for (Gain x : g) {
        // Every gain lies between 0 and 2, checked sample by sample.
        ASSERT_GE(x.value, 0.0f);
        ASSERT_LE(x.value, 2.0f);
        power += double(x.value) * x.value;
    }
    // A steady path and a scattered one of equal mean power, normalised to unit power.
    EXPECT_NEAR(power / double(g.size()), 1.0, 0.1);
    const auto [low, high] =
        std::minmax_element(g.begin(), g.end(), [](Gain a, Gain b) { return a.value < b.value; });
    // The swing must reach below 0.5 and above 1.4, so a nearly constant gain fails.
    EXPECT_LT(low->value, 0.5f);
    EXPECT_GT(high->value, 1.4f);
}

}  // namespace
