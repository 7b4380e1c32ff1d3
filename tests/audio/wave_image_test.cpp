/*
 * Checks the 8-bit mono WAV image that buildWaveImage returns, along with the sampleCount,
 * frequencyTooHigh and sampleRateMessage helpers. Header checks read the 46-byte header through
 * le32 at fixed offsets, and sample checks take every byte after it through samplesOf. Sample
 * bytes are compared either with hand-traced cycles tiled by repeated, or one by one with
 * straightforwardSamples, which works out the sine in long double. expectSameAsStraightforward
 * ties these together, taking the expected length from sampleCount clamped at zero.
 */
#include "audio/WaveImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace audio {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a little-endian 32-bit value at offset. The top byte is widened to unsigned before the
// 24-bit shift, so a byte of 128 or more does not shift into the sign bit of int. The cast back to
// int32 lets negative fields compare with signed expectations, and the image must hold four bytes
// from offset.
std::int32_t le32(const Bytes& image, std::size_t offset) {
    return static_cast<std::int32_t>(image[offset] | image[offset + 1] << 8 |
                                     image[offset + 2] << 16 |
                                     static_cast<std::uint32_t>(image[offset + 3]) << 24);
}

// Every image these tests build has a 46-byte header (RIFF, an 18-byte fmt chunk and the data
// chunk header), so the samples are whatever follows it.
Bytes samplesOf(const Bytes& image) {
    return Bytes(image.begin() + 46, image.end());
}

// The samples computed step by step in the plainest form, sinl for every sample.
Bytes straightforwardSamples(std::int32_t frequency, std::int32_t n, std::uint8_t amplitude,
                             std::int32_t sampleRate) {
    // Angle step per sample before division by the rate: frequency times 2π, taken in long double
    // and then narrowed to double, so every x below starts from this double value.
    const double w = static_cast<double>(frequency * 6.283185307179586477L);
    Bytes samples;
    for (std::int32_t i = 0; i < n; ++i) {
        // Worked case, 750 Hz at 3000: x advances a quarter turn per sample, so sinl gives 0, 1,
        // about 0 and -1, and amplitude 7 yields 127, 134, 127, 120.
        const long double x = (static_cast<long double>(i) * w) / sampleRate;
        const long double v = sinl(x) * amplitude;
        // Truncation toward zero turns the tiny sine at half a turn into 0 whatever its sign, so
        // that sample stays at the centre 127.
        const auto t = static_cast<std::int64_t>(v);
        // The narrowing keeps only the low 8 bits, so with amplitude 255 the peak 382 becomes 126
        // and the trough -128 becomes 128.
        samples.push_back(static_cast<std::uint8_t>(t + 127));
    }
    return samples;
}

// Tiles cycle until count bytes exist. cycle must not be empty because its size is the divisor,
// and count 0 gives an empty vector.
Bytes repeated(const Bytes& cycle, std::size_t count) {
    Bytes out;
    while (out.size() < count) {
        out.push_back(cycle[out.size() % cycle.size()]);
    }
    return out;
}

// Header in order: RIFF size 68 = 38 + 30, fmt size 18, format 1, one channel, rate and byte rate
// 0x0BB8 = 3000, block align 1, 8 bits, zero extra size, then data size 30. 10 ms at 3000 Hz gives
// 30 samples.
TEST(BuildWaveImage, GivesWorkedExample_ByteForByte) {
    Bytes expected = {'R',  'I',  'F', 'F', 68,   0,    0,  0, 'W', 'A', 'V', 'E',
                      'f',  'm',  't', ' ', 18,   0,    0,  0, 1,   0,   1,   0,
                      0xB8, 0x0B, 0,   0,   0xB8, 0x0B, 0,  0, 1,   0,   8,   0,
                      0,    0,    'd', 'a', 't',  'a',  30, 0, 0,   0};
    const Bytes samples = repeated({127, 134, 127, 120}, 30);
    expected.insert(expected.end(), samples.begin(), samples.end());

    EXPECT_EQ(buildWaveImage(750, 10, 7, 3000), expected);
}

