// Text building of the generators against an in-memory practice text, without a window.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "practice/Generators.h"

namespace {

// Appends in place, as the window's text should, and counts what a change handler would see.
class MemoryTarget : public practice::PracticeTextTarget {
public:
    void clear() override { m_text.clear(); }
    std::string text() const override { return m_text; }
    void setText(std::string_view cp1252) override {
        // An unchanged text returns before notifying, so lengthSeen moves only on a real change,
        // as a change handler would see it.
        if (cp1252 == m_text) return;
        m_text = cp1252;
        notified();
    }
    void append(char c) override {
        m_text += c;
        notified();
    }
    // Text length at the last notification: zero before any change, then the size after the latest
    // setText or append.
    std::size_t lengthSeen = 0;

private:
    void notified() { lengthSeen = m_text.size(); }
    std::string m_text;
};

// Lower-cases only the bytes A to Z; every other byte, including cp1252 letters above 127, passes
// unchanged. It is handed to runRandomGenerator as its case mapping.
std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

void BM_RandomGenerator(benchmark::State& state, practice::Generator generator) {
    const auto groupSize = static_cast<std::int32_t>(state.range(0));
    // One target serves every iteration, so after the loop lengthSeen holds the length seen in the
    // last one.
    MemoryTarget target;
    for (auto _ : state) {
        practice::runRandomGenerator(generator, groupSize, target, asciiLower);
        benchmark::DoNotOptimize(target.lengthSeen);
    }
    // Items are characters: iterations times that final length, e.g. 1000 iterations ending at 600
    // characters report 600000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(target.lengthSeen));
}
// Registers one benchmark per Generator enumerator, named after it, each run with group sizes 5
// and 99 and reported in microseconds.
#define GENERATOR_BENCHMARK(name)                                          \
    BENCHMARK_CAPTURE(BM_RandomGenerator, name, practice::Generator::name) \
        ->ArgName("groupSize")                                             \
        ->Arg(5)                                                           \
        ->Arg(99)                                                          \
        ->Unit(benchmark::kMicrosecond)
GENERATOR_BENCHMARK(AToZ);
GENERATOR_BENCHMARK(Digits);
GENERATOR_BENCHMARK(AToZAndDigits);
GENERATOR_BENCHMARK(Mix);
GENERATOR_BENCHMARK(AToZWithAoa);
GENERATOR_BENCHMARK(MixOfAllWithAoa);

void BM_FillIn(benchmark::State& state) {
    const auto groupSize = static_cast<std::int32_t>(state.range(0));
    MemoryTarget target;
    for (auto _ : state) {
        // Unlike the random generators, no case mapping is passed here.
        practice::runFillIn("abcdefghijklmnopqrstuvwxyz0123456789", groupSize, target);
        benchmark::DoNotOptimize(target.lengthSeen);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(target.lengthSeen));
}
BENCHMARK(BM_FillIn)->ArgName("groupSize")->Arg(5)->Arg(99)->Unit(benchmark::kMicrosecond);

}  // namespace

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
