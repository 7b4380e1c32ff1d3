/*
 * Checks the station keyer, which turns queued text into keyed tone placed at given sample
 * positions and writes it block by block through a carrier into an output buffer. Each test queues
 * texts and renders them with the render helper or direct addTo calls. It then reads the samples
 * back as runs of sound and silence to check timing. Covered are exact dot, dash and space ratios
 * at several rates, the placement of texts queued one after another, seeded jitter, texts queued
 * from another thread during rendering, and refusal of settings it cannot key.
 */
#include "audio/band/StationKeyer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/MorseTable.h"
#include "support/KeyedRuns.h"

namespace {

using audio::StationCarrier;
using audio::StationFist;
using audio::StationKeyer;

// Every carrier in these tests sounds at this frequency.
constexpr double kToneHz = 700.0;

// Renders samples [0, length) in blocks of blockSize.
std::vector<float> render(StationKeyer& keyer, StationCarrier& carrier, std::int64_t length,
                          std::size_t blockSize = 1000) {
    // The buffer starts zeroed and goes to addTo one block at a time, each with the absolute index
    // of its first sample; the last block is shorter when length is not a multiple of blockSize.
    std::vector<float> out(static_cast<std::size_t>(length));
    for (std::size_t at = 0; at < out.size(); at += blockSize) {
        const std::size_t n = std::min(blockSize, out.size() - at);
        keyer.addTo(std::span(out).subspan(at, n), static_cast<std::int64_t>(at), carrier);
    }
    return out;
}

using testsupport::KeyedRun;

// Passes the keyer's edge length as the edge argument of the shared run finder.
std::vector<KeyedRun> runsOf(const std::vector<float>& samples, std::int32_t edge) {
    return testsupport::keyedRuns(std::span<const float>(samples), edge);
}

TEST(StationKeyer, KeysTheTextWithExactOneThreeSevenRatios_MeasuredFromTheSamples) {
    struct Case {
        std::int32_t sampleRate;
        double wpm;
        double spacingWpm;
    };
    const Case cases[] = {
        {8000, 20.0, 0.0}, {44100, 23.0, 0.0}, {48000, 30.0, 12.0}, {11025, 15.0, 0.0}};
    const std::string text = "cq de K1ABC/p 5nn 73?";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.sampleRate << "/s, " << c.wpm << " wpm, spacing " << c.spacingWpm);
        // The fifth field is the jitter share, zero here, and the sixth the seed, as the jitter
        // and refusal tests use them.
        StationKeyer keyer(StationFist{c.wpm, c.spacingWpm, 300.0, -6.0, 0.0, 9}, c.sampleRate);
        const std::int64_t unit = keyer.unitSamples();
        const std::int64_t spacing = keyer.spacingUnitSamples();
        // A unit is sampleRate / wpm samples, rounded: 8000 / 20 gives 400, and 44100 / 23 =
        // 1917.39 gives 1917.
        EXPECT_EQ(unit, std::llround(c.sampleRate / c.wpm));
        // A lead of a tenth of a second, 800 samples at 8000/s, so the first run is a known
        // stretch of silence.
        const std::int64_t start = c.sampleRate / 10;
        // queue returns the end sample, which is checked below to be the first silent sample after
        // the text.
        const std::int64_t end = keyer.queue(text, start);
        StationCarrier carrier = keyer.cleanCarrier(kToneHz, 0.5f);
        // Renders a second past the end so the last run is silence.
        const std::vector<float> samples = render(keyer, carrier, end + c.sampleRate);

        // A mark sounds its length and the falling edge after it; a gap is silent for the
        // rest of its length.
        const std::int32_t tail = keyer.edgeSamples() - 1;
        const std::vector<KeyedRun> runs = runsOf(samples, keyer.edgeSamples());
        // At least the lead silence, one mark and the trailing silence.
        ASSERT_GE(runs.size(), 3u);
        ASSERT_FALSE(runs.front().sound);
        EXPECT_EQ(runs.front().length, start);
        ASSERT_FALSE(runs.back().sound);
        EXPECT_EQ(runs.back().first, end) << "the end is the first silent sample";
        // Keeps only the runs between the lead silence and the trailing silence.
        const std::vector<KeyedRun> keying(runs.begin() + 1, runs.end() - 1);
        EXPECT_EQ(testsupport::readKeying(keying, unit, spacing, tail),
                  testsupport::morsePatterns("cq de k1abc/p 5nn 73?"))
            << "capitals key as small letters";
        // Once everything has been rendered past its end, the keyer reports itself finished.
        EXPECT_TRUE(keyer.finished());
    }
}

