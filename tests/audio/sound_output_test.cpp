#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "audio/output/ClockDrift.h"
#include "audio/output/EspeakSpeech.h"
#include "audio/output/PcSpeaker.h"
#include "audio/output/PcSpeakerOutput.h"
#include "audio/output/PcmImage.h"
#include "audio/output/PulseOutput.h"
#include "audio/output/SquareWave.h"
#include "audio/output/Timeline.h"
#include "engine/MorseTable.h"
#include "engine/SenderState.h"
#include "engine/Timing.h"
#include "engine/UserError.h"

namespace audio {
namespace {

std::vector<std::uint8_t> image(std::int32_t rate, std::uint32_t declared, std::size_t present) {
    std::vector<std::uint8_t> bytes(46 + present, 127);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = std::uint8_t(v >> (8 * i));
    };
    std::copy_n("RIFF", 4, bytes.begin());
    std::copy_n("WAVE", 4, bytes.begin() + 8);
    std::copy_n("fmt ", 4, bytes.begin() + 12);
    std::copy_n("data", 4, bytes.begin() + 38);
    put32(24, std::uint32_t(rate));
    put32(42, declared);
    return bytes;
}

TEST(PcmImage, ReadsRateAndSamplesFromTheHeader) {
    auto bytes = image(8334, 3, 3);
    bytes[46] = 1;
    bytes[48] = 3;
    const auto pcm = parsePcmImage(bytes);
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->sampleRate, 8334);
    ASSERT_EQ(pcm->samples.size(), 3u);
    EXPECT_EQ(pcm->samples[0], 1);
    EXPECT_EQ(pcm->samples[2], 3);
}

TEST(PcmImage, CutsADataSizeLargerThanTheImage_AndRejectsBrokenHeaders) {
    EXPECT_EQ(parsePcmImage(image(3000, 1000, 10))->samples.size(), 10u);
    EXPECT_EQ(parsePcmImage(image(3000, 0, 0))->samples.size(), 0u);
    EXPECT_FALSE(parsePcmImage(image(0, 10, 10)));
    EXPECT_FALSE(parsePcmImage(image(-3000, 10, 10)));
    auto bytes = image(3000, 10, 10);
    EXPECT_FALSE(parsePcmImage(std::span(bytes).first(45)));
    bytes[0] = 'X';
    EXPECT_FALSE(parsePcmImage(bytes));
}

TEST(PcmImage, DurationIsSamplesOverRate) {
    EXPECT_EQ(durationNs(249, 3000), 83'000'000);
    EXPECT_EQ(durationNs(691, 8334), 82'913'367);  // 691 / 8334 s, rounded
    EXPECT_EQ(durationNs(0, 3000), 0);
    EXPECT_EQ(durationNs(10, 0), 0);
}

TEST(Timeline, JoinsSegmentsIssuedWithinTheSnap_AndKeepsLaterOnesWhereIssued) {
    Timeline timeline(2'000'000, 5'000'000);
    struct Case {
        std::int64_t issuedNs, durationNs, startNs;
    };
    const Case cases[] = {
        {1'000'000'000, 250'000'000, 1'000'000'000},  // first: where issued
        {1'250'100'000, 83'000'000, 1'250'000'000},   // woke 0.1 ms late: joined
        {1'335'000'000, 83'000'000, 1'333'000'000},   // 2 ms late: still joined
        {1'418'000'001, 83'000'000, 1'418'000'001},   // a step timer's wait: kept
        {1'400'000'000, 10'000'000, 1'501'000'001},   // issued early: after the last
        {1'600'000'000, 0, 1'600'000'000},            // empty segment moves nothing on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.issuedNs);
        const Placement p = timeline.place(c.issuedNs, c.durationNs);
        EXPECT_EQ(p.startNs, c.startNs);
        EXPECT_EQ(p.endNs, c.startNs + c.durationNs);
        EXPECT_EQ(timeline.endNs(), p.endNs);
    }
}

