// Sends a text while recording the sound server's monitor, and prints how far the heard
// rhythm is from the nominal timeline of the character sender.
//
//   rhythm_probe [--driver window|harness] [--output ring|naive] [--device card|speaker]
//                [--wpm 12] [--spacing 12] [--rate 3000] [--tone 750] [--amplitude 7]
//                [--text "..."] [--save file.f32] [--latency-ms 40] [--no-timer-hint] [--check]
//                [--band-snr 20] [--soft-edges 5]
//
// --driver window (the default) runs the program's main window on the offscreen platform: the
// text goes into the practice text, the fields are set, Run is pressed, and the event loop runs
// until the playback has ended, step timers and all. --driver harness runs the engine's
// PlayNext and SendChar over ports of their own (PortsKeyer), without the window. --no-timer-hint
// keeps them from announcing the step timer.
// --save writes the recording as raw 32-bit float mono samples at 48000/s. The recording goes
// on until the output has closed its stream after the text, so that what a server plays then
// is heard too. --check exits with 1 when a target is missed: a tone lost or extra, a tone
// off by more than 1 ms, a gap by more than 2 ms, a drift over 2 ms, or any sample outside
// the tones louder than kStrayLevel.
// --band-snr puts the text on a band whose noise (through a 500 Hz receiver filter) lies that
// many dB under the tone, --soft-edges shapes each tone (the check then allows that much more
// on tones and gaps); both as the Player hands them to the
// output when Run is pressed and when the text has ended. The noise is then measured in every
// 5 ms of the gaps between the first tone and the last, and --check asks that it runs through
// every gap (no window under a tenth of its level) and that nothing louder than a quarter of
// it is heard from half a second after the halt on.
// Needs PULSE_SERVER (or a desktop session) whose default sink has a monitor.
#include <pulse/error.h>
#include <pulse/simple.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "audio/output/EspeakSpeech.h"
#include "audio/output/PcmImage.h"
#include "audio/output/PulseOutput.h"
#include "audio/output/SquareWave.h"
#include "measure/MonitorRecorder.h"
#include "measure/PortsKeyer.h"
#include "measure/RhythmAnalysis.h"
#include "toolkit/TextArea.h"
#include "toolkit/Timer.h"
#include "ui/main/TForm1.h"

namespace {

using audio::SoundOutput;

// A sample outside the tones louder than this (about 2.5 steps of 8-bit audio) is heard as
// something besides the keying; the tones' own edges are given a margin.
constexpr float kStrayLevel = 0.02f;
constexpr double kStrayMarginS = 0.003;

// The way it is usually done: a fresh blocking stream for every element, drained before the
// call returns, and the gaps slept on the caller's thread.
class NaiveOutput : public SoundOutput {
public:
    void playImage(std::span<const std::uint8_t> image) override {
        const auto pcm = audio::parsePcmImage(image);
        if (pcm) play(pcm->sampleRate, pcm->samples);
    }
    void beep(std::int32_t frequencyHz, std::int32_t durationMs) override {
        const std::int32_t rate = audio::beepSampleRate(frequencyHz);
        play(rate, audio::squareWave(frequencyHz, durationMs, rate));
    }
    void wait(std::int32_t durationMs) override {
        if (durationMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(durationMs));
    }

private:
    static void play(std::int32_t rate, std::span<const std::uint8_t> samples) {
        const pa_sample_spec spec{PA_SAMPLE_U8, std::uint32_t(rate), 1};
        int error = 0;
        pa_simple* stream = pa_simple_new(nullptr, "Dravelkine naive", PA_STREAM_PLAYBACK, nullptr,
                                          "tone", &spec, nullptr, nullptr, &error);
        if (!stream) return;
        pa_simple_write(stream, samples.data(), samples.size(), &error);
        pa_simple_drain(stream, &error);
        pa_simple_free(stream);
    }
};

// Fills in the main window as a user would, presses Run and returns when the playback has
// ended and the displays are restored; returns the steady-clock time of Run [ns].
std::int64_t runWindow(SoundOutput& output, const std::string& text,
                       const engine::KeyingSettings& settings) {
    audio::EspeakSpeech speech;  // the voice boxes stay unticked
    ui::TForm1 form(output, speech);
    form.show();
    auto field = [&](const char* name, int value) {
        auto* edit = form.findChild<QLineEdit*>(name);
        edit->setText(QString::number(value));
    };
    field("Edit1", settings.toneHz);
    field("Edit2", settings.wpm);
    field("Edit3", settings.spacingWpm);
    field("Edit8", settings.sampleRate);
    form.findChild<QSlider*>("TrackBar1")->setValue(127 - settings.amplitude);
    if (settings.device == engine::OutputDevice::PcSpeaker)
        form.findChild<QRadioButton*>("RadioButton2")->click();
    form.findChild<toolkit::TextArea*>("Memo1")->assign(QString::fromLatin1(text.c_str()));
    QCoreApplication::processEvents();

    auto* timer1 = form.findChild<toolkit::Timer*>("Timer1");
    auto* timer2 = form.findChild<toolkit::Timer*>("Timer2");
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!form.senderState().Running && !timer1->isEnabled() && !timer2->isEnabled())
            loop.quit();
    });
    poll.start(50);
    const auto runNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    // The click runs Button1Click, and with it the first step, before it returns.
    QTimer::singleShot(0, [&] { form.findChild<QPushButton*>("Button1")->click(); });
    loop.exec();
    return runNs;
}