// Each case is 750 Hz at 3000 for 10 ms, a quarter turn per sample, so the 30 samples repeat the
// listed cycle. Amplitude 127 reaches 254 and 0 exactly.
TEST(BuildWaveImage, GivesSampleCycle_ForAmplitudeAndQuarterTurnStep) {
    const struct {
        std::uint8_t amplitude;
        Bytes cycle;
    } cases[] = {
        {7, {127, 134, 127, 120}},
        {127, {127, 254, 127, 0}},
        {1, {127, 128, 127, 126}},
        // Above 127 the sum leaves the byte and only its low 8 bits remain.
        {255, {127, 126, 127, 128}},
        {0, {127}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.amplitude));
        EXPECT_EQ(samplesOf(buildWaveImage(750, 10, c.amplitude, 3000)), repeated(c.cycle, 30));
    }
}

// 83 ms at 8334 gives 83 * 8334 / 1000 = 691 samples. A zero frequency keeps every angle at 0, and
// a zero amplitude scales every sine to 0, so each byte is 127.
TEST(BuildWaveImage, GivesCentreValueOnly_ForFrequencyOrAmplitudeZero) {
    for (const auto& [frequency, amplitude] : {std::pair{0, 127}, std::pair{750, 0}}) {
        SCOPED_TRACE(frequency);
        EXPECT_EQ(samplesOf(buildWaveImage(frequency, 83, amplitude, 8334)), Bytes(691, 127));
    }
}

// Offsets checked: the RIFF size at 4 is 38 + n, the rate is at 24, the byte rate at 28 equals the
// rate for one 8-bit channel, and the data size at 42 is n. The rate is written even when no
// samples result.
TEST(BuildWaveImage, SizesHeaderAndData_BySampleCount) {
    const struct {
        std::int32_t durationMs, sampleRate;
        std::int32_t n;
    } cases[] = {
        {10, 3000, 30},   {83, 3000, 249}, {83, 8334, 691},
        {0, 3000, 0},     {10, 0, 0},      {1, 999, 0},  // 0.999 samples truncate to none
        {-10, 3000, 0},   {10, -3000, 0},                // a negative count is an empty image
        {-10, -3000, 30},                                // the product of two negatives is positive
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.durationMs << " ms at " << c.sampleRate);
        const Bytes image = buildWaveImage(440, c.durationMs, 7, c.sampleRate);
        ASSERT_EQ(image.size(), 46u + c.n);
        EXPECT_EQ(le32(image, 4), 38 + c.n);
        EXPECT_EQ(le32(image, 24), c.sampleRate);
        EXPECT_EQ(le32(image, 28), c.sampleRate);
        EXPECT_EQ(le32(image, 42), c.n);
    }
}

// The cases expect the 32-bit product to wrap first and then be divided by 1000 truncating toward
// zero. For example, INT32_MIN * -1 wraps back to INT32_MIN and gives -2147483, and negative
// counts come back unclamped.
TEST(SampleCount, TruncatesTheWrapped32BitProduct) {
    const struct {
        std::int32_t durationMs, sampleRate, n;
    } cases[] = {
        {83, 3000, 249},
        {83, 8334, 691},
        {3000, 99999, 299997},
        {-83, 3000, -249},
        {21474, 100000, 2147400},
        // 30000 * 99999 = 2999970000 wraps to -1294997296.
        {30000, 99999, -1294997},
        {INT32_MIN, -1, -2147483},
        {INT32_MAX, INT32_MAX, 0},  // wraps to 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.durationMs << " ms at " << c.sampleRate);
        EXPECT_EQ(sampleCount(c.durationMs, c.sampleRate), c.n);
    }
}

// The limit is 0.6 of the rate: 1800 at 3000 lies exactly on it and passes, 5000 at 8333 exceeds
// 4999.8, and 5000 at 8334 stays under 5000.4. At rate 0 any positive frequency is too high, while
// zero and negative ones are not.
TEST(FrequencyTooHigh, RejectsAboveSixTenthsOfTheRate) {
    const struct {
        std::int32_t frequency, sampleRate;
        bool tooHigh;
    } cases[] = {
        {1800, 3000, false},
        {1801, 3000, true},
        {5000, 8333, true},
        {5000, 8334, false},
        {750, 1000, true},
        {600, 1000, false},
        {1, 0, true},
        {0, 0, false},
        {-5, 0, false},
        // 0.6 held in extended precision lies a little above 0.6, so for a negative rate the
        // limit lies a little below three fifths of it.
        {-1801, -3000, false},
        {-1800, -3000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frequency << " Hz at " << c.sampleRate);
        EXPECT_EQ(frequencyTooHigh(c.frequency, c.sampleRate), c.tooHigh);
    }
}

