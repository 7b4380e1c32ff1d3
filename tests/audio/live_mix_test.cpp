/*
 * Exercises LiveMix, which turns placed 8-bit tone images, an optional simulated band and keyed
 * station callers into 16-bit stream samples. Most tests render through renderLikeTheStream. It
 * renders blocks before later tones are known, renders each tone's reach again when the tone
 * arrives, and forgets old history, so results must not depend on that order. Expected values come
 * from the images, from a twin mix without tones or with different edges, or from DFT and RMS
 * measurements. The station tests place three StationKeyer callers one after another and read
 * their keying back from the samples.
 */
#include "audio/output/LiveMix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "audio/WaveImage.h"
#include "support/KeyedRuns.h"

namespace audio {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

std::vector<std::uint8_t> toneSamples(std::int32_t toneHz, std::int32_t durationMs,
                                      std::uint8_t amplitude, std::int32_t sampleRate) {
    const auto image = buildWaveImage(toneHz, durationMs, amplitude, sampleRate);
    // Skips the first 46 bytes, leaving one unsigned byte per sample; the tests take 0x80 as
    // silence and 127 as the centre when scaling to 16 bits.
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
    // In order: band, soft edges in ms, pitch, tone amplitude (60/127, matching images built at
    // amplitude 60) and image rate. The comparisons between twin mixes expect two mixes from the
    // same sound to render the same band.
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
            // Clamped to keptFrom because forgotten history can't be rendered again. The rewrite
            // stops at to, since later blocks are rendered with the tone already known.
            const std::int64_t from = std::max(mix.firstReached(known.back()), mix.keptFrom());
            const std::int64_t upTo = std::min(mix.endReached(known.back()), to);
            mix.render(from, upTo, known, part);
            std::copy(part.begin(), part.end(), bytes.begin() + from * 2);
        }
        // Keeps one block behind the one just written: after the block at 320 it forgets before
        // 160.
        mix.forget(at - blockSize);
    }
    return toSamples(bytes);
}

