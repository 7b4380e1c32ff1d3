// Keys text through the real output on a sound server and reads the recording back.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "audio/WaveImage.h"
#include "audio/output/EspeakSpeech.h"
#include "audio/output/PulseOutput.h"
#include "audio/render/Renderer.h"
#include "measure/MonitorRecorder.h"
#include "measure/PortsKeyer.h"
#include "measure/RhythmAnalysis.h"

extern char** environ;

namespace audio {
namespace {

constexpr std::int32_t kRecordRate = 48'000;

std::unique_ptr<MonitorRecorder> startRecorder(const std::string& server, std::string& why) {
    try {
        auto recorder = std::make_unique<MonitorRecorder>(kRecordRate, server);
        if (!recorder->settle()) {
            why = "the recording does not keep pace with the clock";
            return nullptr;
        }
        return recorder;
    } catch (const std::runtime_error& error) {
        why = error.what();
        return nullptr;
    }
}

TEST(SoundServer, KeyedTextDecodesBackFromTheRecording) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "PULSE_SERVER is not set (./test.sh sets it)";
    std::string why;
    auto recorder = startRecorder({}, why);
    if (!recorder) GTEST_SKIP() << "no sound server answers: " << why;

    PulseOutput::Options options;
    options.idleCloseNs = 300'000'000;  // so that the recording covers the stream's end
    PulseOutput output(options);
    engine::KeyingSettings settings;
    settings.wpm = 25;
    settings.spacingWpm = 25;
    settings.sampleRate = 8000;
    settings.amplitude = 60;
    const std::string text = "paris 73 qso";
    PortsKeyer(output, text, settings).run();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto samples = recorder->stop();

    engine::SenderState timing;
    engine::ComputeTiming(settings.device, settings.wpm, settings.spacingWpm, timing);
    const auto tones = detectTones(samples, kRecordRate, settings.toneHz);
    EXPECT_EQ(decodeRhythm(tones, timing.DotMs / 1000.0, timing.CharGapMs / 1000.0), text);

    const auto nominal = nominalTimeline(text, timing, settings.device, settings.sampleRate, true);
    const RhythmReport report = compareRhythm(tones, nominal);
    EXPECT_EQ(report.matched, report.expected);
    EXPECT_EQ(report.spurious, 0);
    EXPECT_LT(report.tones.maxAbsMs, 10.0);
    EXPECT_LT(report.elementGaps.maxAbsMs, 10.0);
    EXPECT_LT(report.charGaps.maxAbsMs, 10.0);
    EXPECT_LT(report.wordGaps.maxAbsMs, 10.0);
    EXPECT_LT(std::abs(report.lastToneDriftMs), 20.0);
    // Nothing but the tones, also once the stream has been closed (a server that pads a
    // stream run dry with 0x00 plays full negative scale).
    EXPECT_EQ(countOutsideTones(samples, kRecordRate, tones, 0.02f, 0.003), 0);
}

std::int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The band as the Player hands it over: noise 25 dB under the tone and soft edges, the tones
// keyed at 3000/s as the main window does by default, so the output resamples them as well.
TEST(SoundServer, KeyedTextOnTheBand_KeepsItsRhythm_TheNoiseRunsInTheGapsAndStopsAtTheHalt) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "PULSE_SERVER is not set (./test.sh sets it)";
    std::string why;
    auto recorder = startRecorder({}, why);
    if (!recorder) GTEST_SKIP() << "no sound server answers: " << why;

    PulseOutput::Options options;
    options.idleCloseNs = 300'000'000;
    PulseOutput output(options);
    engine::KeyingSettings settings;
    settings.wpm = 25;
    settings.spacingWpm = 25;
    settings.amplitude = 60;
    LiveSound live;
    live.band = BandConditions{};
    live.band->noise = true;
    live.band->snrDb = 25.0;
    live.softEdgesMs = 2;
    live.toneHz = settings.toneHz;
    live.toneAmplitude = 60.0f / 127.0f;
    live.sampleRate = settings.sampleRate;
    const std::string text = "paris 73 qso";
    output.setLiveSound(live);
    PortsKeyer(output, text, settings).run();
    const std::int64_t haltNs = steadyNowNs();
    output.setLiveSound({});
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto samples = recorder->stop();

