#include "audio/output/LiveTone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace audio {
namespace {

constexpr std::int32_t kRate = 48'000;

std::vector<double> levels(const LiveTone& tone, std::int64_t begin, std::int64_t end) {
    std::vector<std::uint8_t> bytes;
    tone.render(begin, end, bytes);
    EXPECT_EQ(bytes.size(), std::size_t(end - begin) * 2);
    std::vector<double> out;
    for (std::size_t k = 0; k + 1 < bytes.size(); k += 2)
        out.push_back(std::int16_t(std::uint16_t(bytes[k] | (bytes[k + 1] << 8))) / 32767.0);
    return out;
}

// At a quarter of the rate the sine is 0, 1, 0, -1 from its key-on: every odd sample after it
// shows the envelope itself.
TEST(LiveTone, KeysEachToneToTheSample_WithRaisedCosineEdgesOfTheSetLength) {
    struct Case {
        std::int64_t on, off;
        double edgeMs;
    };
    for (const Case c : {Case{1000, 5800, 4.0}, Case{37, 2437, 1.0}, Case{501, 541, 0.5},
                         Case{100, 100, 2.0}, Case{10, 30, 0.0}}) {
        SCOPED_TRACE(testing::Message() << c.on << ".." << c.off << ", " << c.edgeMs << " ms");
        LiveTone tone(kRate, c.edgeMs);
        tone.setTone(kRate / 4, 0.5f);
        tone.on(c.on);
        tone.off(c.off);
        const std::int64_t edge = tone.edgeSamples();
        EXPECT_EQ(edge, std::max<std::int64_t>(1, std::llround(c.edgeMs * kRate / 1000)));
        EXPECT_EQ(tone.soundEnd(), c.off + edge);
        const auto v = levels(tone, 0, c.off + edge + 100);
        int halfOrMore = 0;
        double last = 0.0;
        for (std::int64_t n = 0; n < std::int64_t(v.size()); ++n) {
            const double level = std::fabs(v[std::size_t(n)]) / 0.5;
            if (n < c.on || n >= c.off + edge) {
                ASSERT_EQ(v[std::size_t(n)], 0.0) << n;
                continue;
            }
            if ((n - c.on) % 2 == 0) {
                EXPECT_NEAR(v[std::size_t(n)], 0.0, 1e-4) << n;
                continue;
            }
            if (n >= c.on + edge && n < c.off) {
                EXPECT_NEAR(level, 1.0, 1e-4) << n;
            }
            // Rising up to the key-off, falling after it.
            if (n < c.off) {
                EXPECT_GE(level, last - 1e-4) << n;
            } else if (n >= c.off + 2) {
                EXPECT_LE(level, last + 1e-4) << n;
            }
            if (level >= 0.5) ++halfOrMore;
            last = level;
        }
        // Every other sample is looked at: the tone is at half amplitude or more for
        // off - on samples, not counting the rise and fall.
        EXPECT_NEAR(halfOrMore, double(c.off - c.on) / 2, 1.0);
    }
}

TEST(LiveTone, RendersAnyRangeAgainAlike_SoALateToneIsWrittenOverItsSilence) {
    LiveTone tone(kRate, 3.0);
    tone.setTone(700, 0.8f);
    tone.on(500);
    tone.off(3000);
    const auto whole = levels(tone, 0, 8000);
    std::vector<double> pieces;
    for (std::int64_t at = 0; at < 8000; at += 333) {
        const auto piece = levels(tone, at, std::min<std::int64_t>(at + 333, 8000));
        pieces.insert(pieces.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(pieces, whole);
    // A later tone changes nothing before it; forgetting what is played changes nothing after.
    tone.on(6000);
    tone.off(7000);
    tone.forget(4000);
    const auto again = levels(tone, 4000, 6000);
    EXPECT_EQ(again, std::vector<double>(whole.begin() + 4000, whole.begin() + 6000));
    EXPECT_NE(levels(tone, 6000, 7000),
              std::vector<double>(whole.begin() + 6000, whole.end() - 1000));
}

TEST(LiveTone, TakesKeyEventsInOrder_AndKeepsEachTonesPitchAndVolume) {
    LiveTone tone(kRate, 1.0);
    EXPECT_EQ(tone.soundEnd(), INT64_MIN);
    tone.off(100);  // not keyed: nothing
    EXPECT_EQ(tone.soundEnd(), INT64_MIN);
    tone.setTone(kRate / 4, 1.0f);
    tone.on(1000);
    tone.on(1200);  // keyed already: nothing
    EXPECT_TRUE(tone.keyed());
    EXPECT_EQ(tone.soundEnd(), INT64_MAX);
    tone.off(900);  // before its key-on: a tone of no length, edges only
    EXPECT_EQ(tone.soundEnd(), 1000 + tone.edgeSamples());
    tone.setTone(kRate / 4, 0.25f);
    tone.on(1010);  // within the last fall: it starts after the key-off
    tone.off(2000);
    tone.on(3000);
    tone.off(4000);
    const auto v = levels(tone, 0, 5000);
    EXPECT_NEAR(std::fabs(v[1011 + 48 * 2]), 0.25, 1e-4) << "the volume set before its key-on";
    EXPECT_NEAR(std::fabs(v[3001 + 48 * 2]), 0.25, 1e-4);
    tone.setTone(kRate / 4, 1.0f);
    EXPECT_NEAR(std::fabs(levels(tone, 3101, 3102)[0]), 0.25, 1e-4) << "keyed before the change";
}

}  // namespace
}  // namespace audio