TEST(Timeline, LeavesOutHowLateTheCallerWoke_UpToTheForgiveness) {
    Timeline timeline(2'000'000, 5'000'000);
    timeline.place(0, 100'000'000);
    // Woke 4 ms late, then a 50 ms timer wait: the segment starts 50 ms after the end.
    timeline.woke(104'000'000);
    EXPECT_EQ(timeline.place(154'100'000, 10'000'000).startNs, 150'100'000);
    // Woke 4 ms late and went straight on: joined.
    timeline.woke(164'100'000);
    EXPECT_EQ(timeline.place(164'300'000, 10'000'000).startNs, 160'100'000);
    // Woke 30 ms late: only 5 ms of it is taken back.
    timeline.woke(200'100'000);
    EXPECT_EQ(timeline.place(200'100'000, 10'000'000).startNs, 195'100'000);
    // Lateness counts once: a segment issued without waiting in between gets none of it.
    EXPECT_EQ(timeline.place(220'000'000, 0).startNs, 220'000'000);
    // A device that sounds at once cannot start in the past: it starts late, at full length.
    timeline.place(230'000'000, 10'000'000);
    timeline.woke(243'000'000);
    const Placement p = timeline.place(243'100'000, 50'000'000, 243'100'000);
    EXPECT_EQ(p.startNs, 243'100'000);
    EXPECT_EQ(p.endNs, 293'100'000);
}

