#include <benchmark/benchmark.h>

#include "audio/WaveImage.h"

namespace {

void BM_BuildWaveImage(benchmark::State& state) {
    const auto frequency = static_cast<std::int32_t>(state.range(0));
    const auto durationMs = static_cast<std::int32_t>(state.range(1));
    const auto sampleRate = static_cast<std::int32_t>(state.range(2));
    for (auto _ : state) {
        benchmark::DoNotOptimize(audio::buildWaveImage(frequency, durationMs, 127, sampleRate));
    }
    state.SetItemsProcessed(state.iterations() * audio::sampleCount(durationMs, sampleRate));
}

}  // namespace

// Arguments: frequency [Hz], duration [ms], sample rate [samples/s]; amplitude 127.
BENCHMARK(BM_BuildWaveImage)
    ->ArgNames({"hz", "ms", "rate"})
    ->Args({750, 3000, 99999})    // the longest image the fields admit
    ->Args({59999, 3000, 99999})  // the same length at the highest frequency it allows
    ->Args({24999, 3000, 99996})  // quarter turns: every other sample needs sinl()
    ->Args({750, 83, 3000})       // a dot at the default settings (quarter turns too)
    ->Unit(benchmark::kMillisecond);
