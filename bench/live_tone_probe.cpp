// Keys the live tone on the sound server in PULSE_SERVER and prints how long after toneOn()
// the server plays the tone's first sample, read from the stream's timing (the tone's sample
// against the server's read position and the sink's latency):
//
//   live_tone_probe [--count 40] [--on-ms 60] [--gap-ms 140] [--tone 700]
//                   [--latency-ms 20] [--request-ms 3] [--idle] [--recording]
//
// --idle leaves the live tone inactive, so every key-on after a pause must open its stream
// (the default makes it active first, as a sending window would). --recording checks the
// figures once against a recording of the sink's monitor: a reference tone keyed well ahead
// (written long before the server reads it) fixes where the stream's samples lie in the
// recording, whatever the monitor's own delay, and each tone keyed for now is then found in the
// recording; a write that came after the server had read its place shows as a later start.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/output/PulseOutput.h"
#include "measure/MonitorRecorder.h"
#include "measure/RhythmAnalysis.h"

namespace {

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleepMs(double ms) {
    std::this_thread::sleep_for(std::chrono::microseconds(std::int64_t(ms * 1000)));
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const auto at = std::size_t(std::lround(p * double(values.size() - 1)));
    return values[at];
}

void printFigures(const char* what, const std::vector<double>& delaysMs) {
    std::printf("%s: p50 %.1f ms, p95 %.1f ms, max %.1f ms (%zu tones)\n", what,
                percentile(delaysMs, 0.5), percentile(delaysMs, 0.95),
                delaysMs.empty() ? NAN : *std::max_element(delaysMs.begin(), delaysMs.end()),
                delaysMs.size());
}

}  // namespace

int main(int argc, char** argv) {
    int count = 40;
    double onMs = 60;
    double gapMs = 140;
    std::int32_t toneHz = 700;
    bool idle = false;
    bool recording = false;
    audio::PulseOutput::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        if (key == "--idle" || key == "--recording") {
            (key == "--idle" ? idle : recording) = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n", key.c_str());
            return 2;
        }
        const std::string value = argv[++i];
        if (key == "--count")
            count = std::stoi(value);
        else if (key == "--on-ms")
            onMs = std::stod(value);
        else if (key == "--gap-ms")
            gapMs = std::stod(value);
        else if (key == "--tone")
            toneHz = std::stoi(value);
        else if (key == "--latency-ms")
            options.liveTone.latencyNs = std::stoll(value) * 1'000'000;
        else if (key == "--request-ms")
            options.liveTone.requestNs = std::llround(std::stod(value) * 1e6);
        else {
            std::fprintf(stderr, "unknown option %s\n", key.c_str());
            return 2;
        }
    }
    if (idle) options.liveTone.idleCloseNs = 100'000'000;

    constexpr std::int32_t kRecordRate = 48'000;
    std::unique_ptr<audio::MonitorRecorder> recorder;
    if (recording) {
        try {
            recorder = std::make_unique<audio::MonitorRecorder>(kRecordRate);
        } catch (const std::runtime_error& error) {
            std::fprintf(stderr, "cannot record the sound server: %s\n", error.what());
            return 1;
        }
        if (!recorder->settle())
            std::fprintf(stderr, "warning: the recording does not keep pace\n");
    }

    audio::PulseOutput output(options);
    for (int i = 0; i < 100 && !output.stats().connected; ++i) sleepMs(20);
    if (!output.stats().connected) {
        std::fprintf(stderr, "no sound server answers\n");
        return 1;
    }
    output.setLiveTone(toneHz, 0.5f);
    if (!idle) output.setLiveToneActive(true);
    sleepMs(500);

    if (recording) {
        // The reference, keyed 300 ms ahead: its samples are in the stream long before the
        // server reads them.
        const std::int64_t atNs = steadyNs() + 300'000'000;
        output.toneOn(atNs);
        output.toneOff(atNs + std::int64_t(onMs * 1e6));
        sleepMs(300 + onMs + gapMs);
    }
    // Uneven gaps, so that the key-ons fall at every phase of the server's cycle.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> jitter(0.0, 25.0);
    for (int i = 0; i < count; ++i) {
        output.toneOn();
        sleepMs(onMs);
        output.toneOff();
        sleepMs(gapMs + jitter(random));
        // With --idle the stream closes between tones and opens again for the next.
        if (idle) sleepMs(50);
    }
    sleepMs(400);
    output.setLiveToneActive(false);
    const auto timings = output.takeLiveToneTimings();

    std::vector<double> delaysMs;
    const audio::LiveToneStream::Timing* reference = nullptr;
    std::vector<const audio::LiveToneStream::Timing*> nows;
    for (const auto& timing : timings) {
        if (!timing.asNow) {
            if (!reference) reference = &timing;
            continue;
        }
        nows.push_back(&timing);
        delaysMs.push_back(double(timing.playedNs - timing.askedNs) / 1e6);
    }
    printFigures("live tone", delaysMs);
    const auto stats = output.stats();
    std::printf("streams opened %lld, key events after their moment %lld\n",
                static_cast<long long>(stats.liveToneStreams),
                static_cast<long long>(stats.liveToneLate));

    if (recording) {
        sleepMs(300);
        const auto samples = recorder->stop();
        const auto tones = audio::detectTones(samples, kRecordRate, toneHz);
        if (!reference || tones.size() != nows.size() + 1) {
            std::fprintf(stderr, "recording: %zu tones found, %zu keyed\n", tones.size(),
                         nows.size() + (reference ? 1 : 0));
            return 1;
        }
        // The reference's onset in the recording stands for its played moment by the
        // stream's timing; every other onset is placed on the steady clock from it.
        std::vector<double> recordedMs;
        std::vector<double> differenceMs;
        for (std::size_t k = 0; k < nows.size(); ++k) {
            const double playedNs =
                double(reference->playedNs) + (tones[k + 1].startS - tones[0].startS) * 1e9;
            recordedMs.push_back((playedNs - double(nows[k]->askedNs)) / 1e6);
            differenceMs.push_back((playedNs - double(nows[k]->playedNs)) / 1e6);
        }
        printFigures("recorded against the reference", recordedMs);
        printFigures("recorded less the stream's timing", differenceMs);
    }
    return 0;
}
