/*
 * Tests the band model, which takes the wanted tone's samples and returns them with noise, fading,
 * flutter, static crashes, other stations and a receiver filter, each set in BandConditions. It
 * also tests the range check on those conditions and the list of presets. A replaced global
 * operator new counts allocations, so two tests can show that processing, and keying placed
 * stations, allocate nothing. Helpers build a keyed sine, run the model block by block, and
 * measure window RMS or single-frequency power, and each test compares those figures with the
 * setting that should produce them. Further tests check that output depends on the seed but not on
 * block size, that generate followed by mix matches process bit for bit, that nothing clips, and
 * that with every part off the input passes unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "audio/band/BandModel.h"
#include "engine/UserError.h"

// Counts every allocation in this test program, so a test can show that a stretch of code
// allocates nothing. ThreadSanitizer brings its own operator new, so it counts nothing there.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DRAVELKINE_UNDER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define DRAVELKINE_UNDER_TSAN 1
#endif

namespace {
// Atomic, so allocations made on any thread are counted without a data race.
std::atomic<long> allocations{0};
}  // namespace

#ifndef DRAVELKINE_UNDER_TSAN
// Replaces the global allocator for the whole program. A zero-size request still gets a distinct
// block by asking malloc for one byte, and failure throws bad_alloc as operator new must.
void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Memory from the counting new came from malloc, so both deletes hand it to free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#endif

namespace {

using audio::BandConditions;
using audio::BandModel;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A keyed tone: key-down and key-up alternate every keyS seconds (0: always down).
struct Keyed {
    std::vector<float> samples;
    std::vector<bool> keyDown;
};

// Builds seconds × rate samples. Sample i is key-down when floor(t / keyS) is even, so with keyS
// 0.25 the first quarter second sounds, the next is silent, and so on. Silent samples stay 0.
Keyed keyedTone(int sampleRate, double toneHz, float amplitude, double seconds, double keyS) {
    const auto n = static_cast<std::size_t>(seconds * sampleRate);
    Keyed k{std::vector<float>(n), std::vector<bool>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        k.keyDown[i] = keyS == 0.0 || static_cast<long>(t / keyS) % 2 == 0;
        if (k.keyDown[i])
            k.samples[i] = static_cast<float>(amplitude * std::sin(kTwoPi * toneHz * t));
    }
    return k;
}

// Runs the model over the input in blocks of blockSize samples.
std::vector<float> run(BandModel& model, const std::vector<float>& in,
                       std::size_t blockSize = 1000) {
    // Blocks of blockSize with a shorter last block, e.g. 2500 samples run as 1000, 1000 and 500.
    std::vector<float> out(in.size());
    for (std::size_t at = 0; at < in.size(); at += blockSize) {
        const std::size_t n = std::min(blockSize, in.size() - at);
        model.process(std::span(in).subspan(at, n), std::span(out).subspan(at, n));
    }
    return out;
}

// Root mean square over consecutive windows of windowSamples.
std::vector<double> windowRms(const std::vector<float>& y, std::size_t windowSamples) {
    std::vector<double> rms;
    // A trailing part shorter than a window is dropped.
    for (std::size_t at = 0; at + windowSamples <= y.size(); at += windowSamples) {
        double sum = 0.0;
        for (std::size_t i = at; i < at + windowSamples; ++i) sum += double(y[i]) * y[i];
        rms.push_back(std::sqrt(sum / windowSamples));
    }
    return rms;
}

double toDb(double ratio) {
    return 20.0 * std::log10(ratio);
}

// Power of y at frequencyHz (Goertzel), per sample.
double powerAt(const std::vector<float>& y, double frequencyHz, int sampleRate) {
    // Goertzel recurrence. The squared magnitude is divided by N², so it does not grow with
    // length, and a steady sine of amplitude A at frequencyHz gives about A²/4.
    const double coeff = 2.0 * std::cos(kTwoPi * frequencyHz / sampleRate);
    double s1 = 0.0;
    double s2 = 0.0;
    for (float x : y) {
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - coeff * s1 * s2) / (double(y.size()) * y.size());
}

TEST(BandModel, MeasuredSnr_MatchesSetting_WithinHalfDecibel) {
    struct Case {
        double snrDb;
        double widthHz;
    };
    const Case cases[] = {{-10.0, 3000.0}, {0.0, 3000.0}, {10.0, 500.0}, {20.0, 100.0}};
    constexpr int kRate = 8000;
    // 300 s of a 0.5-amplitude tone keyed on and off every quarter second, so half the samples are
    // key-down.
    const Keyed in = keyedTone(kRate, 700.0, 0.5f, 300.0, 0.25);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.snrDb << " dB, " << c.widthHz << " Hz");
        BandConditions conditions;
        conditions.noise = true;
        conditions.snrDb = c.snrDb;
        conditions.filterWidthHz = c.widthHz;
        conditions.seed = 11;
        BandModel model(conditions, kRate, 700.0, 0.5f);
        const std::vector<float> out = run(model, in.samples);
        double down = 0.0;
        double up = 0.0;
        std::size_t downCount = 0;
        std::size_t upCount = 0;
        // The first second lets the filter settle.
        for (std::size_t i = kRate; i < out.size(); ++i) {
            const double p = double(out[i]) * out[i];
            if (in.keyDown[i]) {
                down += p;
                ++downCount;
            } else {
                up += p;
                ++upCount;
            }
        }
        const double gapPower = up / upCount;
        // Key-down power holds signal plus noise, and gap power holds noise alone, so the
        // difference is the signal. For example, 0.011 down and 0.001 in the gaps give
        // 10·log10(10) = 10 dB.
        const double measuredDb = 10.0 * std::log10((down / downCount - gapPower) / gapPower);
        EXPECT_NEAR(measuredDb, c.snrDb, 0.5);
    }
}

TEST(BandModel, SineFading_HasSetDepthAndPeriod) {
    struct Case {
        double depthDb;
        double periodS;
    };
    const Case cases[] = {{3.0, 2.0}, {10.0, 5.0}, {30.0, 12.0}};
    constexpr int kRate = 8000;
    // 60 s of steady tone, so every change in level comes from the fading.
    const Keyed in = keyedTone(kRate, 700.0, 0.5f, 60.0, 0.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depthDb << " dB every " << c.periodS << " s");
        BandConditions conditions;
        conditions.fading = true;
        conditions.fadingShape = audio::FadingShape::Sine;
        conditions.fadingDepthDb = c.depthDb;
        conditions.fadingPeriodS = c.periodS;
        BandModel model(conditions, kRate, 700.0, 0.5f);
        // 10 ms windows hold exactly seven cycles of the tone.
        const std::vector<double> rms = windowRms(run(model, in.samples), kRate / 100);
        const auto [low, high] = std::minmax_element(rms.begin(), rms.end());
        // The depth is the ratio of the loudest to the quietest 10 ms window, in decibels.
        EXPECT_NEAR(toDb(*high / *low), c.depthDb, 0.3);
        // Period: the time between downward crossings of the middle level.
        const double middle = toDb(*high) - c.depthDb / 2.0;
        std::vector<double> crossingsS;
        for (std::size_t i = 1; i < rms.size(); ++i) {
            if (toDb(rms[i - 1]) >= middle && toDb(rms[i]) < middle) crossingsS.push_back(i * 0.01);
        }
        ASSERT_GE(crossingsS.size(), 3u);
        // Mean spacing of the crossings: with 11 crossings, the first at 1.0 s and the last at
        // 51.0 s, (51 - 1) / 10 gives 5 s.
        const double periodS =
            (crossingsS.back() - crossingsS.front()) / double(crossingsS.size() - 1);
        EXPECT_NEAR(periodS, c.periodS, 0.02 * c.periodS);
    }
}

TEST(BandModel, RandomFading_SpansSetDepth_AndFadesAtAboutThePeriod) {
    constexpr int kRate = 8000;
    const Keyed in = keyedTone(kRate, 700.0, 0.5f, 600.0, 0.0);
    for (double periodS : {4.0, 15.0}) {
        SCOPED_TRACE(testing::Message() << periodS << " s");
        BandConditions conditions;
        conditions.fading = true;
        conditions.fadingDepthDb = 20.0;
        conditions.fadingPeriodS = periodS;
        conditions.seed = 3;
        BandModel model(conditions, kRate, 700.0, 0.5f);
        const std::vector<double> rms = windowRms(run(model, in.samples), kRate / 100);
        // RMS of the unfaded 0.5-amplitude tone after the output gain: about 0.354 × outputGain.
        const double fullRms = 0.5 * model.outputGain() / std::numbers::sqrt2;
        const auto [low, high] = std::minmax_element(rms.begin(), rms.end());
        // Over 600 s the random fading must reach both full strength and the set depth, each
        // within 0.1 dB.
        EXPECT_NEAR(toDb(*high / fullRms), 0.0, 0.1);
        EXPECT_NEAR(toDb(*low / fullRms), -20.0, 0.1);
        // Fades: drops below -10 dB after having been above -3 dB.
        int fades = 0;
        bool armed = true;
        for (double r : rms) {
            const double db = toDb(r / fullRms);
            // Counts a fade when the level drops below -10 dB, then counts no more until it has
            // risen above -3 dB, so a dip wandering around -10 dB counts once.
            if (armed && db < -10.0) {
                ++fades;
                armed = false;
            } else if (db > -3.0) {
                armed = true;
            }
        }
        // For example, 40 fades in 600 s give 15 s, inside the accepted 7.5 to 30 s for a 15 s
        // period.
        const double meanS = 600.0 / fades;
        EXPECT_GT(meanS, periodS / 2.0);
        EXPECT_LT(meanS, periodS * 2.0);
    }
}

TEST(BandModel, Flutter_VariesTheToneAtTheSetRate) {
    constexpr int kRate = 8000;
    const Keyed in = keyedTone(kRate, 700.0, 0.5f, 60.0, 0.0);
    for (double flutterHz : {5.0, 20.0}) {
        SCOPED_TRACE(testing::Message() << flutterHz << " Hz");
        BandConditions conditions;
        conditions.flutter = true;
        conditions.flutterHz = flutterHz;
        BandModel model(conditions, kRate, 700.0, 0.5f);
        // 5 ms windows: three and a half cycles, fine enough for 20 Hz.
        const std::vector<double> rms = windowRms(run(model, in.samples), kRate / 200);
        double mean = 0.0;
        for (double r : rms) mean += r;
        mean /= rms.size();
        int upward = 0;
        // Counts upward crossings of the mean level. At 5 Hz flutter, 2.5 to 10 crossings per
        // second are accepted.
        for (std::size_t i = 1; i < rms.size(); ++i) upward += rms[i - 1] < mean && rms[i] >= mean;
        const double crossingsPerS = upward / 60.0;
        EXPECT_GT(crossingsPerS, flutterHz / 2.0);
        EXPECT_LT(crossingsPerS, flutterHz * 2.0);
    }
}

TEST(BandModel, StaticCrashes_ComeAtTheSetRate) {
    struct Case {
        double perMinute;
        double minutes;
    };
    const Case cases[] = {{6.0, 30.0}, {40.0, 10.0}, {120.0, 5.0}};
    constexpr int kRate = 8000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.perMinute << " per minute");
        BandConditions conditions;
        conditions.statics = true;
        conditions.crashesPerMinute = c.perMinute;
        conditions.crashStrengthDb = 0.0;
        conditions.filterWidthHz = 1000.0;
        // Silence goes in, so everything measured is background; the third argument gives a 900 Hz
        // tone and the filter is 1000 Hz wide.
        BandModel model(conditions, kRate, 900.0, 0.5f);
        const std::vector<float> silence(static_cast<std::size_t>(c.minutes * 60.0 * kRate));
        const std::vector<double> rms = windowRms(run(model, silence), kRate / 200);
        // A crash starts at the rms of the wanted tone; it counts when the level rises above
        // a third of that after 10 ms below a tenth.
        const double crashRms = 0.5 * model.outputGain() / std::numbers::sqrt2;
        int crashes = 0;
        int quietWindows = 0;
        bool armed = true;
        for (double r : rms) {
            // Counts consecutive 5 ms windows below a tenth of the tone level; two of them make
            // the 10 ms needed to re-arm.
            quietWindows = r < crashRms / 10.0 ? quietWindows + 1 : 0;
            if (quietWindows >= 2) armed = true;
            if (armed && r > crashRms / 3.0) {
                ++crashes;
                armed = false;
            }
        }
        const double expected = c.perMinute * c.minutes;
        // Tolerance of four times the square root of the expected count: 6 per minute for 30
        // minutes gives 180, give or take about 54.
        EXPECT_NEAR(crashes, expected, 4.0 * std::sqrt(expected));
    }
}

TEST(BandModel, OtherStations_ShowAsSpectralPeaksAtTheirOffsets) {
    constexpr int kRate = 8000;
    constexpr double kToneHz = 900.0;
    const double offsetsHz[] = {-600.0, -250.0, 120.0, 400.0, 750.0};
    BandConditions conditions;
    conditions.filterWidthHz = 3000.0;
    conditions.stationCount = 5;
    // Station speeds 15, 20, 25, 30 and 35 wpm, all at -6 dB.
    for (std::size_t i = 0; i < 5; ++i)
        conditions.stations[i] = audio::OtherStation{offsetsHz[i], 15.0 + 5.0 * i, -6.0};
    conditions.seed = 5;
    BandModel model(conditions, kRate, kToneHz, 0.5f);
    const std::vector<float> out = run(model, std::vector<float>(30 * kRate));

    std::vector<double> spectrum;
    constexpr double kFromHz = 200.0;
    constexpr double kStepHz = 2.0;
    // 801 Goertzel probes from 200 to 1800 Hz in 2 Hz steps.
    for (double f = kFromHz; f <= 1800.0; f += kStepHz) spectrum.push_back(powerAt(out, f, kRate));
    // The five strongest local maxima.
    std::vector<std::pair<double, double>> peaks;  // power, frequency
    // A strict rise on the left and a non-strict fall on the right, so a flat top of two equal
    // points counts once.
    for (std::size_t i = 1; i + 1 < spectrum.size(); ++i) {
        if (spectrum[i] > spectrum[i - 1] && spectrum[i] >= spectrum[i + 1])
            peaks.emplace_back(spectrum[i], kFromHz + kStepHz * i);
    }
    // Pairs compare power first, and reverse iterators sort them loudest first.
    std::sort(peaks.rbegin(), peaks.rend());
    ASSERT_GE(peaks.size(), 5u);
    for (double offsetHz : offsetsHz) {
        SCOPED_TRACE(testing::Message() << "offset " << offsetHz << " Hz");
        const double wantedHz = kToneHz + offsetHz;
        // Each station's tone, e.g. 900 - 600 = 300 Hz, must lie within one step of one of the
        // five strongest peaks.
        EXPECT_TRUE(std::any_of(peaks.begin(), peaks.begin() + 5, [&](const auto& p) {
            return std::abs(p.second - wantedHz) <= kStepHz;
        }));
    }
}

TEST(BandModel, OtherStation_KeysDotsAndDashesWithAnUnevenHand) {
    constexpr int kRate = 8000;
    constexpr double kDotMs = 60.0;
    BandConditions conditions;
    conditions.filterWidthHz = 3000.0;
    conditions.stationCount = 1;
    // A station's unit is 1000 / wpm ms.
    conditions.stations[0] = audio::OtherStation{300.0, 1000.0 / kDotMs, 0.0};
    BandModel model(conditions, kRate, 700.0, 0.5f);
    // 1 ms windows hold one cycle of the station's 1000 Hz tone.
    const std::vector<double> rms = windowRms(run(model, std::vector<float>(60 * kRate)), 8);
    // Half the loudest window's level separates marks from gaps.
    const double half = *std::max_element(rms.begin(), rms.end()) / 2.0;
    std::vector<double> dotsMs;
    std::vector<double> dashesMs;
    int markMs = 0;
    for (double r : rms) {
        if (r >= half) {
            ++markMs;
            continue;
        }
        if (markMs == 0) continue;
        SCOPED_TRACE(testing::Message() << "a mark of " << markMs << " ms");
        // The hand varies every element by up to a tenth; the windows add a millisecond.
        if (markMs < 2.0 * kDotMs) {
            EXPECT_GE(markMs, 0.9 * kDotMs - 1.0);
            EXPECT_LE(markMs, 1.1 * kDotMs + 1.0);
            dotsMs.push_back(markMs);
        } else {
            EXPECT_GE(markMs, 2.7 * kDotMs - 1.0);
            EXPECT_LE(markMs, 3.3 * kDotMs + 1.0);
            dashesMs.push_back(markMs);
        }
        markMs = 0;
    }
    ASSERT_GT(dotsMs.size(), 20u);
    ASSERT_GT(dashesMs.size(), 20u);
    const auto [shortest, longest] = std::minmax_element(dotsMs.begin(), dotsMs.end());
    // Dots must spread by more than 6 ms, so the hand really varies.
    EXPECT_GT(*longest - *shortest, 0.1 * kDotMs);
}

TEST(BandModel, NarrowFilter_AttenuatesAStationOutsideIt) {
    constexpr int kRate = 8000;
    double power[2] = {};
    const double widthsHz[] = {3000.0, 200.0};
    for (int i = 0; i < 2; ++i) {
        BandConditions conditions;
        conditions.filterWidthHz = widthsHz[i];
        conditions.stationCount = 1;
        conditions.stations[0] = audio::OtherStation{500.0, 25.0, 0.0};
        BandModel model(conditions, kRate, 700.0, 0.5f);
        const std::vector<float> out = run(model, std::vector<float>(20 * kRate));
        // The station sounds at 700 + 500 = 1200 Hz; its power is measured there under each filter
        // width.
        power[i] = powerAt(out, 1200.0, kRate);
    }
    // The narrow filter must leave at least 30 dB less power at 1200 Hz.
    EXPECT_LT(10.0 * std::log10(power[1] / power[0]), -30.0);
}

// The contest preset with fading and flutter also switched on and the caller's seed.
BandConditions everythingOn(std::uint64_t seed) {
    BandConditions c = *audio::findBandPreset("Contest pile-up");
    c.fading = true;
    c.flutter = true;
    c.seed = seed;
    return c;
}

TEST(BandModel, SameSeed_GivesSameSamples_WhateverTheBlockSize) {
    constexpr int kRate = 8000;
    const Keyed in = keyedTone(kRate, 700.0, 0.5f, 10.0, 0.06);
    BandModel first(everythingOn(7), kRate, 700.0, 0.5f);
    BandModel again(everythingOn(7), kRate, 700.0, 0.5f);
    BandModel other(everythingOn(8), kRate, 700.0, 0.5f);
    const std::vector<float> a = run(first, in.samples, 4096);
    const std::vector<float> b = run(again, in.samples, 1);
    const std::vector<float> c = run(other, in.samples, 4096);
    // 4096-sample blocks and single-sample blocks must give the same bits.
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float)));
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i) differing += a[i] != c[i];
    // Another seed must change more than 90% of the 80000 samples.
    EXPECT_GT(differing, a.size() * 9 / 10);
}

// A live output generates the band ahead and mixes the tones in as they come: what it gets
// must be what a file gets.
TEST(BandModel, GenerateThenMix_GivesProcessBitForBit) {
    constexpr int kRate = 8000;
    const Keyed in = keyedTone(kRate, 700.0, 0.9f, 5.0, 0.06);
    // Runs once with almost every part on and once with every part off.
    for (const BandConditions& conditions : {everythingOn(3), BandConditions{}}) {
        BandModel whole(conditions, kRate, 700.0, 0.9f);
        BandModel halves(conditions, kRate, 700.0, 0.9f);
        const std::vector<float> expected = run(whole, in.samples, 700);
        std::vector<float> background(in.samples.size());
        // generate gives the background and a per-sample gain for the wanted signal; mix then
        // combines each input sample with them.
        std::vector<BandModel::WantedGain> gains(in.samples.size());
        // Blocks of 333 here against 700 in the whole run, so the match also holds across
        // different cuts.
        for (std::size_t at = 0; at < in.samples.size(); at += 333) {
            const std::size_t n = std::min<std::size_t>(333, in.samples.size() - at);
            halves.generate(std::span(background).subspan(at, n), std::span(gains).subspan(at, n));
        }
        std::vector<float> mixed(in.samples.size());
        for (std::size_t i = 0; i < mixed.size(); ++i)
            mixed[i] = halves.mix(in.samples[i], background[i], gains[i]);
        EXPECT_EQ(0, std::memcmp(expected.data(), mixed.data(), mixed.size() * sizeof(float)));
    }
}

TEST(BandModel, Process_AllocatesNothing) {
#ifdef DRAVELKINE_UNDER_TSAN
    GTEST_SKIP() << "allocations are not counted under ThreadSanitizer";
#endif
    constexpr int kRate = 48000;
    const Keyed in = keyedTone(kRate, 700.0, 0.5f, 20.0, 0.05);
    std::vector<float> out(in.samples.size());
    BandModel model(everythingOn(4), kRate, 700.0, 0.5f);
    // Only the process calls lie in the counted stretch: 2000 blocks of 480 samples, 10 ms each at
    // 48000/s.
    const long before = allocations.load();
    for (std::size_t at = 0; at < in.samples.size(); at += 480) {
        model.process(std::span(in.samples).subspan(at, 480), std::span(out).subspan(at, 480));
    }
    EXPECT_EQ(allocations.load(), before);
}

TEST(BandModel, PlacedStations_KeyTheirTextsWhileItRuns_AllocatingNothingThere) {
#ifdef DRAVELKINE_UNDER_TSAN
    GTEST_SKIP() << "allocations are not counted under ThreadSanitizer";
#endif
    constexpr int kRate = 8000;
    BandModel model(everythingOn(4), kRate, 700.0, 0.5f);
    // Shared pointers, so both the model and the test hold the keyers and the test can check them
    // afterwards.
    std::vector<std::shared_ptr<audio::StationKeyer>> callers;
    for (int i = 0; i < 3; ++i) {
        callers.push_back(std::make_shared<audio::StationKeyer>(
            audio::StationFist{28.0 + 3.0 * i, 0.0, -100.0 + 80.0 * i, -3.0, 0.1, 7u + i}, kRate));
        ASSERT_TRUE(model.addStation(callers.back()));
    }
    const std::vector<float> silence(kRate / 10);
    std::vector<float> out(silence.size());
    const long before = allocations.load();
    std::int64_t at = 0;
    for (int block = 0; block < 200; ++block, at += std::int64_t(silence.size())) {
        // A window queues the callers' next texts as the model runs.
        if (block % 40 == 0)
            for (auto& caller : callers) caller->queue("k1a 5nn", at + kRate);
        model.process(silence, out);
    }
    EXPECT_EQ(allocations.load(), before);
    for (const auto& caller : callers) {
        EXPECT_TRUE(caller->finished());
        // After 200 blocks at is 160000, and each keyer has rendered exactly that far, so the
        // model drove every added station through every block.
        EXPECT_EQ(caller->renderedTo(), at);
    }

    BandModel clean(BandConditions{}, kRate, 700.0, 0.5f);
    // A model with every part off refuses the station and returns false.
    EXPECT_FALSE(clean.addStation(callers.front())) << "every part off: the input alone";
}

TEST(BandModel, NoSampleClips_UnderAnyPresetOrTheHarshestSettings) {
    std::vector<std::pair<std::string, BandConditions>> cases;
    // Every preset with its own settings.
    for (const audio::BandPreset& p : audio::bandPresets())
        cases.emplace_back(std::string(p.name), p.conditions);
    BandConditions harsh = everythingOn(9);
    harsh.snrDb = -10.0;
    harsh.crashesPerMinute = 120.0;
    harsh.crashStrengthDb = 20.0;
    harsh.filterWidthHz = 3000.0;
    // Every station slot gets 10 dB, the most validate accepts.
    for (audio::OtherStation& s : harsh.stations) s.strengthDb = 10.0;
    cases.emplace_back("harshest", harsh);
    for (int sampleRate : {8000, 48000}) {
        const Keyed in = keyedTone(sampleRate, 700.0, 1.0f, 30.0, 0.05);
        for (const auto& [name, conditions] : cases) {
            SCOPED_TRACE(testing::Message() << name << " at " << sampleRate);
            BandModel model(conditions, sampleRate, 700.0, 1.0f);
            const std::vector<float> out = run(model, in.samples);
            // !(|y| < 1) also counts a NaN as a clipped sample.
            EXPECT_EQ(0, std::count_if(out.begin(), out.end(),
                                       [](float y) { return !(std::fabs(y) < 1.0f); }));
            // The output must not be squashed to near silence either.
            EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.05f);
        }
    }
}

TEST(BandModel, EveryPartOff_LeavesInputBitExact) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::vector<float> in(5000);
    for (float& x : in) x = sample(rng);
    // Exact full-scale values at the start show that even ±1 passes untouched.
    in[0] = 1.0f;
    in[1] = -1.0f;
    // These figures change while every part's switch stays off, so nothing may apply. The station
    // strength is set while stationCount keeps its default.
    BandConditions notParts;
    notParts.filterWidthHz = 100.0;
    notParts.seed = 99;
    notParts.snrDb = -10.0;
    notParts.stations[0].strengthDb = 10.0;
    for (const BandConditions& conditions : {BandConditions{}, notParts}) {
        BandModel model(conditions, 48000, 700.0, 0.5f);
        // With nothing applied the output gain is exactly 1.
        EXPECT_EQ(model.outputGain(), 1.0f);
        const std::vector<float> out = run(model, in, 333);
        EXPECT_EQ(0, std::memcmp(in.data(), out.data(), in.size() * sizeof(float)));
        std::vector<float> inPlace = in;
        // The same span serves as input and output.
        model.process(inPlace, inPlace);
        EXPECT_EQ(0, std::memcmp(in.data(), inPlace.data(), in.size() * sizeof(float)));
    }
}

TEST(BandConditions, Validate_RejectsEachSettingOutOfRange) {
    // Each breaker pushes one setting just outside its range. The comma operator sets the station
    // count and one station's field in a single statement.
    const std::vector<void (*)(BandConditions&)> breakers = {
        [](BandConditions& c) { c.filterWidthHz = 99.0; },
        [](BandConditions& c) { c.filterWidthHz = 3001.0; },
        [](BandConditions& c) { c.snrDb = -10.5; },
        [](BandConditions& c) { c.snrDb = 40.5; },
        [](BandConditions& c) { c.fadingDepthDb = 31.0; },
        [](BandConditions& c) { c.fadingPeriodS = 1.0; },
        [](BandConditions& c) { c.flutterHz = 21.0; },
        [](BandConditions& c) { c.crashesPerMinute = 0.0; },
        [](BandConditions& c) { c.crashStrengthDb = NAN; },
        [](BandConditions& c) { c.stationCount = 6; },
        [](BandConditions& c) { c.stationCount = -1; },
        [](BandConditions& c) { c.stationCount = 1, c.stations[0].offsetHz = 40.0; },
        [](BandConditions& c) { c.stationCount = 1, c.stations[0].offsetHz = -801.0; },
        [](BandConditions& c) { c.stationCount = 1, c.stations[0].wpm = 36.0; },
        [](BandConditions& c) { c.stationCount = 2, c.stations[1].strengthDb = 11.0; },
    };
    for (std::size_t i = 0; i < breakers.size(); ++i) {
        SCOPED_TRACE(i);
        BandConditions c;
        breakers[i](c);
        EXPECT_THROW(c.validate(), engine::UserError);
    }
    // -800 Hz, 3000 Hz and -10 dB are accepted, so these limits are inclusive.
    BandConditions edges;
    edges.stationCount = 1;
    edges.stations[0].offsetHz = -800.0;
    edges.filterWidthHz = 3000.0;
    edges.snrDb = -10.0;
    EXPECT_NO_THROW(edges.validate());
}

TEST(BandConditions, Presets_AreNamedValidAndSwitchSomethingOn) {
    // The presets must appear in exactly this order with exactly these names.
    const char* names[] = {"Quiet band", "Weak signal",   "Summer static",
                           "Busy band",  "Polar flutter", "Contest pile-up"};
    ASSERT_EQ(audio::bandPresets().size(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(audio::bandPresets()[i].name, names[i]);
        const BandConditions* c = audio::findBandPreset(names[i]);
        ASSERT_NE(c, nullptr);
        EXPECT_NO_THROW(c->validate());
        EXPECT_TRUE(c->anyPartOn());
    }
    // Lookup is by exact name, so a difference in case finds nothing.
    EXPECT_EQ(audio::findBandPreset("quiet band"), nullptr);
}

}  // namespace