// CPU time [s] of this process's threads, leaving out the recording: its own thread and
// libpulse's "threaded-ml" threads, which only the recorder's simple API starts here.
double sendingCpuSeconds() {
    double total = 0;
    const long ticks = sysconf(_SC_CLK_TCK);
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream commFile(task.path() / "comm");
        std::string comm;
        std::getline(commFile, comm);
        if (comm == "threaded-ml" || comm == "monitor-rec") continue;
        std::ifstream statFile(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), {});
        // Fields after the command name, which is in parentheses and may hold blanks.
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::stoll(field);
            if (i == 15) stime = std::stoll(field);
        }
        total += double(utime + stime) / double(ticks);
    }
    return total;
}

std::string defaultText() {
    std::string text;
    while (text.size() < 300) text += "the quick brown fox jumps over the lazy dog 1234567890 ";
    text.pop_back();
    return text;
}

void printRow(const char* name, const audio::ErrorStats& s) {
    std::printf("%-14s %6d %9.3f %9.3f %9.3f\n", name, s.count, s.meanMs, s.sdMs, s.maxAbsMs);
}

}  // namespace

int main(int argc, char** argv) {
    // The window need not be seen to be measured.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    engine::KeyingSettings settings;
    bool announceTimer = true;
    std::string outputName = "ring";
    std::string driver = "window";
    std::string text = defaultText();
    std::string savePath;
    audio::PulseOutput::Options options;
    bool spacingGiven = false;
    bool check = false;
    double bandSnrDb = NAN;
    int softEdgesMs = 0;
    for (int i = 1; i < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--no-timer-hint" || key == "--check") {
            (key == "--check" ? check : announceTimer) = key == "--check";
            --i;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n", key.c_str());
            return 2;
        }
        const std::string value = argv[i + 1];
        if (key == "--driver")
            driver = value;
        else if (key == "--output")
            outputName = value;
        else if (key == "--device")
            settings.device = value == "speaker" ? engine::OutputDevice::PcSpeaker
                                                 : engine::OutputDevice::SoundCard;
        else if (key == "--wpm")
            settings.wpm = std::stoi(value);
        else if (key == "--spacing")
            settings.spacingWpm = std::stoi(value), spacingGiven = true;
        else if (key == "--rate")
            settings.sampleRate = std::stoi(value);
        else if (key == "--tone")
            settings.toneHz = std::stoi(value);
        else if (key == "--amplitude")
            settings.amplitude = std::uint8_t(std::stoi(value));
        else if (key == "--text")
            text = value;
        else if (key == "--save")
            savePath = value;
        else if (key == "--latency-ms")
            options.latencyNs = std::stoll(value) * 1'000'000;
        else if (key == "--band-snr")
            bandSnrDb = std::stod(value);
        else if (key == "--soft-edges")
            softEdgesMs = std::stoi(value);
        else {
            std::fprintf(stderr, "unknown option %s\n", key.c_str());
            return 2;
        }
    }
    if (!spacingGiven) settings.spacingWpm = settings.wpm;

    std::unique_ptr<SoundOutput> output;
    audio::PulseOutput* ring = nullptr;
    if (outputName == "naive") {
        output = std::make_unique<NaiveOutput>();
    } else {
        auto pulse = std::make_unique<audio::PulseOutput>(options);
        ring = pulse.get();
        output = std::move(pulse);
        // Let it connect, as the program does long before the first Run.
        for (int i = 0; i < 50 && !ring->stats().connected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    constexpr std::int32_t kRecordRate = 48'000;
    std::unique_ptr<audio::MonitorRecorder> recorder;
    try {
        recorder = std::make_unique<audio::MonitorRecorder>(kRecordRate);
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "cannot record the sound server: %s\n", error.what());
        return 1;
    }
    if (!recorder->settle()) std::fprintf(stderr, "warning: the recording does not keep pace\n");

    audio::LiveSound live;
    if (!std::isnan(bandSnrDb)) {
        audio::BandConditions band;
        band.noise = true;
        band.snrDb = bandSnrDb;
        live.band = band;
    }
    live.softEdgesMs = softEdgesMs;
    live.toneHz = settings.toneHz;
    live.toneAmplitude = float(settings.amplitude) / 127.0f;
    live.sampleRate = settings.sampleRate;

    const double cpuBefore = sendingCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    if (!live.clean()) output->setLiveSound(live);
    const std::int64_t runNs = driver == "harness"
                                   ? audio::PortsKeyer(*output, text, settings, announceTimer).run()
                                   : runWindow(*output, text, settings);
    const std::int64_t haltNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count();
    if (!live.clean()) output->setLiveSound({});
    const double wallS =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const double sendCpuS = sendingCpuSeconds() - cpuBefore;
    std::this_thread::sleep_for(std::chrono::nanoseconds(options.idleCloseNs) +
                                std::chrono::milliseconds(700));
    const auto samples = recorder->stop();
    if (!savePath.empty()) {
        if (FILE* file = std::fopen(savePath.c_str(), "wb")) {
            std::fwrite(samples.data(), sizeof(float), samples.size(), file);
            std::fclose(file);
        }
    }

    engine::SenderState timing;
    engine::ComputeTiming(settings.device, settings.wpm, settings.spacingWpm, timing);
    const auto nominal =
        audio::nominalTimeline(text, timing, settings.device, settings.sampleRate, true);
    const auto tones = audio::detectTones(samples, kRecordRate, settings.toneHz);
    const auto report = audio::compareRhythm(tones, nominal);
    std::int64_t strays = 0;
    double quietestNoise = NAN;  // of the 5 ms windows in the gaps, against the set level
    double bandRanAfterHaltMs = NAN;
    if (!live.band) {
        strays = audio::countOutsideTones(samples, kRecordRate, tones, kStrayLevel, kStrayMarginS);
    } else if (!tones.empty() && recorder->startNs() > 0) {
        // The noise's RMS at the set SNR below a tone of this amplitude.
        const double noiseRms =
            live.toneAmplitude / std::sqrt(2.0) / std::pow(10.0, bandSnrDb / 20.0);
        const auto index = [&](double s) {
            return std::clamp<std::int64_t>(std::int64_t(s * kRecordRate), 0,
                                            std::int64_t(samples.size()));
        };
        quietestNoise =
            audio::quietestBetweenTones(samples, kRecordRate, tones, 0.005, kStrayMarginS) /
            noiseRms;
        // Where the last sound is heard, from the halt on the recording's clock (the output's
        // latency included).
        const auto heard = float(noiseRms / 4);
        std::int64_t last = std::int64_t(samples.size()) - 1;
        while (last > 0 && std::abs(samples[std::size_t(last)]) <= heard) --last;
        bandRanAfterHaltMs =
            (double(recorder->startNs()) + double(last) * 1e9 / kRecordRate - double(haltNs)) / 1e6;
        // Nothing heard from half a second after the halt on.
        const std::int64_t quietFrom = index((double(haltNs - recorder->startNs()) + 500e6) / 1e9);
        for (std::int64_t i = quietFrom; i < std::int64_t(samples.size()); ++i)
            strays += std::abs(samples[std::size_t(i)]) > heard;
    }

    std::printf(
        "%s, output %s, %s, %d wpm (spacing %d), tone %d Hz, %d samples/s, %zu characters\n",
        driver == "harness" ? "engine ports" : "main window", outputName.c_str(),
        settings.device == engine::OutputDevice::SoundCard ? "sound card" : "speaker stand-in",
        settings.wpm, settings.spacingWpm, settings.toneHz, settings.sampleRate, text.size());
    std::printf("tones expected %d, detected %d, paired %d, spurious %d, missing %d\n",
                report.expected, report.detected, report.matched, report.spurious, report.missing);
    std::printf("recording decoded %s\n",
                audio::decodeRhythm(tones, timing.DotMs / 1000.0, timing.CharGapMs / 1000.0) == text
                    ? "back to the text"
                    : "to something else");
    std::printf("%-14s %6s %9s %9s %9s   (errors against nominal, ms)\n", "", "count", "mean", "sd",
                "max|err|");
    printRow("tones", report.tones);
    printRow("element gaps", report.elementGaps);
    printRow("char gaps", report.charGaps);
    printRow("word gaps", report.wordGaps);
    printRow("tone starts", report.starts);
    std::printf("last tone start vs nominal (drift): %+.3f ms\n", report.lastToneDriftMs);
    if (live.band) {
        std::printf("band: noise %.1f dB under the tone, soft edges %d ms\n", bandSnrDb,
                    softEdgesMs);
        std::printf("quietest 5 ms in the gaps: %.2f of the noise's set level\n", quietestNoise);
        std::printf("last sound heard %.1f ms after the halt (output latency included)\n",
                    bandRanAfterHaltMs);
        std::printf(
            "samples above a quarter of the noise from 500 ms after the halt: %lld of %zu\n",
            (long long)strays, samples.size());
    } else {
        std::printf("samples outside the tones above %.2f of full scale: %lld of %zu\n",
                    kStrayLevel, (long long)strays, samples.size());
    }
    // Where the targets are missed, so that a fault can be found in the recording (--save).
    int shown = 0;
    for (const auto& tone : report.paired) {
        const bool gapOff = !std::isnan(tone.gapMs) && std::abs(tone.gapMs) > 2.0;
        if (std::abs(tone.toneMs) <= 1.0 && !gapOff) continue;
        if (shown++ == 10) {
            std::printf("  ... more\n");
            break;
        }
        std::printf("  off: tone %d at %.3f s: length %+.3f ms, gap before %+.3f ms\n", tone.index,
                    tone.nominalS, tone.toneMs, tone.gapMs);
    }
    if (!tones.empty() && !nominal.empty() && recorder->startNs() > 0) {
        const double firstNs = double(recorder->startNs()) + tones.front().startS * 1e9;
        const double nominalNs = double(runNs) + nominal.front().span.startS * 1e9;
        std::printf("first tone after Run: %.1f ms later than nominal\n",
                    (firstNs - nominalNs) / 1e6);
    }
    std::printf("sending took %.1f s; CPU %.2f s = %.2f %% of one core (recording excluded)\n",
                wallS, sendCpuS, 100 * sendCpuS / wallS);
    if (ring) {
        const auto stats = ring->stats();
        std::printf(
            "streams opened %lld, underruns %lld, tones dropped %lld, written late %lld, "
            "clock corrections %lld\n",
            (long long)stats.streamsOpened, (long long)stats.underruns,
            (long long)stats.segmentsDropped, (long long)stats.segmentsLate,
            (long long)stats.clockCorrections);
    }
    // Soft edges shorten each tone at half level by their length, and lengthen each gap.
    const double edgesMs = softEdgesMs;
    const bool missed =
        report.missing > 0 || report.spurious > 0 || report.tones.maxAbsMs > 1.0 + edgesMs ||
        report.elementGaps.maxAbsMs > 2.0 + edgesMs || report.charGaps.maxAbsMs > 2.0 + edgesMs ||
        report.wordGaps.maxAbsMs > 2.0 + edgesMs || std::abs(report.lastToneDriftMs) > 2.0 ||
        strays > 0 || (live.band && !(quietestNoise > 0.1));
    if (check) std::printf("check: %s\n", missed ? "FAILED" : "passed");
    return check && missed ? 1 : 0;
}