    engine::SenderState timing;
    engine::ComputeTiming(settings.device, settings.wpm, settings.spacingWpm, timing);
    const auto tones = detectTones(samples, kRecordRate, settings.toneHz);
    EXPECT_EQ(decodeRhythm(tones, timing.DotMs / 1000.0, timing.CharGapMs / 1000.0), text);
    const auto nominal = nominalTimeline(text, timing, settings.device, settings.sampleRate, true);
    const RhythmReport report = compareRhythm(tones, nominal);
    EXPECT_EQ(report.matched, report.expected);
    EXPECT_EQ(report.spurious, 0);
    // Every element starts on the timeline: the gaps before them as nominal; the soft edges
    // shorten each tone at half level by about their length.
    EXPECT_LT(report.tones.maxAbsMs, 10.0);
    EXPECT_LT(report.elementGaps.maxAbsMs, 10.0);
    EXPECT_LT(report.charGaps.maxAbsMs, 10.0);
    EXPECT_LT(report.wordGaps.maxAbsMs, 10.0);
    EXPECT_LT(std::abs(report.lastToneDriftMs), 20.0);

    // The noise's RMS at 25 dB under a tone of 60/127: no 5 ms of any gap without it.
    const double noiseRms = live.toneAmplitude / std::sqrt(2.0) / std::pow(10.0, 25.0 / 20.0);
    EXPECT_GT(quietestBetweenTones(samples, kRecordRate, tones, 0.005, 0.003), noiseRms / 10);
    // Nothing from half a second after the halt on: the band has faded and the stream closed.
    const auto quietFrom = std::clamp<std::int64_t>(
        (haltNs + 500'000'000 - recorder->startNs()) * kRecordRate / 1'000'000'000, 0,
        std::int64_t(samples.size()));
    EXPECT_EQ(std::count_if(samples.begin() + quietFrom, samples.end(),
                            [&](float v) { return std::abs(v) > noiseRms / 4; }),
              0);
    EXPECT_GT(samples.size(), std::size_t(quietFrom + kRecordRate / 4));
}

struct CollectingSink : SampleSink {
    void write(std::span<const std::int16_t> samples) override { count += samples.size(); }
    std::size_t count = 0;
};

// eSpeak is process-wide: the window's voice and "Save as audio" share it, in any order.
TEST(SoundServer, SpeechSpeaksAloud_BeforeAndAfterARenderingWithVoice) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "PULSE_SERVER is not set (./test.sh sets it)";
    std::string why;
    auto recorder = startRecorder({}, why);
    if (!recorder) GTEST_SKIP() << "no sound server answers: " << why;

    EspeakSpeech speech;
    struct Call {
        std::int64_t startNs = 0, endNs = 0;
    };
    const auto speakAloud = [&](std::string_view text) {
        Call call{steadyNowNs(), 0};
        speech.speak(text);
        call.endNs = steadyNowNs();
        // Room to hear whether anything of it goes on after the call.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return call;
    };
    const auto renderedSamples = [&](engine::VoicePlacement voice) {
        CollectingSink sink;
        FileOutput output(sink, 8000);
        engine::KeyingSettings settings;
        settings.sampleRate = 8000;
        settings.voice = voice;
        renderText("e", settings, output, &speech);
        return sink.count;
    };
    std::vector<Call> calls;
    try {
        calls.push_back(speakAloud("m"));
    } catch (const std::exception& error) {
        GTEST_SKIP() << "eSpeak NG cannot speak here: " << error.what();
    }
    const std::size_t withVoice = renderedSamples(engine::VoicePlacement::Before);
    EXPECT_GT(withVoice, renderedSamples(engine::VoicePlacement::None) + 800)
        << "the rendering holds a tenth of a second of speech or more";
    ASSERT_NO_THROW(calls.push_back(speakAloud("t")));
    ASSERT_NO_THROW(calls.push_back(speakAloud("m")));
    const auto samples = recorder->stop();

    // Each call is heard while it runs: it starts after the call and has ended (but for the
    // sink's latency) when the call returns, as the playback's next tone relies on.
    const auto indexAt = [&](std::int64_t ns) {
        return std::clamp<std::int64_t>((ns - recorder->startNs()) * kRecordRate / 1'000'000'000, 0,
                                        std::int64_t(samples.size()));
    };
    constexpr std::int64_t kSinkLatencyNs = 100'000'000;
    constexpr std::int64_t kClockErrorNs = 50'000'000;  // of the recording's start, a few ms
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        const std::int64_t from = indexAt(calls[i].startNs);
        const std::int64_t heardBy = indexAt(calls[i].endNs + kSinkLatencyNs);
        const std::int64_t nextFrom =
            std::max(heardBy, i + 1 < calls.size() ? indexAt(calls[i + 1].startNs - kClockErrorNs)
                                                   : std::int64_t(samples.size()));
        const auto loud = [](float v) { return std::abs(v) > 0.02f; };
        const auto inCall = std::count_if(samples.begin() + from, samples.begin() + heardBy, loud);
        EXPECT_GT(inCall, kRecordRate / 20) << "no speech heard during the call";
        EXPECT_EQ(std::count_if(samples.begin() + heardBy, samples.begin() + nextFrom, loud), 0)
            << "speech still heard after the call returned";
    }
}

