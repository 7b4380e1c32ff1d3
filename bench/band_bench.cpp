#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "audio/WaveImage.h"
#include "audio/band/BandModel.h"
#include "audio/output/LiveMix.h"

namespace {

audio::BandConditions everyPartOn() {
    audio::BandConditions conditions = *audio::findBandPreset("Contest pile-up");
    conditions.fading = true;
    conditions.flutter = true;
    conditions.statics = true;
    conditions.crashesPerMinute = 30.0;
    return conditions;
}

// Mixing one second of audio with every part of the band on and five other stations, in
// blocks of 1024 samples as a live output would. The figure to read is the CPU time per
// iteration: milliseconds of CPU per second of audio.
void BM_BandMixOneSecond(benchmark::State& state) {
    const auto sampleRate = static_cast<int>(state.range(0));
    constexpr double kToneHz = 700.0;
    audio::BandModel model(everyPartOn(), sampleRate, kToneHz, 0.5f);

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

// The live output's work for one second of audio, as its thread does it: the band queued ahead
// in blocks of 20 ms, then each tone (60 ms on, 60 ms off, 5 ms soft edges) written again over
// its place when it arrives, and the band let go of behind. Images at the stream's rate, or at
// 3000/s (the main window's default), resampled to 9000/s. The figure to read is the CPU time
// per iteration: milliseconds of CPU per second of audio.
void BM_LiveMixOneSecond(benchmark::State& state) {
    const auto imageRate = static_cast<std::int32_t>(state.range(0));
    const audio::LiveSound sound{everyPartOn(), 5, 700, 60.0f / 127.0f, imageRate};
    audio::LiveMix mix(sound);
    const std::int32_t rate = mix.sampleRate();
    mix.bandOn(0);
    const auto image = audio::buildWaveImage(700, 60, 60, imageRate);
    const std::span<const std::uint8_t> tone(image.begin() + 46, image.end());
    const std::int64_t block = rate / 50;
    std::vector<std::uint8_t> bytes;
    std::vector<audio::PlacedSound> sounds;
    std::int64_t at = 0;
    for (auto _ : state) {
        const std::int64_t end = at + rate;
        std::int64_t nextTone = at;
        for (; at < end; at += block) {
            mix.render(at, at + block, sounds, bytes);
            benchmark::DoNotOptimize(bytes.data());
            if (nextTone < at + block) {
                sounds.assign(1, {nextTone, imageRate, tone});
                mix.render(std::max(mix.keptFrom(), mix.firstReached(sounds[0])),
                           std::min(at + block, mix.endReached(sounds[0])), sounds, bytes);
                nextTone += rate * 12 / 100;
            }
            mix.forget(at - block);
        }
    }
    state.SetItemsProcessed(state.iterations() * rate);
    state.counters["stream_rate"] = rate;
}

// As BM_LiveMixOneSecond at 8000/s, with a pile-up of callers placed beside the band's own
// stations: each keys a call and an exchange again and again, queued from the benchmark's
// thread as a window would queue it. Argument: the number of callers.
void BM_LiveMixWithCallersOneSecond(benchmark::State& state) {
    constexpr std::int32_t kRate = 8000;
    const audio::LiveSound sound{everyPartOn(), 5, 700, 60.0f / 127.0f, kRate};
    audio::LiveMix mix(sound);
    mix.bandOn(0);
    std::vector<std::shared_ptr<audio::StationKeyer>> callers;
    for (int i = 0; i < state.range(0); ++i) {
        const audio::StationFist fist{18.0 + 2.0 * i, 0.0, -200.0 + 40.0 * i,
                                      -6.0,           0.1, static_cast<std::uint64_t>(i + 1)};
        callers.push_back(std::make_shared<audio::StationKeyer>(fist, kRate));
        mix.addStation(callers.back());
    }
    constexpr std::int64_t kBlock = kRate / 50;
    std::vector<std::uint8_t> bytes;
    std::int64_t at = 0;
    for (auto _ : state) {
        const std::int64_t end = at + kRate;
        for (auto& caller : callers)
            if (caller->waiting() < 2) caller->queue("dl1abc dl1abc 5nn 14", at + kRate / 10);
        for (; at < end; at += kBlock) {
            mix.render(at, at + kBlock, {}, bytes);
            benchmark::DoNotOptimize(bytes.data());
            mix.forget(at - kBlock);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRate);
}

}  // namespace

// Argument: sample rate [samples/s].
BENCHMARK(BM_BandMixOneSecond)
    ->ArgName("rate")
    ->Arg(8000)
    ->Arg(48000)
    ->Unit(benchmark::kMillisecond);

// Argument: the tone images' rate [samples/s].
BENCHMARK(BM_LiveMixOneSecond)
    ->ArgName("images")
    ->Arg(8000)
    ->Arg(48000)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_LiveMixWithCallersOneSecond)
    ->ArgName("callers")
    ->Arg(0)
    ->Arg(10)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond);
