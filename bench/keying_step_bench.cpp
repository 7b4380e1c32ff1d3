// The time of one playback step (PlayNext and SendChar of one character) at practice-text
// lengths of 3 000, 30 000 and 150 000 characters, keyed into a recording output:
//   BM_Step/<length>        a Player over ports of its own (text copy, settings as numbers)
//   BM_WindowStep/<length>  a tick of Timer1 on the real main window (offscreen, not shown)
// The text is random five-character groups with capitals, lowercased by the first step. The
// settings are the start-up ones (sound card, 750 Hz, 12 wpm, 3000 samples/s).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QPushButton>
#include <random>

#include "audio/Player.h"
#include "engine/PracticeSnapshot.h"
#include "support/RecordingOutput.h"
#include "toolkit/TextArea.h"
#include "toolkit/Timer.h"
#include "ui/main/TForm1.h"

namespace {

std::string practiceText(std::size_t length) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::mt19937 random(12);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string text;
    while (text.size() < length) text += (text.size() % 6 == 5) ? ' ' : alphabet[pick(random)];
    return text;
}

struct NoMonitor : engine::Monitor {
    void setCountText(const std::string&) override {}
    void setPositionText(const std::string& text) override { benchmark::DoNotOptimize(text); }
    void showCharacter(std::uint8_t) override {}
    void setPracticeTextHidden(bool) override {}
    void setSettingsEnabled(bool) override {}
};

struct Switches : engine::StepTimers {
    void setTimerEnabled(engine::StepTimer timer, bool enabled) override {
        on[static_cast<int>(timer)] = enabled;
    }
    bool isTimerEnabled(engine::StepTimer timer) const override {
        return on[static_cast<int>(timer)];
    }
    void setStepInterval(std::int32_t) override {}
    bool on[3] = {};
};

struct NoUi : audio::SounderUi {
    void showMessage(const std::string&) override {}
};

void BM_Step(benchmark::State& run) {
    engine::PracticeSnapshot text;
    text.assign(practiceText(static_cast<std::size_t>(run.range(0))));
    const engine::FixedSettings settings(engine::KeyingSettings{});
    NoMonitor monitor;
    Switches timers;
    NoUi ui;
    testsupport::RecordingOutput output;
    audio::Player player({text, settings, monitor, &timers, output, output, ui});
    engine::SenderState& state = player.state();
    for (auto _ : run) {
        if (!state.Running) {
            state.Running = true;
            state.Position = 1;
        }
        player.nextTick();  // as Timer1Timer does
        output.timeline.clear();
    }
    run.counters["characters"] = text.length();
}

void BM_WindowStep(benchmark::State& run) {
    testsupport::RecordingOutput output;
    ui::TForm1 form(output, output);
    auto* memo = form.findChild<toolkit::TextArea*>("Memo1");
    memo->assign(QString::fromLatin1(practiceText(static_cast<std::size_t>(run.range(0)))));
    QCoreApplication::processEvents();
    auto* timer1 = form.findChild<toolkit::Timer*>("Timer1");
    engine::SenderState& state = form.senderState();
    form.findChild<QPushButton*>("Button1")->click();
    for (auto _ : run) {
        if (!state.Running) {
            state.Running = true;
            state.Position = 1;
        }
        emit timer1->fired();  // Timer1Timer: one step
        output.timeline.clear();
    }
    run.counters["characters"] = memo->length();
}

BENCHMARK(BM_Step)->Arg(3000)->Arg(30000)->Arg(150000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowStep)->Arg(3000)->Arg(30000)->Arg(150000)->Unit(benchmark::kMicrosecond);

}  // namespace