// 3 * rate / 5 is the largest integer not above 0.6 of the rate, so it must pass and the next
// integer must fail, and 3 * 200000 still fits in int32. FAIL returns at the first wrong rate
// instead of reporting every later one.
TEST(FrequencyTooHigh, AgreesWithIntegerRule_ForEveryPositiveRateUpTo200000) {
    for (std::int32_t rate = 1; rate <= 200000; ++rate) {
        const std::int32_t highest = 3 * rate / 5;
        if (frequencyTooHigh(highest, rate) || !frequencyTooHigh(highest + 1, rate)) {
            FAIL() << "boundary wrong at rate " << rate;
        }
    }
}

// Two blanks separate the rate from "too", and "Low" is capitalised, for zero and negative rates
// as well.
TEST(SampleRateMessage, ShowsRateWithTwoBlanksBeforeToo) {
    EXPECT_EQ(sampleRateMessage(3000), "Sample rate 3000  too Low");
    EXPECT_EQ(sampleRateMessage(0), "Sample rate 0  too Low");
    EXPECT_EQ(sampleRateMessage(-1), "Sample rate -1  too Low");
}

// Clamps the count at zero because a negative count yields an empty image. The ASSERT on the size
// stops the test before the loop could index past the image, and only the first differing sample
// is reported.
void expectSameAsStraightforward(std::int32_t frequency, std::int32_t durationMs,
                                 std::uint8_t amplitude, std::int32_t sampleRate) {
    SCOPED_TRACE(::testing::Message() << frequency << " Hz, " << durationMs << " ms, amplitude "
                                      << int{amplitude} << ", rate " << sampleRate);
    const std::int32_t n = std::max(sampleCount(durationMs, sampleRate), 0);
    const Bytes image = buildWaveImage(frequency, durationMs, amplitude, sampleRate);
    ASSERT_EQ(image.size(), 46u + n);
    const Bytes expected = straightforwardSamples(frequency, n, amplitude, sampleRate);
    const Bytes actual = samplesOf(image);
    for (std::int32_t i = 0; i < n; ++i) {
        if (actual[i] != expected[i]) {
            FAIL() << "sample " << i << ": " << int{actual[i]} << " instead of "
                   << int{expected[i]};
        }
    }
}

// rate * 3 / 5 is the highest frequency frequencyTooHigh accepts, giving the largest step per
// sample for each rate.
TEST(BuildWaveImage, MatchesStraightforwardComputation_ForRatiosThatHitExactValues) {
    // Steps of a whole fraction of a turn put samples right on the truncation boundaries.
    for (const std::int32_t rate : {3000, 8334, 11025, 44100, 48000, 99999}) {
        for (const std::int32_t divisor : {2, 3, 4, 6, 8, 12, 24, 360}) {
            for (const std::uint8_t amplitude : {1, 2, 7, 100, 127, 255}) {
                expectSameAsStraightforward(rate / divisor, 20, amplitude, rate);
                expectSameAsStraightforward(rate * 3 / 5, 20, amplitude, rate);
            }
        }
    }
}

TEST(BuildWaveImage, MatchesStraightforwardComputation_ForRandomTones) {
    // The fixed seed makes the 300 tones the same on every run, and each frequency stays within 1
    // to 3/5 of the rate, the range frequencyTooHigh accepts.
    std::mt19937 random(20240601);
    std::uniform_int_distribution<std::int32_t> rateDist(3000, 99999);
    std::uniform_int_distribution<std::int32_t> durationDist(1, 40);
    std::uniform_int_distribution<int> amplitudeDist(0, 255);
    for (int k = 0; k < 300; ++k) {
        const std::int32_t rate = rateDist(random);
        const std::int32_t frequency =
            std::uniform_int_distribution<std::int32_t>(1, rate * 3 / 5)(random);
        expectSameAsStraightforward(frequency, durationDist(random),
                                    static_cast<std::uint8_t>(amplitudeDist(random)), rate);
    }
}

// 3000 ms at 99999 gives 299997 samples. 2000000000 Hz lies far above 0.6 of the rate and is still
// built, and the two negatives in the last call give 300 samples.
TEST(BuildWaveImage, MatchesStraightforwardComputation_ForLongAndOutOfRangeTones) {
    expectSameAsStraightforward(750, 3000, 127, 99999);
    expectSameAsStraightforward(59999, 3000, 127, 99999);  // the largest angles in normal use
    expectSameAsStraightforward(2000000000, 100, 127, 3000);
    expectSameAsStraightforward(-750, 100, 127, 3000);
    expectSameAsStraightforward(750, -100, 127, -3000);
}

}  // namespace
}  // namespace audio
