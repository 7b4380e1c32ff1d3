#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "measure/RhythmAnalysis.h"

namespace audio {
namespace {

engine::SenderState timingFor(engine::OutputDevice device, int wpm, int spacingWpm) {
    engine::SenderState state;
    engine::ComputeTiming(device, wpm, spacingWpm, state);
    return state;
}

// A recording of gated sines that start at phase 0, as the wave images do, with some noise.
std::vector<float> gatedTones(const std::vector<ToneSpan>& tones, double hz, int rate,
                              double totalS) {
    std::vector<float> samples(std::size_t(totalS * rate), -0.0078f);
    unsigned noise = 12345;
    for (auto& s : samples) {
        noise = noise * 1103515245 + 12345;
        s += float(int((noise >> 16) % 200) - 100) * 1e-5f;
    }
    for (const auto& tone : tones) {
        const auto first = std::size_t(std::lround(tone.startS * rate));
        const auto last = std::size_t(std::lround(tone.endS * rate));
        for (std::size_t k = first; k < last; ++k)
            samples[k] +=
                float(0.05 * std::sin(2 * std::numbers::pi * hz * double(k - first) / rate));
    }
    return samples;
}

TEST(DetectTones, FindsEdgesWithinAFifthOfAMillisecond_AtAnyPhaseOfTheEnd) {
    const std::vector<ToneSpan> sent = {
        {0.1000, 0.1830}, {0.2660, 0.5160}, {0.7660, 0.7661 + 0.083}, {1.0, 1.025}};
    for (double hz : {750.0, 600.0, 1234.0}) {
        SCOPED_TRACE(hz);
        const auto found = detectTones(gatedTones(sent, hz, 48'000, 1.2), 48'000, hz);
        ASSERT_EQ(found.size(), sent.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_NEAR(found[i].startS, sent[i].startS, 2e-4) << i;
            EXPECT_NEAR(found[i].endS, sent[i].endS, 2e-4) << i;
        }
    }
}

TEST(DetectTones, FindsNothingInSilence) {
    EXPECT_TRUE(detectTones(gatedTones({}, 750, 48'000, 0.5), 48'000, 750).empty());
    EXPECT_TRUE(detectTones({}, 48'000, 750).empty());
}

TEST(CountOutsideTones, CountsLoudSamplesBetweenTones_NotTheTonesOrTheNoiseFloor) {
    const std::vector<ToneSpan> sent = {{0.1, 0.2}, {0.3, 0.4}};
    auto samples = gatedTones(sent, 750, 48'000, 0.6);
    const auto found = detectTones(samples, 48'000, 750);
    EXPECT_EQ(countOutsideTones(samples, 48'000, found, 0.02f, 0.002), 0);
    // A stream padded with 0x00 after the text: 10 ms at full negative scale.
    std::fill(samples.begin() + 24'000, samples.begin() + 24'480, -1.0f);
    // A click in a gap, and one a millisecond after a tone's end, which the margin covers.
    samples[12'000] = 0.3f;
    samples[9'648] = 0.3f;
    EXPECT_EQ(countOutsideTones(samples, 48'000, found, 0.02f, 0.002), 481);
    // Without the tones, their own loud samples count too.
    EXPECT_GT(countOutsideTones(samples, 48'000, {}, 0.02f, 0.002), 482 + 4800);
}

TEST(NominalTimeline, FollowsTheCharacterSenderAndTheStepTimer) {
    // Sound card, 12 wpm at 3000 samples/s: dot 249 samples, dash 750, gaps 83 / 250 / 333,
    // step interval 125.
    const auto timing = timingFor(engine::OutputDevice::SoundCard, 12, 12);
    const auto tones = nominalTimeline("ea t", timing, engine::OutputDevice::SoundCard, 3000, true);
    ASSERT_EQ(tones.size(), 4u);
    const double dot = 0.083, dash = 0.250;
    // Position 0 first: a character gap and the whole step interval.
    const double e = 0.250 + 0.125 + 0.250;
    EXPECT_DOUBLE_EQ(tones[0].span.startS, e);
    EXPECT_DOUBLE_EQ(tones[0].span.endS, e + dot);
    EXPECT_EQ(tones[0].gapBefore, GapKind::None);
    // "e" is shorter than the interval, so the timer's rest comes before a's character gap.
    const double a = e + 0.125 + 0.250;
    EXPECT_DOUBLE_EQ(tones[1].span.startS, a);
    EXPECT_EQ(tones[1].gapBefore, GapKind::Char);
    EXPECT_DOUBLE_EQ(tones[2].span.startS, a + dot + 0.083);
    EXPECT_EQ(tones[2].gapBefore, GapKind::Element);
    // After a: the space's word gap and interval, then t's character gap.
    const double t = a + dot + 0.083 + dash + 0.333 + 0.125 + 0.250;
    EXPECT_NEAR(tones[3].span.startS, t, 1e-12);
    EXPECT_NEAR(tones[3].span.endS - tones[3].span.startS, dash, 1e-12);
    EXPECT_EQ(tones[3].gapBefore, GapKind::Word);
}

TEST(NominalTimeline, UsesTheSampleCountForToneLengthsAndMillisecondsForBeeps) {
    const auto card = timingFor(engine::OutputDevice::SoundCard, 12, 12);
    EXPECT_DOUBLE_EQ(
        nominalTimeline("e", card, engine::OutputDevice::SoundCard, 8334, false)[0].span.endS -
            0.250,
        691.0 / 8334);
    const auto speaker = timingFor(engine::OutputDevice::PcSpeaker, 12, 12);
    const auto beeps = nominalTimeline("t", speaker, engine::OutputDevice::PcSpeaker, 3000, false);
    EXPECT_DOUBLE_EQ(beeps[0].span.startS, 0.300);
    EXPECT_DOUBLE_EQ(beeps[0].span.endS, 0.600);
    EXPECT_THROW(nominalTimeline("<", card, engine::OutputDevice::SoundCard, 3000, false),
                 std::invalid_argument);
}

TEST(CompareRhythm, ReportsErrorsPerKindAndTheDriftOfTheLastTone) {
    const auto timing = timingFor(engine::OutputDevice::SoundCard, 12, 12);
    const auto nominal =
        nominalTimeline("ee e", timing, engine::OutputDevice::SoundCard, 3000, false);
    std::vector<ToneSpan> heard;
    for (const auto& tone : nominal) heard.push_back({tone.span.startS + 5, tone.span.endS + 5});
    heard[1].startS += 0.002;  // char gap 2 ms long, tone 2 ms short
    heard[2].endS += 0.001;    // last tone 1 ms long, word gap 2 ms short by the tone before
    heard[2].startS += 0.003;
    const RhythmReport report = compareRhythm(heard, nominal);
    EXPECT_EQ(report.expected, 3);
    EXPECT_EQ(report.detected, 3);
    EXPECT_EQ(report.tones.count, 3);
    EXPECT_NEAR(report.tones.maxAbsMs, 2.0, 1e-6);
    EXPECT_NEAR(report.tones.meanMs, (0 - 2 - 2) / 3.0, 1e-6);
    EXPECT_EQ(report.charGaps.count, 1);
    EXPECT_NEAR(report.charGaps.meanMs, 2.0, 1e-6);
    EXPECT_EQ(report.wordGaps.count, 1);
    EXPECT_NEAR(report.wordGaps.meanMs, 3.0, 1e-6);
    EXPECT_EQ(report.elementGaps.count, 0);
    EXPECT_NEAR(report.lastToneDriftMs, 3.0, 1e-6);
}

TEST(CompareRhythm, PairsByTime_SoAnExtraOrLostToneSpoilsNothingAfterIt) {
    const auto timing = timingFor(engine::OutputDevice::SoundCard, 40, 40);
    const auto nominal =
        nominalTimeline("paris paris", timing, engine::OutputDevice::SoundCard, 3000, false);
    std::vector<ToneSpan> exact;
    for (const auto& tone : nominal) exact.push_back({tone.span.startS + 2, tone.span.endS + 2});
    struct Case {
        const char* what;
        std::vector<ToneSpan> heard;
        int spurious, missing;
        double driftMs;
    };
    auto withClick = exact;  // a tone split in two by a dropout
    withClick.insert(withClick.begin() + 6, {exact[5].endS + 0.004, exact[5].endS + 0.006});
    // Copied around the lost tone: GCC 12 takes an erase here for an overflow (-Werror).
    std::vector<ToneSpan> withoutOne(exact.begin(), exact.begin() + 3);
    withoutOne.insert(withoutOne.end(), exact.begin() + 4, exact.end());
    auto shifted = exact;  // from tone 7 on, everything 30 ms later
    for (std::size_t i = 7; i < shifted.size(); ++i)
        shifted[i].startS += 0.030, shifted[i].endS += 0.030;
    auto leadingNoise = exact;
    leadingNoise.insert(leadingNoise.begin(), {0.5, 0.52});
    const Case cases[] = {
        {"exact", exact, 0, 0, 0},
        {"spurious tone", withClick, 1, 0, 0},
        {"lost tone", withoutOne, 0, 1, 0},
        {"shifted stretch", shifted, 0, 0, 30},
        {"noise before the first tone", leadingNoise, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RhythmReport report = compareRhythm(c.heard, nominal);
        EXPECT_EQ(report.expected, int(nominal.size()));
        EXPECT_EQ(report.spurious, c.spurious);
        EXPECT_EQ(report.missing, c.missing);
        EXPECT_EQ(report.matched, report.expected - c.missing);
        EXPECT_NEAR(report.tones.maxAbsMs, 0, 1e-6);
        EXPECT_NEAR(report.lastToneDriftMs, c.driftMs, 1e-6);
        // The only gap error is the one across the shift.
        const double gapError = std::max(
            {report.elementGaps.maxAbsMs, report.charGaps.maxAbsMs, report.wordGaps.maxAbsMs});
        EXPECT_NEAR(gapError, c.driftMs, 1e-6);
    }
}

TEST(ErrorStats, GivesMeanSpreadAndLargestMagnitude) {
    const double errors[] = {1, -3, 2, 0};
    const ErrorStats stats = errorStats(errors);
    EXPECT_EQ(stats.count, 4);
    EXPECT_DOUBLE_EQ(stats.meanMs, 0);
    EXPECT_DOUBLE_EQ(stats.sdMs, std::sqrt(3.5));
    EXPECT_DOUBLE_EQ(stats.maxAbsMs, 3);
}

TEST(DecodeRhythm, ReadsTheNominalTimelineBackAsText) {
    for (auto [wpm, spacing] : {std::pair{12, 12}, {40, 40}, {20, 5}}) {
        SCOPED_TRACE(wpm);
        const auto timing = timingFor(engine::OutputDevice::SoundCard, wpm, spacing);
        const auto nominal =
            nominalTimeline("paris 73 ok", timing, engine::OutputDevice::SoundCard, 8000, true);
        std::vector<ToneSpan> spans;
        for (const auto& tone : nominal) spans.push_back(tone.span);
        EXPECT_EQ(decodeRhythm(spans, timing.DotMs / 1000.0, timing.CharGapMs / 1000.0),
                  "paris 73 ok");
    }
}

}  // namespace
}  // namespace audio
