/*
 * Tests the band noise. A noise table is made through a configured receiver filter, and reading it
 * at a set gain must give the expected power, with no dips at its joins and the same samples
 * however the reads are cut. Static crashes must come as short bursts at the requested rate.
 */
#include "audio/band/BandNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kRate = 8000;

struct Noise {
    audio::ReceiverFilter filter;
    audio::NoiseTable table;
    Noise() {
        filter.configure(450.0 / kRate, 950.0 / kRate);
        table.make(filter, kRate, 42);
    }
};

double meanSquare(const float* x, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += double(x[i]) * x[i];
    return sum / double(n);
}

TEST(BandNoise, ReadsAtUnitPowerWithoutDipsAtTheJoins_TheSameHoweverCut) {
    const Noise noise;
    EXPECT_NEAR(meanSquare(noise.table.samples.data(), noise.table.samples.size()), 1.0, 1e-3);

    audio::NoiseReader whole;
    whole.start(noise.table, 7);
    std::vector<float> out(60 * kRate);
    whole.read(out.data(), out.size(), 0.5f);
    // Gain 0.5 scales the amplitude, so unit-power noise reads at 0.5 * 0.5 = 0.25, within 5 %.
    EXPECT_NEAR(meanSquare(out.data(), out.size()), 0.25, 0.25 * 0.05);
    // A join that dipped or swelled would show in half-second windows, which hold a few
    // hundred cycles of the band's noise.
    for (std::size_t at = 0; at + kRate / 2 <= out.size(); at += kRate / 2) {
        const double power = meanSquare(out.data() + at, kRate / 2);
        // Each window must stay between 0.15 and 0.4, that is 0.6 to 1.6 times the expected 0.25.
        ASSERT_GT(power, 0.25 * 0.6) << "at sample " << at;
        ASSERT_LT(power, 0.25 * 1.6) << "at sample " << at;
    }

    audio::NoiseReader cut;
    cut.start(noise.table, 7);
    std::vector<float> pieces(out.size());
    // Read sizes follow n -> n * 7 % 1013 + 1: 1, 8, 57, 400, 775, ... This gives pieces of 1 to
    // 1013 samples starting at uneven offsets.
    for (std::size_t at = 0, n = 1; at < pieces.size(); at += n, n = n * 7 % 1013 + 1)
        cut.read(pieces.data() + at, std::min(n, pieces.size() - at), 0.5f);
    // Equality with the single long read, sample for sample.
    EXPECT_EQ(pieces, out);
}

TEST(BandNoise, StaticCrashesComeAtTheSetRate_EachAShortBurstThenQuiet) {
    const Noise noise;
    for (double perMinute : {6.0, 30.0, 120.0}) {
        SCOPED_TRACE(testing::Message() << perMinute << " a minute");
        audio::StaticCrashes crashes;
        crashes.seed(3);
        crashes.noise().start(noise.table, 4);
        crashes.start(perMinute, 0.3f, kRate);
        constexpr int kMinutes = 10;
        std::vector<float> out(std::size_t(kMinutes) * 60 * kRate, 0.0f);
        // Blocks of 512 samples, the last one shorter.
        for (std::size_t at = 0; at < out.size(); at += 512)
            crashes.addTo(out.data() + at, std::min<std::size_t>(512, out.size() - at));
        int count = 0;
        std::size_t length = 0;
        // Runs one step past the end, so a burst that reaches the last sample is still closed and
        // counted.
        for (std::size_t i = 0; i <= out.size(); ++i) {
            if (i < out.size() && out[i] != 0.0f) {
                ++length;
                continue;
            }
            if (length == 0) continue;
            ++count;
            // Each run of nonzero samples counts as one crash. It must last about 40 to 150 ms
            // (roughly 320 to 1200 samples at 8000 Hz), with one sample of slack either way.
            ASSERT_GE(length, std::size_t(0.04 * kRate) - 1) << "a crash at " << i;
            ASSERT_LE(length, std::size_t(0.15 * kRate) + 1) << "a crash at " << i;
            length = 0;
        }
        const double expected = perMinute * kMinutes;
        // The tolerance is four times the square root of the expected count, plus one. For
        // example, 30 a minute over 10 minutes expects 300 ± 70.3.
        EXPECT_NEAR(count, expected, 4.0 * std::sqrt(expected) + 1.0);
    }
}

}  // namespace