// The lag in [-maxLag, maxLag] at which y best matches reference placed at first.
int bestLag(const std::vector<double>& y, const std::vector<double>& reference, std::int64_t first,
            int maxLag) {
    int best = 0;
    // Starts below any real sum, so the first lag is always taken. Because the comparison is
    // strict, a tie keeps the smaller lag. Reference samples that land outside y add nothing.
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
    // One byte per sample for the 160 samples of [20, 180).
    ASSERT_EQ(bytes.size(), 160u);
    for (std::int64_t at = 20; at < 180; ++at) {
        std::uint8_t expected = 0x80;
        // The tone at -10 reaches sample 49, so sample 20 takes its byte 30; the tone at 100 ends
        // at 159, and 160 to 179 stay silent.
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
    // With the band, 3000/s at 750 Hz gives 9000, 8000 and 11025 stay as they are, 3500 Hz at 8000
    // gives 16000, and 1000/s gives 8000. Without the band the stream keeps the image rate.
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
        // The odd offsets keep the tones off round positions, so a placement that is one sample
        // off shows up.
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
                // Exactly zero: away from every tone the band must come out bit for bit as it does
                // without tones, rewrites included.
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
    // Rendering in blocks with late tones must match one render of the whole range with every tone
    // known.
    const auto streamed = renderLikeTheStream(blockwise, 8000, sounds);
    std::vector<std::uint8_t> bytes;
    atOnce.render(0, 8000, sounds, bytes);
    EXPECT_EQ(streamed, toSamples(bytes));

    // SNR 10 dB on a tone of 60/127: the noise's RMS is about 0.106 of full scale; no 10 ms
    // anywhere after the fade-in goes quiet. Measured without the other stations: their
    // headroom takes the noise down to 0.06, where a plain 10 ms of it may dip under 0.03.
    LiveSound noiseOnly = sound;
    noiseOnly.band->stationCount = 0;
    LiveMix noiseMix(noiseOnly);
    noiseMix.bandOn(0);
    const auto noise = renderLikeTheStream(noiseMix, 8000, sounds);
    // 80 samples are 10 ms at 8000/s. Starting at 80 skips the fade-in window, and a partial last
    // window isn't measured.
    for (std::size_t at = 80; at + 80 <= noise.size(); at += 80) {
        double sum = 0.0;
        for (std::size_t i = at; i < at + 80; ++i) sum += double(noise[i]) * noise[i];
        ASSERT_GT(std::sqrt(sum / 80) / 32767.0, 0.03) << "a hole at sample " << at;
    }
}

TEST(LiveMix, TheBandFadesInAndOut_SilentBeforeAndAfter) {
    // kFadeMs in samples at 8000/s, which is 8 per ms.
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
    // Rewrites from 1900, before the stop at 2000, as the stream does with what it had queued.
    halted.render(1900, 3000, {}, again);
    std::copy(again.begin(), again.end(), bytes.begin() + 1900 * 2);
    const auto off = toSamples(bytes);

    for (std::int64_t i = 0; i < 3000; ++i) {
        const int a = std::abs(int(off[std::size_t(i)]));
        const int b = std::abs(int(on[std::size_t(i)]));
        if (i < 1000 || i >= 2000 + fade) {
            ASSERT_EQ(a, 0) << "sample " << i;
        } else if (i >= 1000 + fade && i < 2000) {
            // A band switched on at 1000 must match, sample for sample, the one switched on at 0.
            ASSERT_EQ(a, b) << "sample " << i;
        } else {
            // Along the fades: the band's own samples, growing or shrinking, not cut.
            const bool rising = i < 2000;
            const std::int64_t into = rising ? i - 1000 : i - 2000;
            ASSERT_LE(a, b + 1) << "sample " << i;
            if (into < fade / 4) {
                // In a fade's first quarter the level is at most 15% of the running band, and in
                // its last quarter at least 85%; the fade-out is the reverse. The ±1 allows for
                // rounding.
                ASSERT_TRUE(rising ? a <= b * 0.15 + 1 : a >= b * 0.85 - 1) << "sample " << i;
            }
            if (into >= fade * 3 / 4) {
                ASSERT_TRUE(rising ? a >= b * 0.85 - 1 : a <= b * 0.15 + 1) << "sample " << i;
            }
        }
    }
    // Makes sure the band is loud enough here for the fade checks to mean something.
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
        // 5 ms at 8000/s is 40 samples per edge; the 100 ms dash is 800 samples.
        const std::int64_t edge = 40, n = std::int64_t(dash.size());
        for (std::int64_t i = 0; i < n; ++i) {
            const std::size_t at = std::size_t(400 + i);
            if (i >= edge && i + edge < n) {
                ASSERT_EQ(shaped[at], hard[at]) << "sample " << i << " of the tone";
                continue;
            }
            if (band) continue;  // the limiter is not linear; the shape shows without the band
            const std::int64_t k = i < edge ? i : n - 1 - i;
            // A raised cosine sampled at half-sample centres: k = 0 gives about 0.0004 and k = 39
            // about 0.9996, never exactly 0 or 1.
            const double gain = 0.5 * (1.0 - std::cos(std::numbers::pi * (double(k) + 0.5) / 40));
            ASSERT_NEAR(shaped[at], hard[at] * gain, 1.0) << "sample " << i << " of the tone";
        }
        if (!band) {
            for (std::size_t i : {3u, 5u, 200u})
                EXPECT_NEAR(hard[400 + i], (double(dash[i]) - 127.0) / 127.0 * 32767.0, 1.0)
                    << "images play as they are";
            // Without the band, the mix adds no sound of its own before the tone.
            EXPECT_TRUE(std::all_of(shaped.begin(), shaped.begin() + 400,
                                    [](std::int16_t s) { return s == 0; }));
        }
    }
}

TEST(LiveMix, AResampledToneKeepsItsLevel_AndLosesItsImages) {
    LiveSound sound = noisyBand(3000);
    // High SNR, no fading and no other stations keep the band small, so the DFT measures the tone.
    sound.band->snrDb = 40.0;
    sound.band->fading = false;
    sound.band->stationCount = 0;
    LiveMix mix(sound);
    ASSERT_EQ(mix.sampleRate(), 9000);
    const auto tone = toneSamples(750, 400, 60, 3000);
    std::vector<std::uint8_t> bytes;
    // 400 ms is 1200 image samples, which is 3600 at 9000/s, so the tone spans 1000 to 4600.
    mix.render(0, 9000, std::vector<PlacedSound>{{1000, 3000, tone}}, bytes);
    const auto samples = toSamples(bytes);
    // The middle of the tone: 750 Hz at the image's level, its image at 2250 Hz gone.
    const auto power = [&](double hz) {
        double re = 0.0, im = 0.0;
        // 3000 samples from the tone's middle, away from its ends; both 750 Hz and 2250 Hz make a
        // whole number of cycles over them (250 and 750).
        for (std::size_t i = 1500; i < 4500; ++i) {
            re += samples[i] * std::cos(kTwoPi * hz * double(i) / 9000);
            im += samples[i] * std::sin(kTwoPi * hz * double(i) / 9000);
        }
        // Twice the DFT magnitude over the sample count gives a sine's peak, taken here as a
        // fraction of full scale.
        return 2.0 * std::hypot(re, im) / 3000 / 32767.0;
    };
    EXPECT_NEAR(power(750.0), 60.0 / 127.0, 0.01);
    // Below 1/300 of the tone, about 50 dB down.
    EXPECT_LT(power(2250.0), power(750.0) / 300);
}

