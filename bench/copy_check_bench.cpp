// Aligning the largest generated text (150 000 characters) with a copy carrying 5 % scattered
// errors, a third each wrong, missed and extra.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "training/CopyCheck.h"

namespace {

// A fixed seed gives the same pair each run; characters are 47 consecutive ones from '+', with a
// space every 100th place, always copied right.
std::pair<std::string, std::string> scatteredCopy(std::size_t length, double rate) {
    std::mt19937 gen(42);
    std::uniform_int_distribution<int> letter(0, 46);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const auto draw = [&] { return static_cast<char>('+' + letter(gen)); };
    std::string sent, copy;
    sent.reserve(length);
    copy.reserve(length + length / 10);
    while (sent.size() < length) {
        const char c = sent.size() % 100 == 99 ? ' ' : draw();
        sent += c;
        const double x = u(gen);
        // With rate 0.05 each error kind takes a third: x below 0.0167 draws a replacement (which
        // may equal c), below 0.0333 adds an extra after c, below 0.05 drops c as missed.
        if (c == ' ' || x >= rate) {
            copy += c;
        } else if (x < rate / 3) {
            copy += draw();
        } else if (x < 2 * rate / 3) {
            copy += c;
            copy += draw();
        }
    }
    return {sent, copy};
}

void BM_Align150000With5PercentErrors(benchmark::State& state) {
    const auto [sent, copy] = scatteredCopy(150000, 0.05);
    std::int32_t distance = 0;
    for (auto _ : state) {
        // Alignment and edit distance are timed together; the counter shows the last distance.
        const auto alignment = training::align(sent, copy);
        distance = training::editDistance(alignment);
        benchmark::DoNotOptimize(distance);
    }
    state.counters["edits"] = distance;
}
BENCHMARK(BM_Align150000With5PercentErrors)->Unit(benchmark::kMillisecond);

void BM_CheckCopy150000With5PercentErrors(benchmark::State& state) {
    const auto [sent, copy] = scatteredCopy(150000, 0.05);
    for (auto _ : state) {
        // The whole check is timed, with the alignment inside it.
        benchmark::DoNotOptimize(training::checkCopy(sent, copy).correct);
    }
}
BENCHMARK(BM_CheckCopy150000With5PercentErrors)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main for this program.
BENCHMARK_MAIN();
