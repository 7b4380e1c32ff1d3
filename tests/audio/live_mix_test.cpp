#include "audio/output/LiveMix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "audio/WaveImage.h"

namespace audio {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

std::vector<std::uint8_t> toneSamples(std::int32_t toneHz, std::int32_t durationMs,
                                      std::uint8_t amplitude, std::int32_t sampleRate) {
    const auto image = buildWaveImage(toneHz, durationMs, amplitude, sampleRate);
    return {image.begin() + 46, image.end()};
}

std::vector<std::int16_t> toSamples(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> out(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::int16_t(std::uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
    return out;
}

LiveSound noisyBand(std::int32_t sampleRate, std::int32_t softEdgesMs = 0) {
    BandConditions band;
    band.noise = true;
    band.snrDb = 10.0;
    band.fading = true;
    band.fadingShape = FadingShape::Sine;
    band.fadingPeriodS = 2.0;
    band.stationCount = 2;
    band.seed = 5;
    return {band, softEdgesMs, 750, 60.0f / 127.0f, sampleRate};
}

// Renders [0, end) as the output's thread does: the band queued ahead in blocks of blockSize
// before any tone is known, then each tone's reach written again once it arrives.
std::vector<std::int16_t> renderLikeTheStream(LiveMix& mix, std::int64_t end,
                                              const std::vector<PlacedSound>& sounds,
                                              std::int64_t blockSize = 160) {
    std::vector<std::uint8_t> bytes(std::size_t(end) * 2);
    std::vector<std::uint8_t> part;
    std::vector<PlacedSound> known;
    std::size_t next = 0;
    for (std::int64_t at = 0; at < end; at += blockSize) {
        const std::int64_t to = std::min(end, at + blockSize);
        mix.render(at, to, known, part);
        std::copy(part.begin(), part.end(), bytes.begin() + at * 2);
        // A tone arrives once the band has been queued a little past its start.
        while (next < sounds.size() && sounds[next].first < to) {
            known.push_back(sounds[next++]);
            const std::int64_t from = std::max(mix.firstReached(known.back()), mix.keptFrom());
            const std::int64_t upTo = std::min(mix.endReached(known.back()), to);
            mix.render(from, upTo, known, part);
            std::copy(part.begin(), part.end(), bytes.begin() + from * 2);
        }
        mix.forget(at - blockSize);
    }
    return toSamples(bytes);
}

// The lag in [-maxLag, maxLag] at which y best matches reference placed at first.
int bestLag(const std::vector<double>& y, const std::vector<double>& reference, std::int64_t first,
            int maxLag) {
    int best = 0;
    double bestSum = -1e300;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double sum = 0.0;
        for (std::size_t i = 0; i < reference.size(); ++i) {
            const std::int64_t at = first + lag + std::int64_t(i);
            if (at >= 0 && at < std::int64_t(y.size())) sum += y[std::size_t(at)] * reference[i];
        }
        if (sum > bestSum) bestSum = sum, best = lag;
    }
    return best;
}

TEST(CleanStreamSamples, AreSilenceWithEachImageOfTheStreamRateCopiedUnchanged) {
    const auto tone = toneSamples(750, 20, 7, 3000);  // 60 samples
    const auto beep = toneSamples(750, 20, 7, 8000);
    const std::vector<PlacedSound> sounds = {
        {-10, 3000, tone}, {100, 3000, tone}, {30, 8000, beep}};
    std::vector<std::uint8_t> bytes;
    writeCleanSamples(20, 180, 3000, sounds, bytes);
    ASSERT_EQ(bytes.size(), 160u);
    for (std::int64_t at = 20; at < 180; ++at) {
        std::uint8_t expected = 0x80;
        if (at < 50) expected = tone[std::size_t(at + 10)];
        if (at >= 100 && at < 160) expected = tone[std::size_t(at - 100)];
        ASSERT_EQ(bytes[std::size_t(at - 20)], expected) << "sample " << at;
    }
}

TEST(LiveMix, StreamRate_IsAMultipleOfTheImageRateTheBandCanRunAt) {
    struct Case {
        bool band;
        std::int32_t imageRate, toneHz, streamRate;
    };
    for (const Case& c : {Case{true, 3000, 750, 9000}, Case{true, 8000, 750, 8000},
                          Case{true, 11025, 750, 11025}, Case{true, 8000, 3500, 16000},
                          Case{true, 1000, 600, 8000}, Case{false, 3000, 750, 3000}}) {
        LiveSound sound;
        if (c.band) sound.band = BandConditions{};
        sound.softEdgesMs = 5;
        sound.sampleRate = c.imageRate;
        sound.toneHz = c.toneHz;
        EXPECT_EQ(LiveMix::streamRate(sound), c.streamRate)
            << c.imageRate << "/s, " << c.toneHz << " Hz, band " << c.band;
    }
}

// The tones must keep their places to the sample on the band: what the tones add to the band
// (the output less the band alone) is nothing outside each tone's reach and lines up with the
// clean placement.
TEST(LiveMix, TonesKeepTheirPlacesToTheSample_OnTheBandAndResampled) {
    for (std::int32_t imageRate : {8000, 3000}) {
        SCOPED_TRACE(testing::Message() << "images at " << imageRate << "/s");
        const LiveSound sound = noisyBand(imageRate);
        LiveMix withTones(sound), bandAlone(sound);
        const std::int32_t rate = withTones.sampleRate();
        withTones.bandOn(0);
        bandAlone.bandOn(0);
        const auto dot = toneSamples(750, 60, 60, imageRate);
        const auto dash = toneSamples(750, 180, 60, imageRate);
        const std::vector<PlacedSound> sounds = {{rate / 10 + 3, imageRate, dot},
                                                 {rate / 2 + 1, imageRate, dash},
                                                 {rate * 9 / 10, imageRate, dot}};
        const std::int64_t end = rate + rate / 5;
        const auto mixed = renderLikeTheStream(withTones, end, sounds);
        const auto alone = renderLikeTheStream(bandAlone, end, {});
        std::vector<double> added(mixed.size());
        for (std::size_t i = 0; i < added.size(); ++i) added[i] = double(mixed[i]) - alone[i];

        for (std::int64_t at = 0; at < end; ++at) {
            const bool reached = std::any_of(sounds.begin(), sounds.end(), [&](const auto& s) {
                return at >= withTones.firstReached(s) && at < withTones.endReached(s);
            });
            if (!reached) {
                ASSERT_EQ(added[std::size_t(at)], 0.0) << "sample " << at;
            }
        }
        for (const PlacedSound& s : sounds) {
            // The clean tone as the stream's rate carries it, from the tone's first sample.
            const auto length = std::int64_t(s.samples.size()) * rate / imageRate;
            std::vector<double> clean(static_cast<std::size_t>(length));
            for (std::size_t i = 0; i < clean.size(); ++i)
                clean[i] = std::sin(kTwoPi * 750.0 * double(i) / rate);
            EXPECT_EQ(bestLag(added, clean, s.first, 40), 0) << "tone at " << s.first;
        }
    }
}

TEST(LiveMix, TheBandRunsOnThroughTheGaps_TheSameWhenATonesPlaceIsWrittenAgain) {
    const LiveSound sound = noisyBand(8000);
    LiveMix blockwise(sound), atOnce(sound);
    blockwise.bandOn(0);
    atOnce.bandOn(0);
    const auto dot = toneSamples(750, 60, 60, 8000);
    const std::vector<PlacedSound> sounds = {{2000, 8000, dot}, {3000, 8000, dot}};
    const auto streamed = renderLikeTheStream(blockwise, 8000, sounds);
    std::vector<std::uint8_t> bytes;
    atOnce.render(0, 8000, sounds, bytes);
    EXPECT_EQ(streamed, toSamples(bytes));

    // SNR 10 dB on a tone of 60/127: the noise's RMS is about 0.106 of full scale; no 10 ms
    // anywhere after the fade-in goes quiet.
    for (std::size_t at = 80; at + 80 <= streamed.size(); at += 80) {
        double sum = 0.0;
        for (std::size_t i = at; i < at + 80; ++i) sum += double(streamed[i]) * streamed[i];
        ASSERT_GT(std::sqrt(sum / 80) / 32767.0, 0.03) << "a hole at sample " << at;
    }
}

TEST(LiveMix, TheBandFadesInAndOut_SilentBeforeAndAfter) {
    const std::int32_t fade = LiveMix::kFadeMs * 8;
    LiveMix halted(noisyBand(8000)), running(noisyBand(8000));
    halted.bandOn(1000);
    running.bandOn(0);
    std::vector<std::uint8_t> bytes;
    running.render(0, 3000, {}, bytes);
    const auto on = toSamples(bytes);
    halted.render(0, 3000, {}, bytes);
    // The playback halts at sample 2000: the stream writes again what it had queued.
    halted.bandOff(2000);
    std::vector<std::uint8_t> again;
    halted.render(1900, 3000, {}, again);
    std::copy(again.begin(), again.end(), bytes.begin() + 1900 * 2);
    const auto off = toSamples(bytes);

    for (std::int64_t i = 0; i < 3000; ++i) {
        const int a = std::abs(int(off[std::size_t(i)]));
        const int b = std::abs(int(on[std::size_t(i)]));
        if (i < 1000 || i >= 2000 + fade) {
            ASSERT_EQ(a, 0) << "sample " << i;
        } else if (i >= 1000 + fade && i < 2000) {
            ASSERT_EQ(a, b) << "sample " << i;
        } else {
            // Along the fades: the band's own samples, growing or shrinking, not cut.
            const bool rising = i < 2000;
            const std::int64_t into = rising ? i - 1000 : i - 2000;
            ASSERT_LE(a, b + 1) << "sample " << i;
            if (into < fade / 4) {
                ASSERT_TRUE(rising ? a <= b * 0.15 + 1 : a >= b * 0.85 - 1) << "sample " << i;
            }
            if (into >= fade * 3 / 4) {
                ASSERT_TRUE(rising ? a >= b * 0.85 - 1 : a <= b * 0.15 + 1) << "sample " << i;
            }
        }
    }
    EXPECT_GT(*std::max_element(on.begin() + 1100, on.begin() + 2000), 3000) << "a band to fade";
}

TEST(LiveMix, SoftEdgesShapeEachToneWithARaisedCosine_AndLeaveItsMiddleAlone) {
    for (bool band : {false, true}) {
        SCOPED_TRACE(band ? "on the band" : "soft edges alone");
        LiveSound sound = noisyBand(8000, 5);
        if (!band) sound.band.reset();
        LiveMix mix(sound), plain(LiveSound{sound.band, 0, 750, sound.toneAmplitude, 8000});
        mix.bandOn(0);
        plain.bandOn(0);
        const auto dash = toneSamples(750, 100, 60, 8000);
        const std::vector<PlacedSound> sounds = {{400, 8000, dash}};
        const auto shaped = renderLikeTheStream(mix, 2000, sounds);
        const auto hard = renderLikeTheStream(plain, 2000, sounds);
        const std::int64_t edge = 40, n = std::int64_t(dash.size());
        for (std::int64_t i = 0; i < n; ++i) {
            const std::size_t at = std::size_t(400 + i);
            if (i >= edge && i + edge < n) {
                ASSERT_EQ(shaped[at], hard[at]) << "sample " << i << " of the tone";
                continue;
            }
            if (band) continue;  // the limiter is not linear; the shape shows without the band
            const std::int64_t k = i < edge ? i : n - 1 - i;
            const double gain = 0.5 * (1.0 - std::cos(std::numbers::pi * (double(k) + 0.5) / 40));
            ASSERT_NEAR(shaped[at], hard[at] * gain, 1.0) << "sample " << i << " of the tone";
        }
        if (!band) {
            for (std::size_t i : {3u, 5u, 200u})
                EXPECT_NEAR(hard[400 + i], (double(dash[i]) - 127.0) / 127.0 * 32767.0, 1.0)
                    << "images play as they are";
            EXPECT_TRUE(std::all_of(shaped.begin(), shaped.begin() + 400,
                                    [](std::int16_t s) { return s == 0; }));
        }
    }
}

TEST(LiveMix, AResampledToneKeepsItsLevel_AndLosesItsImages) {
    LiveSound sound = noisyBand(3000);
    sound.band->snrDb = 40.0;
    sound.band->fading = false;
    sound.band->stationCount = 0;
    LiveMix mix(sound);
    ASSERT_EQ(mix.sampleRate(), 9000);
    const auto tone = toneSamples(750, 400, 60, 3000);
    std::vector<std::uint8_t> bytes;
    mix.render(0, 9000, std::vector<PlacedSound>{{1000, 3000, tone}}, bytes);
    const auto samples = toSamples(bytes);
    // The middle of the tone: 750 Hz at the image's level, its image at 2250 Hz gone.
    const auto power = [&](double hz) {
        double re = 0.0, im = 0.0;
        for (std::size_t i = 1500; i < 4500; ++i) {
            re += samples[i] * std::cos(kTwoPi * hz * double(i) / 9000);
            im += samples[i] * std::sin(kTwoPi * hz * double(i) / 9000);
        }
        return 2.0 * std::hypot(re, im) / 3000 / 32767.0;
    };
    EXPECT_NEAR(power(750.0), 60.0 / 127.0, 0.01);
    EXPECT_LT(power(2250.0), power(750.0) / 300);
}

}  // namespace
}  // namespace audio
