#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "BandModel.h"

namespace {

// Mixing one second of audio with every part of the band on and five other stations, in
// blocks of 1024 samples as a live output would. The figure to read is the CPU time per
// iteration: milliseconds of CPU per second of audio.
void BM_BandMixOneSecond(benchmark::State& state) {
    const auto sampleRate = static_cast<int>(state.range(0));
    constexpr double kToneHz = 700.0;
    audio::BandConditions conditions = *audio::findBandPreset("Contest pile-up");
    conditions.fading = true;
    conditions.flutter = true;
    conditions.statics = true;
    conditions.crashesPerMinute = 30.0;
    audio::BandModel model(conditions, sampleRate, kToneHz, 0.5f);

    // A second of keyed tone: 60 ms on, 60 ms off.
    std::vector<float> in(static_cast<std::size_t>(sampleRate));
    for (std::size_t i = 0; i < in.size(); ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        if (static_cast<int>(t / 0.06) % 2 == 0)
            in[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * kToneHz * t));
    }
    std::vector<float> out(in.size());
    constexpr std::size_t kBlock = 1024;
    for (auto _ : state) {
        for (std::size_t at = 0; at < in.size(); at += kBlock) {
            const std::size_t n = std::min(kBlock, in.size() - at);
            model.process(std::span(in).subspan(at, n), std::span(out).subspan(at, n));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * sampleRate);
}

}  // namespace

// Argument: sample rate [samples/s].
BENCHMARK(BM_BandMixOneSecond)
    ->ArgName("rate")
    ->Arg(8000)
    ->Arg(48000)
    ->Unit(benchmark::kMillisecond);
