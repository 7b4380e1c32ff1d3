/*
 * Tests the rendering of text into samples and files. renderText drives a FileOutput into a sink,
 * and its samples are checked against the nominal timeline filled with live wave images, against
 * gap and timer figures worked by hand, against speedFigures, and by decoding the rendering back
 * to text. Further tests cover sendableText, the volume-to-amplitude rule, soft edges, speech
 * placed before or after characters (with a fake and with eSpeak NG), resampling, and
 * SoundFileWriter. The writer's tests check every format reads back with the rendered length, and
 * that cancelling, a failed rename or a refused write leaves no file behind.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/WaveImage.h"
#include "audio/output/EspeakSpeech.h"
#include "audio/render/FileOutput.h"
#include "audio/render/Renderer.h"
#include "audio/render/SoundFileWriter.h"
#include "engine/SpeedFigures.h"
#include "engine/Timing.h"
#include "engine/UserError.h"
#include "measure/RhythmAnalysis.h"

namespace {

using engine::VoicePlacement;

// The keying settings at the render command's defaults, and the soft edges of the file output.
struct RenderSettings : engine::KeyingSettings {
    // Only the rate is changed here; every other setting keeps the KeyingSettings default.
    RenderSettings() { sampleRate = 8000; }
    // This is handed to the FileOutput's constructor in render; 0 gives hard edges.
    std::int32_t softEdgesMs = 0;
};

struct VectorSink : audio::SampleSink {
    void write(std::span<const std::int16_t> samples) override {
        all.insert(all.end(), samples.begin(), samples.end());
    }
    std::vector<std::int16_t> all;
};

// Any text is "spoken" as a fixed run of one value, so it can be found in the output.
struct FakeSpeech : audio::SpeechSamples {
    // The rate is ignored, and every call appends its text, so a test can count what was spoken.
    // The 1000 samples of 3333 are what firstSpoken searches for.
    std::span<const std::int16_t> speak(std::string_view text, std::int32_t) override {
        spoken += std::string(text);
        return samples;
    }
    std::vector<std::int16_t> samples = std::vector<std::int16_t>(1000, 3333);
    std::string spoken;
};

// Each call uses a fresh sink and output, so renderings never share a clock. The text first goes
// through sendableText, and the reported sample count must equal what was written.
std::vector<std::int16_t> render(const std::string& text, const RenderSettings& settings,
                                 audio::SpeechSamples* speech = nullptr) {
    VectorSink sink;
    audio::FileOutput output(sink, settings.sampleRate, settings.softEdgesMs);
    const auto result = audio::renderText(audio::sendableText(text).text, settings, output, speech);
    EXPECT_EQ(result.samples, std::int64_t(sink.all.size()));
    return sink.all;
}

// The 8-bit wave image is centred on 127: 127 gives 0, 254 gives 32512 and 0 gives -32512.
std::int16_t widened(std::uint8_t sample) {
    return std::int16_t((sample - 127) * 256);
}

// The samples a playback of text should give: silence, and the live wave image of every tone
// where the rhythm analysis' own nominal timeline puts it.
std::vector<std::int16_t> expectedSamples(const std::string& text, const RenderSettings& s) {
    engine::SenderState timing;
    engine::ComputeTiming(s.device, s.wpm, s.spacingWpm, timing);
    // Tones are expected in time order without overlap, since each is appended after padding to
    // its start.
    const auto tones = audio::nominalTimeline(text, timing, s.device, s.sampleRate, false);
    std::vector<std::int16_t> out;
    for (const auto& tone : tones) {
        // Halves round up, as the clock does; the epsilon takes back the seconds' rounding.
        const auto start = std::size_t(std::llround(tone.span.startS * s.sampleRate + 1e-6));
        const auto length = std::llround((tone.span.endS - tone.span.startS) * s.sampleRate);
        // A tone is taken as a dash when its length equals the dash's sample count, and as a dot
        // otherwise.
        const auto ms = length == audio::sampleCount(timing.DashMs, s.sampleRate) ? timing.DashMs
                                                                                  : timing.DotMs;
        const auto image = audio::buildWaveImage(s.toneHz, ms, s.amplitude, s.sampleRate);
        // Padding with zeros up to the tone's start gives the silence between tones.
        out.resize(start, 0);
        // The image's bytes from index 46 on are widened and appended as the tone's samples.
        for (std::size_t i = 46; i < image.size(); ++i) out.push_back(widened(image[i]));
    }
    // A word gap of silence ends every rendering: 333 ms at 8000/s adds 2664 samples.
    out.resize(out.size() + std::size_t(timing.WordGapMs) * std::size_t(s.sampleRate) / 1000, 0);
    return out;
}

TEST(RenderTimeline, TonesAndGaps_MatchTheLivePlaybackSampleForSample) {
    struct Case {
        std::int32_t wpm, spacing, rate;
        std::uint8_t amplitude;
    };
    const std::string text = "paris 0 e, t?";
    // The cases cover wider gaps than elements (20/8), a low amplitude (7), and the rates 3000 and
    // 44100.
    for (const Case c : {Case{12, 12, 8000, 127}, Case{40, 40, 8000, 7}, Case{20, 8, 3000, 60},
                         Case{40, 15, 44100, 127}}) {
        SCOPED_TRACE(std::to_string(c.wpm) + "/" + std::to_string(c.spacing) + " wpm at " +
                     std::to_string(c.rate));
        RenderSettings s;
        s.wpm = c.wpm;
        s.spacingWpm = c.spacing;
        s.sampleRate = c.rate;
        s.amplitude = c.amplitude;
        const auto got = render(text, s);
        const auto want = expectedSamples(text, s);
        ASSERT_EQ(got.size(), want.size());
        // On a mismatch, the index of the first differing sample is reported.
        EXPECT_TRUE(got == want) << "first difference at sample "
                                 << std::mismatch(got.begin(), got.end(), want.begin()).first -
                                        got.begin();
    }
}

TEST(RenderTimeline, SpaceAndStepTimer_ByHand) {
    // 12 wpm at 8000/s: character gap 250 ms (2000 samples), dot 83 ms (664), word gap 333 ms
    // (2664), step timer 125 ms (1000) from the end of each gap.
    RenderSettings s;
    s.amplitude = 127;
    const auto got = render("e e", s);
    // 9328 is where the second dot ends (8664 + 664).
    ASSERT_EQ(got.size(), 9328u + 2664u);  // and a word gap after the last tone
    auto sounding = [&](std::size_t from, std::size_t to) {
        return std::any_of(got.begin() + std::ptrdiff_t(from), got.begin() + std::ptrdiff_t(to),
                           [](std::int16_t v) { return v != 0; });
    };
    EXPECT_FALSE(sounding(0, 2000));
    EXPECT_TRUE(sounding(2000, 2664));
    // The dot ends before the timer (due at 3000); the space's gap and timer follow it.
    EXPECT_FALSE(sounding(2664, 8664));
    EXPECT_TRUE(sounding(8664, 9328));
    EXPECT_FALSE(sounding(9328, got.size()));
}

TEST(RenderTimeline, PcSpeaker_SquareWaveOnItsOwnTiming) {
    RenderSettings s;
    s.device = engine::OutputDevice::PcSpeaker;
    s.spacingWpm = 5;  // no effect on the PC speaker
    // The 5 wpm spacing is set on purpose, to show it has no effect here.
    const auto got = render("t", s);
    // 12 wpm: character gap 300 ms, dash 300 ms; full-scale square wave from the first sample.
    ASSERT_EQ(got.size(), 4800u + 3200u);
    EXPECT_TRUE(std::all_of(got.begin(), got.begin() + 2400, [](auto v) { return v == 0; }));
    // The square wave starts at full scale: 254 widens to 32512.
    EXPECT_EQ(got[2400], widened(254));
    EXPECT_TRUE(std::all_of(got.begin() + 2400, got.begin() + 4800,
                            [&](auto v) { return v == widened(254) || v == widened(0); }));
}

// The effective speed quoted beside each setting is the one a playback keys: one more "paris "
// lengthens the rendering by exactly the word the figure is worked out from.
TEST(RenderTimeline, OneMoreWord_TakesTheWordOfTheSpeedFigures) {
    struct Case {
        engine::OutputDevice device;
        std::int32_t wpm, spacing;
    };
    for (const Case c :
         {Case{engine::OutputDevice::SoundCard, 20, 20},
          Case{engine::OutputDevice::SoundCard, 12, 12},
          Case{engine::OutputDevice::SoundCard, 7, 7}, Case{engine::OutputDevice::SoundCard, 25, 6},
          Case{engine::OutputDevice::PcSpeaker, 20, 20},
          Case{engine::OutputDevice::PcSpeaker, 13, 13}}) {
        SCOPED_TRACE(std::to_string(int(c.device)) + " " + std::to_string(c.wpm) + "/" +
                     std::to_string(c.spacing));
        RenderSettings s;
        s.device = c.device;
        s.wpm = c.wpm;
        s.spacingWpm = c.spacing;
        const auto one = render("paris ", s);
        const auto two = render("paris paris ", s);
        const auto figures = engine::speedFigures(c.device, c.wpm, c.spacing);
        // The extra word's samples are wordMs × rate / 1000: a wordMs of 3000 at 8000/s would be
        // 24000 samples.
        EXPECT_EQ(std::int64_t(two.size() - one.size()),
                  std::int64_t(figures.wordMs) * s.sampleRate / 1000);
    }
}

TEST(RenderTimeline, DecodesBackToTheText) {
    const std::string text = "cq cq de dl1abc = pse k 73";
    for (const std::int32_t wpm : {12, 25, 40}) {
        SCOPED_TRACE(wpm);
        RenderSettings s;
        s.wpm = wpm;
        s.spacingWpm = wpm;
        s.amplitude = 100;
        const auto samples = render(text, s);
        // The samples are scaled to floats of magnitude below 1 before tone detection.
        std::vector<float> floats(samples.begin(), samples.end());
        for (auto& v : floats) v /= 32768.0f;
        engine::SenderState timing;
        engine::ComputeTiming(s.device, wpm, wpm, timing);
        const auto tones = audio::detectTones(floats, s.sampleRate, s.toneHz);
        // decodeRhythm takes the dot and the character gap in seconds.
        EXPECT_EQ(audio::decodeRhythm(tones, timing.DotMs / 1000.0, timing.CharGapMs / 1000.0),
                  text);
    }
}

TEST(RenderText, SendableText_LowercasesKeysLineBreaksAsSpacesAndSkipsTheUnlisted) {
    // The input holds markup characters, a CR LF, a tab, and a capital in the byte \xDC.
    const auto sendable = audio::sendableText(
        "Hi <B>\r\nOK\ttab\n\xDC"
        "ber&");
    // The CR LF gives one space and the tab another; \xDC comes out as \xFC, lowercased like the
    // ASCII letters.
    EXPECT_EQ(sendable.text,
              "hi b ok tab \xFC"
              "ber");
    EXPECT_EQ(sendable.skipped, 3);  // < > &
    EXPECT_TRUE(sendable.hasPattern());
    // Spaces alone, with nothing but skipped characters, leave no pattern to key.
    EXPECT_FALSE(audio::sendableText(" \n<>").hasPattern());
}

TEST(RenderText, VolumeFollowsTheSlidersAmplitudeRule) {
    EXPECT_EQ(audio::amplitudeForVolume(100), 127);
    EXPECT_EQ(audio::amplitudeForVolume(0), 0);
    EXPECT_EQ(audio::amplitudeForVolume(50), 63);  // slider position 64 (63.5 rounded)
    EXPECT_EQ(audio::amplitudeForVolume(6), 8);    // position 119: one above the start
}

TEST(RenderText, SoftEdges_ShapeOnlyTheEdgesOfEachTone) {
    RenderSettings sharp;
    sharp.amplitude = 127;
    RenderSettings soft = sharp;
    soft.softEdgesMs = 5;  // 40 samples at 8000/s
    const auto a = render("t", sharp);
    const auto b = render("t", soft);
    ASSERT_EQ(a.size(), b.size());
    const std::size_t start = 2000, end = 4000;  // the dash: 250 ms from 2000
    for (std::size_t i = start; i < end; ++i) {
        // More than 40 samples in from either end of the dash, the soft and sharp renderings must
        // be identical.
        if (i >= start + 40 && i < end - 40) {
            ASSERT_EQ(a[i], b[i]) << i;
        } else {
            // Within the edges, the soft sample may never be louder than the sharp one.
            ASSERT_LE(std::abs(b[i]), std::abs(a[i])) << i;
        }
    }
    // Two samples in, the soft edge must be below a tenth of the sharp sample; the + 1 lets a zero
    // pass.
    EXPECT_LT(std::abs(b[start + 2]), std::abs(a[start + 2]) / 10 + 1);
    EXPECT_LT(std::abs(b[end - 3]), std::abs(a[end - 3]) / 10 + 1);
}

// Returns the size of s when no 3333 follows from, which is what the final check relies on. It
// also relies on no tone sample equalling 3333.
std::size_t firstSpoken(const std::vector<std::int16_t>& s, std::size_t from = 0) {
    return std::size_t(std::find(s.begin() + std::ptrdiff_t(from), s.end(), 3333) - s.begin());
}

TEST(RenderVoice, SpeechTakesItsPlaceAndTheTimelineMovesOn) {
    // "ee" at 12 wpm, 8000/s: gap 2000, dot 664, timer due 1000 after the gap; speech 1000.
    struct Case {
        VoicePlacement voice;
        std::vector<std::size_t> speechStarts;
        std::size_t secondDot;
        std::size_t length;
    };
    const Case cases[] = {
        {VoicePlacement::None, {}, 5000, 5664},
        // Before: speech, gap, dot; the timer from the gap's end; again for the second e.
        {VoicePlacement::Before, {0, 4000}, 7000, 7664},
        // After: gap, dot, speech (ends at 3664, after the timer was due).
        {VoicePlacement::After, {2664, 6328}, 5664, 7328},
        {VoicePlacement::Both, {0, 3664, 4664, 8328}, 7664, 9328},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.voice));
        RenderSettings s;
        s.amplitude = 127;
        s.voice = c.voice;
        FakeSpeech speech;
        const auto got = render("ee", s, &speech);
        // Every rendering ends with the 2664-sample word gap.
        ASSERT_EQ(got.size(), c.length + 2664);
        // Each speech is one call, and each speaks the character "e".
        EXPECT_EQ(speech.spoken, std::string(c.speechStarts.size(), 'e'));
        std::size_t from = 0;
        for (const std::size_t start : c.speechStarts) {
            EXPECT_EQ(firstSpoken(got, from), start);
            // The next search starts after the 1000 samples of this speech, so one run is never
            // counted twice.
            from = start + speech.samples.size();
        }
        EXPECT_EQ(firstSpoken(got, from), got.size());
        // The sample right after secondDot must match the dot image's next byte, so the second dot
        // starts exactly there.
        EXPECT_EQ(got[c.secondDot + 1], widened(audio::buildWaveImage(750, 83, 127, 8000)[47]));
        // The 100 samples before the second dot must be silent: no speech or tone may run into it.
        EXPECT_TRUE(std::all_of(got.begin() + std::ptrdiff_t(c.secondDot) - 100,
                                got.begin() + std::ptrdiff_t(c.secondDot),
                                [](auto v) { return v == 0; }));
    }
}

TEST(RenderVoice, EspeakSynthesisesIntoABufferAtTheOutputRate) {
    audio::EspeakSpeech speech;
    std::vector<std::int16_t> at8000, at16000;
    try {
        const auto a = speech.speak("k", 8000);
        at8000.assign(a.begin(), a.end());
        const auto b = speech.speak("k", 16000);
        at16000.assign(b.begin(), b.end());
    } catch (const std::exception& error) {
        // A machine where eSpeak NG cannot start skips the test rather than failing it.
        GTEST_SKIP() << "eSpeak NG cannot start here: " << error.what();
    }
    ASSERT_GT(at8000.size(), 800u);  // a spoken letter lasts more than 0.1 s
    // One synthesis of the letter, resampled to each rate.
    EXPECT_NEAR(double(at16000.size()), 2.0 * double(at8000.size()), 2.0);
    EXPECT_TRUE(
        std::any_of(at8000.begin(), at8000.end(), [](auto v) { return std::abs(v) > 1000; }));
}

TEST(RenderVoice, EspeakHandsOverBetweenSpeakingAloudAndIntoABuffer) {
    // Speaking aloud needs a sound server; ./test.sh starts a private one.
    if (std::getenv("PULSE_SERVER") == nullptr) GTEST_SKIP() << "no private sound server";
    audio::EspeakSpeech speech;
    std::size_t before = 0;
    try {
        before = speech.speak("k", 8000).size();
    } catch (const std::exception& error) {
        GTEST_SKIP() << "eSpeak NG cannot start here: " << error.what();
    }
    // A rendering's voice, then the playback's, then a rendering's again on the one engine.
    EXPECT_NO_THROW(speech.speak(std::string_view("m")));
    const auto after = speech.speak("t", 8000);
    EXPECT_GT(before, 800u);
    EXPECT_GT(after.size(), 800u);
    // If the aloud "m" were left in the buffer, the later result would be longer.
    EXPECT_LT(after.size(), 2 * before) << "nothing of the spoken text left in the buffer";
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](auto v) { return std::abs(v) > 1000; }));
}

TEST(RenderVoice, ResampleKeepsLengthInTime) {
    const std::vector<std::int16_t> ramp{0, 100, 200, 300};
    // Doubling the rate puts the midpoint between neighbours in between; the last sample has no
    // neighbour and repeats 300. Halving the rate keeps every other sample.
    EXPECT_EQ(audio::resample(ramp, 4, 8),
              (std::vector<std::int16_t>{0, 50, 100, 150, 200, 250, 300, 300}));
    EXPECT_EQ(audio::resample(ramp, 8, 4), (std::vector<std::int16_t>{0, 200}));
}

class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/render_test.XXXXXX";
        // mkdtemp replaces the Xs in name in place, so dir takes the unique name it made.
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            names.push_back(e.path().filename().string());
        }
        return names;
    }
    std::filesystem::path dir;
};

using RenderFile = ScratchDir;

TEST_F(RenderFile, EveryFormatReadsBackWithTheRenderedLength) {
    for (const auto format : {audio::AudioFormat::Wav, audio::AudioFormat::Flac,
                              audio::AudioFormat::Ogg, audio::AudioFormat::Mp3}) {
        SCOPED_TRACE(audio::formatTitle(format));
        // A format this libsndfile cannot write is reported and the loop goes on to the next one.
        if (!audio::formatSupported(format, 8000)) {
            ADD_FAILURE() << "libsndfile here cannot write it";
            continue;
        }
        const std::string path = (dir / ("out" + std::to_string(int(format)))).string();
        RenderSettings s;
        s.amplitude = 127;
        std::int64_t samples = 0;
        {
            // The writer is committed and then destroyed before the file is opened for reading.
            audio::SoundFileWriter writer(path, format, s.sampleRate);
            audio::FileOutput output(writer, s.sampleRate);
            samples = audio::renderText("paris paris", s, output, nullptr).samples;
            writer.commit();
        }
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.samplerate, 8000);
        EXPECT_EQ(info.channels, 1);
        // Exact for MP3 too: its tag frame gives the encoder's delay and padding.
        EXPECT_EQ(info.frames, samples);
        if (format == audio::AudioFormat::Wav || format == audio::AudioFormat::Flac) {
            std::vector<std::int16_t> back(std::size_t(info.frames));
            ASSERT_EQ(sf_read_short(file, back.data(), info.frames), info.frames);
            // WAV and FLAC are lossless, so the file must equal a fresh rendering sample for
            // sample.
            EXPECT_TRUE(back == render("paris paris", s));
            // The file is rewound so the float read below starts at the first frame again.
            sf_seek(file, 0, SEEK_SET);
        }
        // The lossy ones still read back as the text (as floats: a decoder's overshoot past
        // full scale must not wrap).
        std::vector<float> floats(std::size_t(info.frames));
        ASSERT_EQ(sf_read_float(file, floats.data(), info.frames), info.frames);
        sf_close(file);
        EXPECT_EQ(
            audio::decodeRhythm(audio::detectTones(floats, s.sampleRate, s.toneHz), 0.083, 0.25),
            "paris paris");
    }
    // One file per format, four in all: each writer's temporary file is gone after commit.
    EXPECT_EQ(entries().size(), 4u);  // no temporary file left
}

TEST_F(RenderFile, CancelOrFailure_LeavesNoFileUnderTheTargetsName) {
    const std::string target = (dir / "book.ogg").string();
    RenderSettings s;
    std::string temporary;
    {
        audio::SoundFileWriter writer(target, audio::AudioFormat::Ogg, s.sampleRate);
        temporary = writer.temporaryPath();
        EXPECT_TRUE(std::filesystem::exists(temporary));
        audio::FileOutput output(writer, s.sampleRate);
        int calls = 0;
        // The callback returns false on its third call, which cancels the rendering.
        const auto result = audio::renderText(std::string(3000, 'e'), s, output, nullptr,
                                              [&](const audio::RenderProgress& p) {
                                                  EXPECT_EQ(p.total, 3000);
                                                  return ++calls < 3;
                                              });
        EXPECT_TRUE(result.cancelled);
    }
    // Destroying the writer without committing removes its temporary file.
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_TRUE(entries().empty());

    // A target that cannot take the name (a directory) fails at the rename, reason given.
    std::filesystem::create_directory(dir / "taken.wav");
    audio::SoundFileWriter writer((dir / "taken.wav").string(), audio::AudioFormat::Wav, 8000);
    const std::vector<std::int16_t> some(100, 5);
    writer.write(some);
    try {
        // The rename onto a directory fails, and the UserError must carry the system's reason.
        writer.commit();
        ADD_FAILURE() << "commit over a directory succeeded";
    } catch (const engine::UserError& error) {
        EXPECT_NE(std::string(error.what()).find("Is a directory"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"taken.wav"});

    // A write that the system refuses part way (a file-size limit here, a full disk alike)
    // gives the system's reason, and the half file goes: libsndfile's formats and LAME's.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 1 << 16;
    setrlimit(RLIMIT_FSIZE, &small);
    std::vector<std::string> messages;
    for (const auto& [name, format] : {std::pair{"big.wav", audio::AudioFormat::Wav},
                                       std::pair{"big.mp3", audio::AudioFormat::Mp3}}) {
        try {
            audio::SoundFileWriter big((dir / name).string(), format, 8000);
            std::vector<std::int16_t> block(1 << 16);
            for (std::size_t i = 0; i < block.size(); ++i) block[i] = std::int16_t(i * 7919);
            for (int i = 0; i < 20; ++i) big.write(block);  // 2.5 MB as WAV, 0.4 MB as MP3
            big.commit();
            messages.push_back("no error");
        } catch (const engine::UserError& error) {
            messages.push_back(error.what());
        }
    }
    // The limit and the handler are restored before any assertion, so a failing check cannot leave
    // them in place.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("big.wav: File too large"), std::string::npos) << messages[0];
    EXPECT_NE(messages[1].find("big.mp3: File too large"), std::string::npos) << messages[1];
    // Neither half-written file remains; only the directory from the rename test does.
    EXPECT_EQ(entries(), std::vector<std::string>{"taken.wav"});
}

TEST(RenderFormat, NamesAndExtensions) {
    // The extension's case is ignored, and a directory named .mp3 does not count as an extension.
    EXPECT_EQ(audio::formatOfPath("a/b.OGG"), audio::AudioFormat::Ogg);
    EXPECT_EQ(audio::formatOfPath("x.flac"), audio::AudioFormat::Flac);
    EXPECT_EQ(audio::formatOfPath("dir.mp3/file"), std::nullopt);
    EXPECT_EQ(audio::formatOfPath("noext"), std::nullopt);
    // Format names are matched without regard to case; a name for which no format exists gives
    // nullopt.
    EXPECT_EQ(audio::formatNamed("Wav"), audio::AudioFormat::Wav);
    EXPECT_EQ(audio::formatNamed("aiff"), std::nullopt);
}

TEST_F(RenderFile, Mp3AtARateMpegLacks_IsRefusedWithTheRatesItHas) {
    EXPECT_TRUE(audio::formatSupported(audio::AudioFormat::Mp3, 11025));
    EXPECT_FALSE(audio::formatSupported(audio::AudioFormat::Mp3, 5000));
    try {
        audio::SoundFileWriter writer((dir / "a.mp3").string(), audio::AudioFormat::Mp3, 5000);
        ADD_FAILURE() << "MP3 at 5000 samples/s accepted";
    } catch (const engine::UserError& error) {
        // The error names the refused rate and lists the rates MP3 has.
        EXPECT_NE(std::string(error.what()).find("5000 samples/s (it has 8000, 11025"),
                  std::string::npos)
            << error.what();
    }
    // A refused writer leaves no file, temporary or otherwise.
    EXPECT_TRUE(entries().empty());
}

}  // namespace
