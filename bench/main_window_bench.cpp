// The generators on the real main window: each run clicks the control, which empties the
// practice text, draws the groups and hands them over (for "a-z with aoa" one character at a
// time, each raising the change handler), then lets the event loop lay out and paint the new
// text once. Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>

#include "MuteOutput.h"
#include "ui/main/TForm1.h"

namespace {

void runControl(benchmark::State& state, const char* control) {
    MuteOutput mute;
    ui::TForm1 form(mute, mute);
    form.show();
    QCoreApplication::processEvents();
    form.senderState().GroupSize = static_cast<std::int32_t>(state.range(0));
    auto* action = form.findChild<QAction*>(control);
    auto* button = form.findChild<QAbstractButton*>(control);
    for (auto _ : state) {
        if (action != nullptr) {
            action->trigger();
        } else {
            button->click();
        }
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(form.senderState().TextLength);
    }
    state.counters["characters"] = form.senderState().TextLength;
}

void BM_AToZWithAoa(benchmark::State& state) {
    runControl(state, "azwith1");
}
void BM_Mix(benchmark::State& state) {
    runControl(state, "Button7");
}
void BM_MixOfAllWithAoa(benchmark::State& state) {
    runControl(state, "Mixofall1");
}
void BM_AToZ(benchmark::State& state) {
    runControl(state, "Button2");
}
BENCHMARK(BM_AToZWithAoa)->Arg(5)->Arg(99)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix)->Arg(5)->Arg(99)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixOfAllWithAoa)->Arg(99)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AToZ)->Arg(99)->Unit(benchmark::kMillisecond);

}  // namespace