TEST(StationKeyer, QueuedTextsStartAtTheirMoment_OrAWordSpaceAfterTheTextBefore) {
    constexpr std::int32_t kRate = 8000;
    // 20 wpm at 8000/s with no jitter gives a unit of 400 samples.
    StationKeyer keyer(StationFist{20.0, 0.0, 0.0, 0.0, 0.0, 1}, kRate);
    const std::int64_t unit = keyer.unitSamples();
    const std::int64_t tail = keyer.edgeSamples() - 1;
    EXPECT_EQ(keyer.endSample(), 0);
    // A text of spaces alone returns 0 and leaves endSample at 0.
    EXPECT_EQ(keyer.queue("  ", 100), 0) << "nothing to key: nothing queued";

    // "e" is one dot; "t" one dash.
    struct Step {
        const char* text;
        std::int64_t start;
        std::int64_t heardFrom;  // its first sample that sounds
        std::int64_t end;
    };
    const std::int64_t e1 = 1000;
    // The "e" mark ends at 1000 + 400 = 1400, and seven units of word space after it give 4200,
    // where the "T" asked for at 1500 must start.
    const std::int64_t t2 = e1 + unit + 7 * unit;  // asked for earlier than that
    const std::int64_t e3 = 20000;                 // asked for well after the one before
    const Step steps[] = {
        {"e", e1, e1, e1 + unit + tail},
        {"T", 1500, t2, t2 + 3 * unit + tail},
        {"E", e3, e3, e3 + unit + tail},
    };
    // Each step's end is its sounding start plus its mark (one unit for "e", three for "T") plus
    // the falling edge tail.
    for (const Step& step : steps) EXPECT_EQ(keyer.queue(step.text, step.start), step.end);
    EXPECT_EQ(keyer.endSample(), steps[2].end);
    EXPECT_EQ(keyer.waiting(), 3u);

    StationCarrier carrier = keyer.cleanCarrier(kToneHz, 0.5f);
    std::vector<float> samples(25000);
    // Renders exactly up to the end of the "T".
    keyer.addTo(std::span(samples).first(steps[1].end), 0, carrier);
    EXPECT_FALSE(keyer.finished());
    EXPECT_EQ(keyer.waiting(), 2u) << "the first text is given back once keyed";
    // Renders the rest, passing the offset so the keyer sees one continuous sample index across
    // the two calls.
    keyer.addTo(std::span(samples).subspan(steps[1].end), steps[1].end, carrier);
    EXPECT_TRUE(keyer.finished());
    EXPECT_EQ(keyer.renderedTo(), 25000);

    const std::vector<KeyedRun> sounds =
        testsupport::soundingRuns(runsOf(samples, keyer.edgeSamples()));
    ASSERT_EQ(sounds.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(steps[i].text);
        EXPECT_EQ(sounds[i].first, steps[i].heardFrom);
        EXPECT_EQ(sounds[i].first + sounds[i].length, steps[i].end);
    }
}

TEST(StationKeyer, Jitter_StaysWithinItsShare_FollowsTheSeed_AndTheEndIsStillKnown) {
    constexpr std::int32_t kRate = 8000;
    const std::string text = "eeeeeeeeee tttttttttt eeeeeeeeee tttttttttt";
    // Builds a fresh keyer on every call, so two calls with the same seed start from the same
    // state; end receives what queue returned.
    auto keyed = [&](std::uint64_t seed, std::size_t blockSize, std::int64_t* end) {
        StationKeyer keyer(StationFist{20.0, 0.0, 200.0, 0.0, 0.2, seed}, kRate);
        *end = keyer.queue(text, 0);
        StationCarrier carrier = keyer.cleanCarrier(kToneHz, 0.5f);
        return render(keyer, carrier, *end + kRate, blockSize);
    };
    std::int64_t end = 0;
    std::int64_t otherEnd = 0;
    const std::vector<float> samples = keyed(3, 1000, &end);
    // Blocks of 77 must give the same samples as blocks of 1000, so the jitter drawn cannot depend
    // on where the blocks are cut.
    EXPECT_EQ(keyed(3, 77, &otherEnd), samples) << "the same seed, cut otherwise";
    EXPECT_EQ(otherEnd, end);
    EXPECT_NE(keyed(4, 1000, &otherEnd), samples);

    // A keyer with no jitter, used only for the unit and edge length to measure the jittered
    // samples against.
    StationKeyer plain(StationFist{20.0, 0.0, 200.0, 0.0, 0.0, 3}, kRate);
    const std::int64_t unit = plain.unitSamples();
    const std::int32_t tail = plain.edgeSamples() - 1;
    const std::vector<KeyedRun> runs = runsOf(samples, plain.edgeSamples());
    ASSERT_FALSE(runs.back().sound);
    EXPECT_EQ(runs.back().first, end);
    // At 20 wpm, 0.2 × 400 = 80, so a mark may stray up to 81 samples from its nominal length.
    const auto limit = static_cast<std::int64_t>(0.2 * unit) + 1;
    std::int64_t shortestDot = INT64_MAX;
    std::int64_t longestDot = 0;
    for (const KeyedRun& run : runs) {
        if (!run.sound) continue;
        const std::int64_t mark = run.length - tail;
        // Marks shorter than two units count as dots (400 samples nominal), the rest as dashes
        // (1200).
        const std::int64_t nominal = mark < 2 * unit ? unit : 3 * unit;
        EXPECT_LE(std::abs(mark - nominal), limit) << "a mark at " << run.first;
        if (nominal == unit) {
            shortestDot = std::min(shortestDot, mark);
            longestDot = std::max(longestDot, mark);
        }
    }
    // Dots must spread by more than a tenth of a unit, 40 samples, so the jitter really shows.
    EXPECT_GT(longestDot - shortestDot, unit / 10);
}