TEST(Timeline, PutsTheStepAfterAnAnnouncedTimerWhereItsTickWasDue) {
    Timeline timeline(2'000'000, 5'000'000);
    constexpr std::int64_t ms = 1'000'000;
    // A 250 ms character gap, then the step timer of 125 ms started as the caller woke.
    timeline.place(0, 250 * ms);
    timeline.woke(250 * ms + 300'000);
    timeline.timerStarted(250 * ms + 400'000, 125 * ms);
    // A dot within the step: joined, the timer is not due yet.
    EXPECT_EQ(timeline.place(250 * ms + 500'000, 83 * ms).startNs, 250 * ms);
    timeline.woke(333 * ms + 100'000);
    // The tick came 2 ms late and the next step took 0.5 ms to get here: neither is heard.
    EXPECT_EQ(timeline.place(377 * ms + 600'000, 250 * ms).startNs, 375 * ms);

    // A character longer than the interval: the tick was due during it, the step follows it
    // even when the work in between took longer than the snap.
    timeline.woke(625 * ms);
    timeline.timerStarted(625 * ms, 125 * ms);
    timeline.place(625 * ms + 100'000, 250 * ms);
    timeline.woke(875 * ms + 200'000);
    EXPECT_EQ(timeline.place(879 * ms, 100 * ms).startNs, 875 * ms);

    // A tick later than the forgiveness (say the box of a failure was open): where issued.
    timeline.woke(975 * ms);
    timeline.timerStarted(975 * ms, 50 * ms);
    EXPECT_EQ(timeline.place(1100 * ms, 10 * ms).startNs, 1100 * ms);
    // Announced once, used once.
    timeline.woke(1110 * ms);
    EXPECT_EQ(timeline.place(1150 * ms, 10 * ms).startNs, 1150 * ms);
    // From the first announcement on, a pause within the forgiveness is work, not meant.
    timeline.woke(1160 * ms);
    EXPECT_EQ(timeline.place(1164 * ms, 10 * ms).startNs, 1160 * ms);
    timeline.woke(1170 * ms);
    EXPECT_EQ(timeline.place(1176 * ms, 10 * ms).startNs, 1176 * ms);
}

// Drives a timeline as the window does: a step timer announced after each character's gap
// ticks the next character; the caller wakes from its wakeIndex-th wait lateNs late (or, with
// asWork, wakes in time and then works that long, a repaint say) and otherwise 0.1 ms late.
// Returns the start of every tone (silences are not heard).
std::vector<std::int64_t> keyOnTimeline(std::string_view text, std::int32_t wpm,
                                        std::int32_t spacingWpm, int wakeIndex, std::int64_t lateNs,
                                        bool asWork = false) {
    constexpr std::int64_t ms = 1'000'000;
    engine::SenderState state;
    engine::ComputeTiming(engine::OutputDevice::SoundCard, wpm, spacingWpm, state);
    const std::int64_t intervalNs = engine::StepInterval(state) * ms;
    Timeline timeline(2 * ms, 25 * ms);
    std::vector<std::int64_t> starts;
    std::int64_t now = 1000 * ms;
    std::int64_t tickNs = now;
    int wakes = 0;
    auto segment = [&](std::int32_t durationMs, bool tone) {
        const Placement p = timeline.place(now, durationMs * ms);
        if (tone) starts.push_back(p.startNs);
        const std::int64_t late = wakes++ == wakeIndex ? lateNs : 100'000;
        now = p.endNs + (asWork ? 100'000 : late);
        timeline.woke(now);
        if (asWork) now += late;
    };
    for (const char c : text) {
        // The timer fires when due, or at once when the caller comes back after that.
        now = std::max(now, tickNs) + 200'000;
        const engine::MorseCode code = engine::MorseTable::Lookup(std::uint8_t(c));
        segment(code.kind == engine::MorseKind::WordSpace ? state.WordGapMs : state.CharGapMs,
                false);
        tickNs = now + intervalNs;
        timeline.timerStarted(now, intervalNs);
        for (std::size_t i = 0; i < code.pattern.size(); ++i) {
            if (i > 0) segment(state.ElementGapMs, false);
            segment(code.pattern[i] == '.' ? state.DotMs : state.DashMs, true);
        }
    }
    return starts;
}

TEST(Timeline, StartsEveryCharacterAtItsPlace_AfterALateWakeUpAnywhere) {
    struct Speed {
        std::int32_t wpm, spacingWpm;
    };
    const std::string_view text = "eeeee paris 0";
    for (const Speed speed : {Speed{40, 40}, Speed{12, 12}, Speed{20, 5}}) {
        const auto nominal = keyOnTimeline(text, speed.wpm, speed.spacingWpm, -1, 0);
        for (const std::int64_t lateNs : {4'000'000, 8'000'000, 16'000'000}) {
            for (int wake = 0; wake < 3 * int(nominal.size()); ++wake) {
                for (const bool asWork : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << speed.wpm << "/" << speed.spacingWpm << " wpm, "
                                 << (asWork ? "worked " : "woke ") << lateNs / 1'000'000
                                 << " ms late after wait " << wake);
                    ASSERT_EQ(
                        keyOnTimeline(text, speed.wpm, speed.spacingWpm, wake, lateNs, asWork),
                        nominal);
                }
            }
        }
    }
}

TEST(ClockDrift, IgnoresBlockJitter_AndReportsASteadyDriftOnceItExceedsTheThreshold) {
    constexpr std::int64_t ms = 1'000'000;
    ClockDrift drift(4, ms + ms / 2);
    // Readings jump back by up to a 6 ms block; a stray low one is no drift either.
    const std::int64_t jitter[] = {0, -3 * ms, -6 * ms, -1 * ms, -4 * ms, -12 * ms, -2 * ms, 0};
    for (int round = 0; round < 3; ++round)
        for (std::int64_t j : jitter) EXPECT_EQ(drift.reading(-5 * ms + j), 0) << j;
    // The server reads 0.5 ms further ahead per reading: reported once 1.5 ms is exceeded.
    std::int64_t reported = 0;
    int readings = 0;
    for (std::int64_t shift = 0; reported == 0 && readings < 20; ++readings) {
        shift -= ms / 2;
        reported = drift.reading(-5 * ms + shift + jitter[readings % 8]);
    }
    EXPECT_LT(reported, -ms - ms / 2);
    EXPECT_GE(reported, -4 * ms) << "late by more than the window's lag";
    drift.corrected(reported);
    // Moved by what was reported, the readings are back at the reference.
    for (std::int64_t j : jitter) EXPECT_EQ(drift.reading(-5 * ms + j), 0);
}

// PipeWire moves its read position a quantum at a time, so readings scatter over 21 ms. Fed
// as the sound output feeds it (a reading every 200 ms or so, at any phase of the quantum,
// each correction at most 1 ms), the estimate must neither wander by itself nor lag a real
// drift of a sound card's crystal.
TEST(ClockDrift, FollowsOnlyTheRealDrift_WhenReadingsScatterOverAQuantum) {
    constexpr std::int64_t ms = 1'000'000;
    constexpr std::int64_t quantum = 21'333'333;
    struct Case {
        const char* what;
        double ppm;  // server clock against ours
    };
    for (const Case c :
         {Case{"no drift", 0.0}, Case{"100 ppm slow", 100.0}, Case{"100 ppm fast", -100.0}}) {
        SCOPED_TRACE(c.what);
        std::mt19937 random(7);
        std::uniform_int_distribution<std::int64_t> phase(0, quantum - 1);
        ClockDrift drift(16, 3 * ms, 64);
        std::int64_t appliedNs = 0;
        int corrections = 0;
        std::int64_t worstNs = 0;
        // 2000 readings, about 7 minutes of keying.
        for (int i = 0; i < 2000; ++i) {
            const auto trueNs = std::int64_t(c.ppm * 1e-6 * i * 200 * ms) - appliedNs;
            const std::int64_t reported = drift.reading(trueNs - phase(random));
            if (reported != 0) {
                const auto step = std::clamp<std::int64_t>(reported, -ms, ms);
                appliedNs += step;
                drift.corrected(step);
                ++corrections;
            }
            if (i > 200) worstNs = std::max(worstNs, std::abs(trueNs));
        }
        // The crystal moves 84 ms in those minutes; nothing else may cause a correction.
        EXPECT_LE(corrections, int(std::abs(c.ppm) * 1e-6 * 2000 * 200 + 0.5) + 1);
        EXPECT_LE(worstNs, 6 * ms);
    }
}

// A stream fed timing readings of a fake server, as the sound output feeds them: a stream whose
// place is lost is replaced by a fresh one, which reads the device where it is now.
TEST(PlaceCheck, ReplacesTheStreamOnlyWhenTheOffsetPersists) {
    constexpr std::int64_t ms = 1'000'000;
    struct Case {
        const char* what;
        std::vector<std::int64_t> strayMs;  // added to the reading at its index, 0 for none
        int jumpAt;                         // from this reading the device is 200 ms off; -1 never
        int replacements;
    };
    const Case cases[] = {
        {"one late reply", {0, 0, 0, 0, 120}, -1, 0},
        {"a stall each way, apart", {0, 0, 80, 0, -70, 0, 0, 300}, -1, 0},
        {"two late replies in a row", {0, 0, 0, 60, 95}, -1, 0},
        {"device stopped and came back elsewhere", {}, 8, 1},
        {"device stopped during a late reply", {0, 0, 0, 0, 0, 0, 0, 90}, 8, 1},
    };
    const std::int64_t jitter[] = {0, -3 * ms, -6 * ms, -1 * ms};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaceCheck place(3, 50 * ms);
        ClockDrift drift(4, 3 * ms);
        int replacements = 0;
        bool openedBeforeJump = true;
        for (int i = 0; i < 40; ++i) {
            std::int64_t offset = -5 * ms + jitter[i % 4];
            if (std::size_t(i) < c.strayMs.size()) offset += c.strayMs[i] * ms;
            if (c.jumpAt >= 0 && i >= c.jumpAt && openedBeforeJump) offset += 200 * ms;
            if (place.reading(offset)) {
                ++replacements;
                place = PlaceCheck(3, 50 * ms);
                drift = ClockDrift(4, 3 * ms);
                openedBeforeJump = false;
                continue;
            }
            if (place.usable()) {
                EXPECT_EQ(drift.reading(offset), 0) << "reading " << i;
            }
        }
        EXPECT_EQ(replacements, c.replacements);
    }
}

TEST(SquareWave, IsFullScaleAtTheGivenPitch) {
    const auto samples = squareWave(750, 100, 48'000);
    ASSERT_EQ(samples.size(), 4800u);
    int rising = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ASSERT_TRUE(samples[i] == 0 || samples[i] == 254) << i;
        if (i > 0 && samples[i] == 254 && samples[i - 1] == 0) ++rising;
    }
    EXPECT_EQ(samples[0], 254);
    EXPECT_EQ(samples[31], 254);
    EXPECT_EQ(samples[32], 0);
    EXPECT_EQ(rising, 74);  // 75 periods, the first starts high
    EXPECT_EQ(squareWave(0, 10, 48'000), std::vector<std::uint8_t>(480, 127));
    EXPECT_TRUE(squareWave(750, 0, 48'000).empty());
    EXPECT_GE(beepSampleRate(20'000), 4 * 20'000);
}

TEST(PcSpeaker, FindsNothingWhereNoDeviceReportsATone) {
    EXPECT_EQ(PcSpeaker::find("/nonexistent"), nullptr);
    EXPECT_EQ(PcSpeaker::find("/dev/null"), nullptr);
}

double elapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
}

TEST(PulseOutput, KeepsEveryLengthWithoutASoundServer) {
    PulseOutput::Options options;
    options.server = "unix:/nonexistent/dravelkine-no-server";
    PulseOutput pulse(options);
    // As the program has it on a machine whose PC speaker it may not write.
    PcSpeakerOutput output(pulse, nullptr);
    const auto tone = image(3000, 300, 300);  // 100 ms
    const auto start = std::chrono::steady_clock::now();
    output.playImage(tone);
    output.wait(50);
    output.beep(750, 60);
    output.wait(0);
    output.wait(-5);
    output.beep(750, -1);
    output.playImage(std::span<const std::uint8_t>());
    const double ms = elapsedMs(start);
    EXPECT_GE(ms, 210.0);
    EXPECT_LT(ms, 1000.0) << "a missing server must not hold the caller up";
    EXPECT_FALSE(pulse.stats().connected);
    EXPECT_EQ(output.beepDevice(), "");
}

TEST(PulseOutput, HeardEndIsTheLastToneOnTheTimelinePlusTheLatency_NotAWaitAfterIt) {
    PulseOutput::Options options;
    options.server = "unix:/nonexistent/dravelkine-no-server";
    options.latencyNs = 70'000'000;
    PulseOutput output(options);
    EXPECT_EQ(output.lastToneHeardEndNs(), std::nullopt) << "no tone yet";
    const auto steadyNs = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    const std::int64_t calledNs = steadyNs();
    output.playImage(image(3000, 150, 150));  // 50 ms
    const std::int64_t returnedNs = steadyNs();
    output.wait(40);
    // Without a server the timeline runs on the steady clock: the tone starts no earlier than
    // the call and the caller wakes no earlier than its end.
    const std::optional<std::int64_t> heardNs = output.lastToneHeardEndNs();
    ASSERT_TRUE(heardNs.has_value());
    EXPECT_GE(*heardNs - options.latencyNs, calledNs + 50'000'000);
    EXPECT_LE(*heardNs - options.latencyNs, returnedNs);
}

TEST(PulseOutput, KeepsEveryLengthOnTheBandWithoutASoundServer_AndTakesAnyConditions) {
    PulseOutput::Options options;
    options.server = "unix:/nonexistent/dravelkine-no-server";
    PulseOutput output(options);
    LiveSound live;
    live.band = BandConditions{};
    live.band->noise = true;
    live.softEdgesMs = 5;
    live.toneHz = 750;
    live.toneAmplitude = 0.5f;
    live.sampleRate = 3000;
    LiveSound tooHigh = live;
    tooHigh.toneHz = 200'000;  // no rate the band can run at carries it
    LiveSound outOfRange = live;
    outOfRange.band->snrDb = 99.0;
    const auto tone = image(3000, 300, 300);  // 100 ms
    const auto start = std::chrono::steady_clock::now();
    for (const LiveSound& sound : {live, tooHigh, outOfRange}) {
        EXPECT_NO_THROW(output.setLiveSound(sound));
        output.playImage(tone);
        output.wait(20);
        output.setLiveSound({});
    }
    const double ms = elapsedMs(start);
    EXPECT_GE(ms, 355.0);
    EXPECT_LT(ms, 1500.0);
}

TEST(Speech, StartFailureNamesTheSystemTextAndTheProgId) {
    EXPECT_EQ(engineStartFailure("No such file or directory. \r\n"),
              "No such file or directory, ProgID: \"SAPI.SpVoice\"");
    EXPECT_EQ(engine::errorBoxText(engineStartFailure("Class not registered")),
              "Class not registered, ProgID: \"SAPI.SpVoice\"");
    EXPECT_EQ(trimSystemText("Audio error...\t "), "Audio error");
    EXPECT_EQ(trimSystemText(" ."), "");
}

}  // namespace
}  // namespace audio