namespace stations {

using testsupport::KeyedRun;

struct Caller {
    const char* text;
    StationFist fist;
};

// Three callers, one after another as they would answer in turn, each at its own speed,
// spacing, pitch and strength.
const Caller kCallers[] = {
    {"k1abc k1abc", StationFist{22.0, 0.0, 180.0, 0.0, 0.0, 1}},
    {"dl2xyz/p", StationFist{30.0, 18.0, -150.0, -3.0, 0.0, 2}},
    {"5nn 073 tu", StationFist{16.0, 0.0, 60.0, 2.0, 0.0, 3}},
};

// A caller's keyer, with the first sample it keys and the end sample that queue returns.
struct Placed {
    std::shared_ptr<StationKeyer> keyer;
    std::int64_t start;
    std::int64_t end;
};

std::vector<Placed> placeCallers(std::int32_t sampleRate) {
    std::vector<Placed> placed;
    // The first caller starts a fifth of a second in, and each next one starts a quarter second
    // after the previous one ends, so they never overlap.
    std::int64_t start = sampleRate / 5;
    for (const Caller& caller : kCallers) {
        auto keyer = std::make_shared<StationKeyer>(caller.fist, sampleRate);
        const std::int64_t end = keyer->queue(caller.text, start);
        placed.push_back({keyer, start, end});
        start = end + sampleRate / 4;
    }
    return placed;
}

// Each caller heard from its start to its end, keying its text with exact 1 : 3 : 7 units.
void expectEachCallerKeyed(const std::vector<std::int16_t>& samples,
                           const std::vector<Placed>& placed) {
    // The first keyer's edge length is used for splitting the runs of every caller.
    const std::int32_t edge = placed.front().keyer->edgeSamples();
    const std::vector<KeyedRun> runs =
        testsupport::keyedRuns(std::span<const std::int16_t>(samples), edge);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        SCOPED_TRACE(kCallers[i].text);
        const Placed& p = placed[i];
        std::vector<KeyedRun> own;
        for (const KeyedRun& run : runs) {
            // A run belongs to the caller whose [start, end) it begins in.
            if (run.first >= p.start && run.first < p.end) own.push_back(run);
        }
        ASSERT_FALSE(own.empty());
        ASSERT_TRUE(own.front().sound);
        EXPECT_EQ(own.front().first, p.start);
        ASSERT_TRUE(own.back().sound);
        EXPECT_EQ(own.back().first + own.back().length, p.end) << "its last sample heard";
        EXPECT_EQ(testsupport::readKeying(own, p.keyer->unitSamples(),
                                          p.keyer->spacingUnitSamples(), edge - 1),
                  testsupport::morsePatterns(kCallers[i].text));
        // Once the render has passed its end, the keyer reports finished.
        EXPECT_TRUE(p.keyer->finished());
    }
}