TEST(StationKeyer, TextsQueuedFromAnotherThreadWhileItRenders_SoundAsIfQueuedBefore) {
    constexpr std::int32_t kRate = 8000;
    constexpr int kTexts = 100;  // three times round the ring
    const StationFist fist{35.0, 0.0, 100.0, 0.0, 0.1, 11};
    // Even i gives a longer text and odd i a short one, e.g. i = 4 gives "tu 5nn4" and i = 7 gives
    // "r7".
    auto textOf = [](int i) {
        return std::string(i % 2 == 0 ? "tu 5nn" : "r") + char('0' + i % 10);
    };

    // The same texts on one thread, each queued as soon as the ring has room.
    StationKeyer before(fist, kRate);
    StationCarrier beforeCarrier = before.cleanCarrier(kToneHz, 0.5f);
    std::vector<float> expected;
    std::int64_t total = 0;
    std::vector<float> block(500);
    // Runs until all 100 texts are queued and the keyer has finished. Each text is queued at
    // sample 0, so it follows the one before, and total keeps the last end returned.
    for (std::int64_t at = 0, next = 0; next < kTexts || !before.finished(); at += 500) {
        while (next < kTexts && before.waiting() < StationKeyer::kQueueCapacity)
            total = before.queue(textOf(int(next++)), 0);
        // The block is cleared before each call so it holds only what that call writes.
        std::fill(block.begin(), block.end(), 0.0f);
        before.addTo(block, at, beforeCarrier);
        expected.insert(expected.end(), block.begin(), block.end());
    }

    StationKeyer keyer(fist, kRate);
    std::thread producer([&] {
        for (int i = 0; i < kTexts;) {
            // A negative return means the ring is full; the same text is tried again after
            // yielding.
            if (keyer.queue(textOf(i), 0) < 0) {
                std::this_thread::yield();
                continue;
            }
            ++i;
        }
    });
    // Never past what is queued, so no text starts before it has arrived.
    StationCarrier carrier = keyer.cleanCarrier(kToneHz, 0.5f);
    std::vector<float> heard(expected.size());
    std::int64_t at = 0;
    while (at < std::int64_t(heard.size())) {
        // The end is capped by endSample, so rendering never runs past what has been queued so
        // far.
        const std::int64_t to =
            std::min<std::int64_t>({at + 500, keyer.endSample(), std::int64_t(heard.size())});
        if (to <= at) {
            // Once endSample reaches the last text's end, all 100 texts are in.
            if (keyer.endSample() >= total) {
                // Everything queued and keyed: the rest is silence.
                keyer.addTo(std::span(heard).subspan(std::size_t(at)), at, carrier);
                break;
            }
            std::this_thread::yield();
            continue;
        }
        keyer.addTo(std::span(heard).subspan(std::size_t(at), std::size_t(to - at)), at, carrier);
        at = to;
    }
    producer.join();
    EXPECT_EQ(keyer.endSample(), total);
    // The threaded run must match the single-thread samples exactly.
    EXPECT_EQ(heard, expected);
}

// Each setting the keyer cannot key makes the constructor throw invalid_argument.
TEST(StationKeyer, RefusesWhatItCannotKey) {
    struct Case {
        const char* what;
        StationFist fist;
        std::int32_t sampleRate;
    };
    const Case cases[] = {
        {"no speed", StationFist{0.0, 0.0, 0.0, 0.0, 0.0, 1}, 8000},
        {"negative spacing", StationFist{20.0, -1.0, 0.0, 0.0, 0.0, 1}, 8000},
        {"jitter over half a unit", StationFist{20.0, 0.0, 0.0, 0.0, 0.6, 1}, 8000},
        {"units shorter than two edges", StationFist{150.0, 0.0, 0.0, 0.0, 0.0, 1}, 8000},
        {"a rate below 1000", StationFist{20.0, 0.0, 0.0, 0.0, 0.0, 1}, 500},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(StationKeyer(c.fist, c.sampleRate), std::invalid_argument) << c.what;
    }
}

}  // namespace
