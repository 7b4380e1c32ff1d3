/*
 * Tests StreamComposer in its two modes. Without a live mix it works in 8-bit frames: it writes
 * 128 as silence and copies, byte for byte, only those sounds whose rate it carries. With a
 * LiveMix it works in 16-bit frames at the mix's rate and resamples sounds placed at other rates.
 * Composing a range in pieces must give the same bytes as composing it whole. After forget,
 * compose returns the position it was let go at and composes only from there on.
 */
#include "audio/output/StreamComposer.h"

#include <gtest/gtest.h>

#include <vector>

namespace audio {
namespace {

TEST(StreamComposer, CleanStream_IsSilenceWithTheSoundsOfItsRateCopiedByteForByte) {
    StreamComposer composer(3000, nullptr);
    EXPECT_FALSE(composer.live());
    EXPECT_EQ(composer.frameBytes(), 1);
    const std::vector<std::uint8_t> tone{10, 20, 30, 40};
    const std::vector<std::uint8_t> other{1, 2, 3};
    // Each sound is given as start position, rate, bytes. The 8000/s sound is never carried by a
    // 3000/s composer, so its 1, 2, 3 never appear: case {0, 16} shows silence at position 1.
    const PlacedSound sounds[] = {{5, 3000, tone}, {1, 8000, other}, {12, 3000, tone}};
    EXPECT_TRUE(composer.carries(3000));
    EXPECT_FALSE(composer.carries(8000));
    // The reach is half-open: a 4-byte sound placed at 5 covers positions 5 to 8, so the range is
    // [5, 9).
    EXPECT_EQ(composer.reach(sounds[0]), std::make_pair(std::int64_t(5), std::int64_t(9)));
    struct Case {
        std::int64_t begin, end;
        std::vector<std::uint8_t> bytes;
    };
    // {7, 14} starts inside the first tone at its third byte (30), crosses silence at 9 to 11 and
    // ends two bytes into the tone at 12. {20, 22} lies past every sound. {9, 9} is an empty range
    // and gives no bytes.
    const Case cases[] = {
        {0, 16, {128, 128, 128, 128, 128, 10, 20, 30, 40, 128, 128, 128, 10, 20, 30, 40}},
        {7, 14, {30, 40, 128, 128, 128, 10, 20}},
        {20, 22, {128, 128}},
        {9, 9, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.begin);
        // The stray 99 shows that compose replaces the output rather than appending to it.
        std::vector<std::uint8_t> bytes{99};
        // A clean composer keeps no history, so it always composes from the requested begin.
        EXPECT_EQ(composer.compose(c.begin, c.end, sounds, bytes), c.begin);
        EXPECT_EQ(bytes, c.bytes);
    }
}

// The live stream is asked for a range again when a tone comes after its place was filled:
// the same samples must come out, wherever the ranges are cut.
TEST(StreamComposer, LiveStream_ResamplesAnyRate_AndComposesARangeAgainAlike) {
    LiveSound sound;
    sound.softEdgesMs = 5;
    sound.toneHz = 750;
    sound.toneAmplitude = 0.5f;
    sound.sampleRate = 8000;
    StreamComposer composer(3000, std::make_unique<LiveMix>(sound));
    EXPECT_TRUE(composer.live());
    EXPECT_EQ(composer.frameBytes(), 2);
    EXPECT_EQ(composer.sampleRate(), 8000);
    EXPECT_TRUE(composer.carries(3000));
    std::vector<std::uint8_t> tone(300);
    // The pattern is two high bytes, then two low, so its period is 4 samples; at 3000/s that is
    // 750 Hz, the live tone's pitch.
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = std::uint8_t(i % 4 < 2 ? 187 : 67);
    const PlacedSound placed[] = {{1000, 3000, tone}};
    const auto [from, to] = composer.reach(placed[0]);
    // 300 samples at 3000/s last 100 ms, which is 800 positions at the mix's 8000/s, so the reach
    // must pass 1000 + 800.
    EXPECT_LT(from, 1000) << "a resampled sound reaches a little before its first sample";
    EXPECT_GT(to, 1000 + 800);

    std::vector<std::uint8_t> whole;
    composer.compose(0, 3000, placed, whole);
    // There are two bytes per position: 3000 positions give 6000 bytes.
    ASSERT_EQ(whole.size(), 6000u);
    for (std::int64_t at = 0; at < 3000; ++at) {
        const bool silent = whole[std::size_t(2 * at)] == 0 && whole[std::size_t(2 * at) + 1] == 0;
        // Only positions outside the reach are checked, and every frame there must be zero.
        if (at < from || at >= to) {
            ASSERT_TRUE(silent) << at;
        }
    }
    std::vector<std::uint8_t> pieces, piece;
    // The pieces are 700 positions each, with a last one of 200. If the mix's state depended on
    // where a range was cut, their concatenation would differ from the whole.
    for (std::int64_t at = 0; at < 3000; at += 700) {
        composer.compose(at, std::min<std::int64_t>(at + 700, 3000), placed, piece);
        pieces.insert(pieces.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(pieces, whole);

    // What is being played is let go: a range from before it starts where the mix still holds.
    composer.forget(1500);
    std::vector<std::uint8_t> rest;
    // The range is clipped to the forgotten position: positions 1500 to 2000 are bytes 3000 to
    // 4000 of the whole.
    EXPECT_EQ(composer.compose(1200, 2000, placed, rest), 1500);
    EXPECT_EQ(rest, std::vector<std::uint8_t>(whole.begin() + 3000, whole.begin() + 4000));
    // A range lying wholly before the forgotten position yields nothing, and compose still returns
    // 1500.
    EXPECT_EQ(composer.compose(1000, 1400, placed, rest), 1500);
    EXPECT_TRUE(rest.empty());
}

}  // namespace
}  // namespace audio