// A PulseAudio daemon of the test's own, so that it can be killed and started again.
class PrivateDaemon {
public:
    PrivateDaemon() {
        char pattern[] = "/tmp/dravelkine-restart.XXXXXX";
        m_dir = mkdtemp(pattern);
        std::filesystem::create_directories(m_dir + "/home");
        std::filesystem::create_directories(m_dir + "/runtime");
        std::filesystem::permissions(m_dir + "/runtime", std::filesystem::perms::owner_all);
        std::ofstream(m_dir + "/default.pa")
            << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket()
            << "\nload-module module-null-sink sink_name=restart_null\n"
               "set-default-sink restart_null\n";
    }
    ~PrivateDaemon() {
        stop(SIGTERM);
        std::filesystem::remove_all(m_dir);
    }
    std::string socket() const { return m_dir + "/native"; }
    std::string server() const { return "unix:" + socket(); }

    bool start() {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back("HOME=" + m_dir + "/home");
        env.push_back("XDG_RUNTIME_DIR=" + m_dir + "/runtime");
        env.push_back("PULSE_RUNTIME_PATH=" + m_dir + "/runtime");
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string script = m_dir + "/default.pa";
        std::string log = "--log-target=file:" + m_dir + "/pulse.log";
        std::vector<std::string> args = {
            "pulseaudio",      "-n", "-F", script, "--daemonize=no", "--exit-idle-time=-1",
            "--disallow-exit", log};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::filesystem::remove(socket());
        if (posix_spawnp(&m_pid, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0) {
            m_pid = 0;
            return false;
        }
        for (int i = 0; i < 100 && !std::filesystem::exists(socket()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return std::filesystem::exists(socket());
    }

    void stop(int signal) {
        if (m_pid <= 0) return;
        kill(m_pid, signal);
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }

private:
    std::string m_dir;
    pid_t m_pid = 0;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Plays count 60 ms tones with 60 ms gaps; returns how long it took [s].
double keyTones(PulseOutput& output, int count) {
    const auto tone = buildWaveImage(750, 60, 60, 8000);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        output.playImage(tone);
        output.wait(60);
    }
    return secondsSince(start);
}

TEST(SoundServer, GoesOnSilentlyWhenTheServerDies_AndSoundsAgainWhenItReturns) {
    PrivateDaemon daemon;
    if (!daemon.start()) GTEST_SKIP() << "cannot start a private pulseaudio daemon";
    PulseOutput::Options options;
    options.server = daemon.server();
    PulseOutput output(options);

    std::string why;
    auto recorder = startRecorder(daemon.server(), why);
    ASSERT_TRUE(recorder) << why;
    keyTones(output, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(detectTones(recorder->stop(), kRecordRate, 750).size(), 5u);
    recorder.reset();

    daemon.stop(SIGKILL);
    const double silent = keyTones(output, 10);
    EXPECT_GE(silent, 1.19);  // the first may join the last tone before the loss
    EXPECT_LT(silent, 1.5) << "the lost server must neither hold up nor hurry the elements";

    const std::int64_t opened = output.stats().streamsOpened;
    ASSERT_TRUE(daemon.start());
    const auto waiting = std::chrono::steady_clock::now();
    while (!output.stats().connected && secondsSince(waiting) < 5) output.wait(100);
    ASSERT_TRUE(output.stats().connected) << "no reconnection within 5 s";
    recorder = startRecorder(daemon.server(), why);
    ASSERT_TRUE(recorder) << why;
    keyTones(output, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(detectTones(recorder->stop(), kRecordRate, 750).size(), 5u);
    EXPECT_EQ(output.stats().streamsOpened, opened + 1) << "one new stream after the restart";
}

// A keyer places each element at its moment: the tones and the gaps between them must come out
// of the server at those lengths, each edge where it was keyed, and the Morse stream plays on
// beside the live tone's.
TEST(SoundServer, LiveToneKeyedAtMoments_SoundsThoseLengthsToTheSample_BesideTheMorseStream) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "PULSE_SERVER is not set (./test.sh sets it)";
    std::string why;
    auto recorder = startRecorder({}, why);
    if (!recorder) GTEST_SKIP() << "no sound server answers: " << why;

    PulseOutput::Options options;
    options.idleCloseNs = 300'000'000;
    PulseOutput output(options);
    constexpr std::int32_t kLiveHz = 1200;
    output.setLiveTone(kLiveHz, 0.5f);
    output.setLiveToneActive(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Lengths on and off [ms], as a keyer at 20 and 40 wpm would give them.
    const std::int64_t lengthsMs[] = {60, 60, 180, 60, 30, 90, 30, 30};
    std::int64_t atNs = steadyNowNs() + 150'000'000;
    std::vector<std::int64_t> edgesNs;
    for (std::size_t i = 0; i < std::size(lengthsMs); ++i) {
        edgesNs.push_back(atNs);
        if (i % 2 == 0) {
            output.toneOn(atNs);
        } else {
            output.toneOff(atNs);
        }
        atNs += lengthsMs[i] * 1'000'000;
    }
    // Then Morse tones on the other stream while the live tone's stays open (apart in time:
    // the tone detector is not selective enough to tell them apart when they overlap).
    std::this_thread::sleep_for(std::chrono::nanoseconds(atNs - steadyNowNs() + 50'000'000));
    const auto morse = buildWaveImage(750, 100, 60, 8000);
    for (int i = 0; i < 3; ++i) {
        output.playImage(morse);
        output.wait(100);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    output.setLiveToneActive(false);
    const auto samples = recorder->stop();

    // The detector hears the loud Morse tones at the live tone's pitch too: only the tones
    // within the keyed span are the live tone's.
    const auto heard = detectTones(samples, kRecordRate, kLiveHz);
    ASSERT_FALSE(heard.empty());
    const double spanS = double(edgesNs.back() - edgesNs.front()) / 1e9;
    std::vector<ToneSpan> live;
    std::copy_if(heard.begin(), heard.end(), std::back_inserter(live),
                 [&](const ToneSpan& tone) { return tone.startS < heard[0].startS + spanS; });
    ASSERT_EQ(live.size(), std::size(lengthsMs) / 2);
    for (std::size_t k = 0; k < live.size(); ++k) {
        SCOPED_TRACE(k);
        const double onNs = double(edgesNs[2 * k] - edgesNs[0]);
        const double offNs = double(edgesNs[2 * k + 1] - edgesNs[0]);
        EXPECT_NEAR((live[k].startS - live[0].startS) * 1e9, onNs, 0.3e6);
        EXPECT_NEAR((live[k].endS - live[0].startS) * 1e9, offNs, 0.3e6);
    }
    const auto tones = detectTones(samples, kRecordRate, 750);
    const auto morseTones = std::count_if(tones.begin(), tones.end(), [&](const ToneSpan& tone) {
        return tone.startS > live.back().endS + 0.01;
    });
    EXPECT_EQ(morseTones, 3);
}

}  // namespace
}  // namespace audio
