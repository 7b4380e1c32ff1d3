// The main window's practice text under the generators' load: 39 600 characters appended one
// at a time, each raising the change handler, then one pass of the event loop to lay out and
// paint. Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>

#include "SoundOutput.h"
#include "Speech.h"
#include "TForm1.h"

namespace {

// Nothing is sent in this benchmark: sound and speech are never reached.
struct Mute : audio::SoundOutput, audio::Speech {
    void playImage(std::span<const std::uint8_t>) override {}
    void beep(std::int32_t, std::int32_t) override {}
    void wait(std::int32_t) override {}
    void speak(std::string_view) override {}
};

void BM_AppendCharactersOneByOne(benchmark::State& state) {
    Mute mute;
    const QString letter = QStringLiteral("a");
    const QString blank = QStringLiteral(" ");
    for (auto _ : state) {
        ui::TForm1 form(mute, mute);
        form.show();
        for (int i = 0; i < state.range(0); ++i)
            form.appendPracticeText(i % 6 == 5 ? blank : letter);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(form.senderState().TextLength);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AppendCharactersOneByOne)->Arg(39600)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