TEST(LiveMix, CallersWithTheBandOff_AreCleanTonesKeyedExactly_EachEndingAtItsSample) {
    constexpr std::int32_t kRate = 8000;
    LiveMix mix(LiveSound{std::nullopt, 0, 700, 0.5f, kRate});
    const std::vector<Placed> placed = placeCallers(kRate);
    for (const Placed& p : placed) mix.addStation(p.keyer);
    const std::int64_t end = placed.back().end + kRate / 2;

    const auto dot = toneSamples(700, 60, 60, kRate);
    const std::vector<PlacedSound> tones = {{100, kRate, dot}};
    // The learner's dot at 100 is 480 samples, ending at 580, before the first caller at 1600.
    const std::vector<std::int16_t> streamed = renderLikeTheStream(mix, end, tones);
    // The learner's tone first, alone; then the callers.
    for (std::size_t i = 0; i < dot.size(); ++i)
        ASSERT_EQ(streamed[100 + i],
                  std::int16_t(std::lround((dot[i] - 127.0f) / 127.0f * 32767.0f)))
            << "sample " << 100 + i;
    std::vector<std::int16_t> callers(streamed);
    // Zeroes the learner's tone so that only the callers' keying is read.
    std::fill_n(callers.begin(), placed.front().start, std::int16_t{0});
    expectEachCallerKeyed(callers, placed);

    // At its pitch: the clean carrier of each caller, as strong as its strength says.
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        double peak = 0.0;
        for (std::int64_t at = p.start; at < p.end; ++at)
            peak = std::max(peak, std::abs(double(streamed[std::size_t(at)])) / 32767.0);
        // 0.5 scaled by the caller's strength in dB; a strength of -3 dB would give about 0.354.
        EXPECT_NEAR(peak, 0.5 * std::pow(10.0, kCallers[i].fist.strengthDb / 20.0), 0.01)
            << kCallers[i].text;
    }
}

TEST(LiveMix, CallersOnTheBand_PassTheReceiverFilterWithTheNoise_AndKeepTheirTiming) {
    constexpr std::int32_t kRate = 8000;
    BandConditions quietBand;
    quietBand.fading = true;  // touches the learner's tone only: the callers are heard alone
    LiveMix mix(LiveSound{quietBand, 0, 700, 0.5f, kRate});
    mix.bandOn(0);
    const std::vector<Placed> placed = placeCallers(kRate);
    for (const Placed& p : placed) mix.addStation(p.keyer);
    const std::int64_t end = placed.back().end + kRate / 2;
    // On the band, the callers' timing must pass the same exact checks as with the band off.
    expectEachCallerKeyed(renderLikeTheStream(mix, end, {}), placed);

    // The same text inside the 500 Hz filter and far outside it.
    const auto peakOf = [&](double offsetHz) {
        LiveMix band(LiveSound{quietBand, 0, 700, 0.5f, kRate});
        band.bandOn(0);
        auto keyer =
            std::make_shared<StationKeyer>(StationFist{25.0, 0.0, offsetHz, 0.0, 0.0, 4}, kRate);
        keyer->queue("test", 0);
        band.addStation(keyer);
        const std::vector<std::int16_t> heard = renderLikeTheStream(band, kRate, {});
        int peak = 0;
        for (std::int16_t x : heard) peak = std::max(peak, std::abs(int(x)));
        return peak;
    };
    // At least 300 times louder, about 50 dB; the max with 1 keeps the bound above zero when
    // nothing gets through.
    EXPECT_GT(peakOf(100.0), 300 * std::max(peakOf(900.0), 1));

    // With noise, the same callers stand out of it where they key.
    BandConditions noisy = quietBand;
    noisy.noise = true;
    noisy.snrDb = 20.0;
    LiveMix onNoise(LiveSound{noisy, 0, 700, 0.5f, kRate});
    onNoise.bandOn(0);
    // Fresh keyers, because the ones placed above have already played to their end and report
    // finished.
    const std::vector<Placed> again = placeCallers(kRate);
    for (const Placed& p : again) onNoise.addStation(p.keyer);
    const std::vector<std::int16_t> heard = renderLikeTheStream(onNoise, end, {});
    const auto rms = [&](std::int64_t from, std::int64_t to) {
        double sum = 0.0;
        for (std::int64_t at = from; at < to; ++at)
            sum += double(heard[std::size_t(at)]) * heard[std::size_t(at)];
        return std::sqrt(sum / double(to - from));
    };
    EXPECT_GT(rms(0, again.front().start), 100.0) << "the noise";
    // Over the first caller's span the level must be more than three times that of the noise
    // alone.
    EXPECT_GT(rms(again[0].start, again[0].end), 3.0 * rms(0, again.front().start));
    for (const Placed& p : again) EXPECT_TRUE(p.keyer->finished());
}

TEST(LiveMix, AStationAtAnotherRate_IsRefused) {
    LiveMix mix(LiveSound{std::nullopt, 0, 700, 0.5f, 8000});
    // A 16000/s keyer offered to an 8000/s mix.
    EXPECT_THROW(mix.addStation(std::make_shared<StationKeyer>(StationFist{}, 16000)),
                 std::invalid_argument);
}

}  // namespace stations

}  // namespace
}  // namespace audio
