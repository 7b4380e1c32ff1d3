// The speed drill's items: reading the whole contest call list, and drawing one item from a
// deck of its size or one character by weight.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "practice/DrillItems.h"
#include "practice/ItemDraw.h"

namespace {

constexpr std::int32_t kListCalls = 85000;

// The real list when hamradio-files is installed, else a generated one of its size.
const std::string& callListPath() {
    static const std::string path = [] {
        const std::string real(practice::kContestCallListPath);
        if (std::filesystem::exists(real)) return real;
        const std::string generated =
            (std::filesystem::temp_directory_path() / "drill_bench_calls.scp").string();
        practice::Random random([] { return 85000u; });
        std::ofstream file(generated, std::ios::binary);
        file << "#\n# generated calls\n#\n";
        for (const std::string& call : practice::generateCalls(kListCalls, random)) {
            file << call << '\n';
        }
        return generated;
    }();
    return path;
}

void BM_ReadCallList(benchmark::State& state) {
    const std::string& path = callListPath();
    state.SetLabel(path);
    std::size_t calls = 0;
    for (auto _ : state) {
        calls = practice::readCallList(path).size();
        benchmark::DoNotOptimize(calls);
    }
    state.counters["calls"] = static_cast<double>(calls);
}
BENCHMARK(BM_ReadCallList)->Unit(benchmark::kMillisecond);

// One draw from a deck of n items; a fresh deck is dealt out of the timing when it runs dry.
void BM_DrawItem(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    practice::Random random([] { return 7u; });
    practice::ItemDeck deck(count);
    for (auto _ : state) {
        auto index = deck.draw(random);
        if (!index) {
            state.PauseTiming();
            deck.restart();
            state.ResumeTiming();
            index = deck.draw(random);
        }
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(BM_DrawItem)->Arg(300)->Arg(85000)->Arg(1 << 22);

void BM_DrawCharacter(benchmark::State& state) {
    practice::Random random([] { return 7u; });
    practice::AdaptiveCharacters characters("kmuresnaptlwi.jz=foy,vg5/q92h38b?47c1d60x");
    characters.record('q', false, 2000);
    for (auto _ : state) benchmark::DoNotOptimize(characters.draw(random));
}
BENCHMARK(BM_DrawCharacter);

}  // namespace

BENCHMARK_MAIN();
