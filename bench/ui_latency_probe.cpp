// How long the UI thread keeps an event waiting while a player keys: a thread posts a
// time-stamped event to the UI thread every 5 ms, and the probe prints the 99th percentile and
// the longest delay of those posted while something was sounding, for
//   (a) the main window keying at 5 wpm with a spacing of 2 wpm,
//   (b) a Koch lesson,
//   (c) the speed drill,
//   (d) a class text, which a learner's window plays as a Koch lesson through the same session:
//       measured as (b) again, since no broker is needed for that path.
//
//   ui_latency_probe [--output clock|pulse] [--blocking] [--seconds 6]
//
// --output clock (the default) keys on a silent output on the steady clock, which blocks as
// the sound server's does and, inside a step, places ahead as it does; pulse uses the sound
// server (PULSE_SERVER). --blocking hides the output's placing ahead from the players, so
// every step blocks the UI thread for the whole character as it did before steps placed ahead.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/output/PcmImage.h"
#include "audio/output/PulseOutput.h"
#include "audio/output/Speech.h"
#include "toolkit/Dispatch.h"
#include "toolkit/MessageBox.h"
#include "toolkit/TextArea.h"
#include "ui/drill/SpeedDrillWindow.h"
#include "ui/koch/KochCourseWindow.h"
#include "ui/main/TForm1.h"

namespace {

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleepUntil(std::int64_t ns) {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::nanoseconds(ns))));
}

std::int64_t imageNs(std::span<const std::uint8_t> image) {
    const auto pcm = audio::parsePcmImage(image);
    return pcm ? audio::durationNs(std::int64_t(pcm->samples.size()), pcm->sampleRate) : 0;
}

/// Silence on the steady clock: each call blocks for its length, one after the other; inside
/// a step it places ahead instead.
class ClockOutput : public audio::SoundOutput {
public:
    void playImage(std::span<const std::uint8_t> image) override { segment(imageNs(image)); }
    void beep(std::int32_t, std::int32_t ms) override { segment(std::int64_t(ms) * 1'000'000); }
    void wait(std::int32_t ms) override { segment(std::int64_t(ms) * 1'000'000); }
    void stepTimerStarted(std::int32_t ms) override {
        m_dueNs = std::max(nowNs(), m_endNs) + std::int64_t(ms) * 1'000'000;
    }
    bool beginStep() override {
        m_placing = true;
        return true;
    }
    std::optional<std::int64_t> endStep() override {
        m_placing = false;
        return m_endNs;
    }
    std::optional<std::int64_t> stepTimerDueNs() const override { return m_dueNs; }

private:
    void segment(std::int64_t ns) {
        if (ns <= 0) return;
        m_endNs = std::max(nowNs(), m_endNs) + ns;
        if (!m_placing) sleepUntil(m_endNs);
    }
    bool m_placing = false;
    std::int64_t m_endNs = 0;
    std::optional<std::int64_t> m_dueNs;
};

/// Passes everything on and notes until when something sounds; with hideSteps, the players
/// see an output that cannot place ahead.
class Watched : public audio::SoundOutput {
public:
    Watched(audio::SoundOutput& inner, bool hideSteps) : m_inner(inner), m_hideSteps(hideSteps) {}
    void playImage(std::span<const std::uint8_t> image) override {
        sounds(imageNs(image));
        m_inner.playImage(image);
    }
    void beep(std::int32_t hz, std::int32_t ms) override {
        sounds(std::int64_t(ms) * 1'000'000);
        m_inner.beep(hz, ms);
    }
    void wait(std::int32_t ms) override {
        sounds(std::int64_t(ms) * 1'000'000);
        m_inner.wait(ms);
    }
    void stepTimerStarted(std::int32_t ms) override { m_inner.stepTimerStarted(ms); }
    void stepTimerFired() override { m_inner.stepTimerFired(); }
    void setLiveSound(const audio::LiveSound& sound) override { m_inner.setLiveSound(sound); }
    std::optional<std::int64_t> lastToneHeardEndNs() const override {
        return m_inner.lastToneHeardEndNs();
    }
    bool beginStep() override { return !m_hideSteps && m_inner.beginStep(); }
    std::optional<std::int64_t> endStep() override {
        if (m_hideSteps) return std::nullopt;
        const auto end = m_inner.endStep();
        if (end) soundingUntilNs.store(std::max(soundingUntilNs.load(), *end));
        return end;
    }
    std::optional<std::int64_t> stepTimerDueNs() const override {
        return m_hideSteps ? std::nullopt : m_inner.stepTimerDueNs();
    }

    std::atomic<std::int64_t> soundingUntilNs{0};

private:
    void sounds(std::int64_t ns) {
        const std::int64_t from = std::max(nowNs(), soundingUntilNs.load());
        soundingUntilNs.store(from + ns);
    }
    audio::SoundOutput& m_inner;
    bool m_hideSteps;
};

struct Silence : audio::Speech {
    void speak(std::string_view) override {}
};

/// No box opens: the probe measures, nobody answers.
struct QuietDialogs : toolkit::ErrorReporter, toolkit::MessageReporter {
    QuietDialogs() {
        toolkit::setErrorReporter(this);
        toolkit::setMessageReporter(this);
    }
    ~QuietDialogs() override {
        toolkit::setErrorReporter(nullptr);
        toolkit::setMessageReporter(nullptr);
    }
    void report(const QString& message) override {
        std::fprintf(stderr, "error box: %s\n", qPrintable(message));
    }
    void show(const QString&) override {}
};

/// Posts a time-stamped event every 5 ms; keeps the delays of those posted while sounding.
class Poster {
public:
    explicit Poster(const Watched& output) : m_output(output) {
        m_thread = std::thread([this] { run(); });
    }
    ~Poster() {
        m_stop = true;
        m_thread.join();
    }
    void startMeasuring() {
        m_delaysMs.clear();
        m_measuring = true;
    }
    std::vector<double> stopMeasuring() {
        m_measuring = false;
        return std::move(m_delaysMs);
    }

private:
    void run() {
        std::int64_t next = nowNs();
        while (!m_stop) {
            next += 5'000'000;
            sleepUntil(next);
            const std::int64_t posted = nowNs();
            const bool sounding = posted < m_output.soundingUntilNs.load();
            QMetaObject::invokeMethod(
                qApp,
                [this, posted, sounding] {
                    if (m_measuring && sounding)
                        m_delaysMs.push_back(double(nowNs() - posted) / 1e6);
                },
                Qt::QueuedConnection);
        }
    }
    const Watched& m_output;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    bool m_measuring = false;  // UI thread
    std::vector<double> m_delaysMs;
};

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void print(const char* name, std::vector<double> delays) {
    if (delays.empty()) {
        std::printf("%-44s no events while sounding\n", name);
        return;
    }
    std::sort(delays.begin(), delays.end());
    const double p99 = delays[std::min(delays.size() - 1, delays.size() * 99 / 100)];
    std::printf("%-44s %7zu %10.2f %10.2f\n", name, delays.size(), p99, delays.back());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir data;  // the history of the lesson and the drill
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    QApplication app(argc, argv);
    std::string outputName = "clock";
    bool blocking = false;
    int seconds = 6;
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        if (key == "--blocking") {
            blocking = true;
        } else if (key == "--output" && i + 1 < argc) {
            outputName = argv[++i];
        } else if (key == "--seconds" && i + 1 < argc) {
            seconds = std::stoi(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: ui_latency_probe [--output clock|pulse] [--blocking] "
                         "[--seconds N]\n");
            return 2;
        }
    }
    std::unique_ptr<audio::SoundOutput> inner;
    if (outputName == "pulse") {
        inner = std::make_unique<audio::PulseOutput>();
    } else {
        inner = std::make_unique<ClockOutput>();
    }
    Watched output(*inner, blocking);
    Silence speech;
    QuietDialogs dialogs;
    ui::TForm1 form(output, speech);
    form.show();
    Poster poster(output);
    auto stopAll = [&] {
        form.findChild<QPushButton*>("Button9")->click();
        runFor(3000);  // the last character and the drill's item run out
    };
    std::printf("output: %s%s; delays [ms] of events posted every 5 ms while sounding\n",
                outputName.c_str(), blocking ? ", every step blocking" : ", steps placed ahead");
    std::printf("%-44s %7s %10s %10s\n", "while", "events", "p99", "max");

    // (a) The main window.
    form.findChild<toolkit::TextArea*>("Memo1")->assign(QStringLiteral("paris qso de test 73"));
    form.findChild<QLineEdit*>("Edit2")->setText(QStringLiteral("5"));
    form.findChild<QLineEdit*>("Edit3")->setText(QStringLiteral("2"));
    runFor(500);  // a new window's first paint is not the keying's doing
    poster.startMeasuring();
    form.findChild<QPushButton*>("Button1")->click();
    runFor(seconds * 1000);
    print("(a) main window, 5 wpm, spacing 2 wpm", poster.stopMeasuring());
    stopAll();

    // (b) and (d): a Koch lesson, and a class text played as one.
    form.findChild<QAction*>("Kochcourse1")->trigger();
    auto* course = form.findChild<ui::KochCourseWindow*>("KochCourseWindow");
    runFor(500);
    const char* lessons[] = {"(b) Koch lesson", "(d) class text (a Koch lesson, same session)"};
    for (const char* name : lessons) {
        poster.startMeasuring();
        course->startLesson();
        runFor(seconds * 1000 + 1000);  // it starts a second later
        print(name, poster.stopMeasuring());
        stopAll();
    }
    course->close();

    // (c) The speed drill, on its own player; nobody answers, so each item is replayed.
    form.findChild<QAction*>("Speeddrill1")->trigger();
    auto* drill = form.findChild<ui::SpeedDrillWindow*>("SpeedDrillWindow");
    drill->findChild<QSpinBox*>("startSpeed")->setValue(15);
    runFor(500);
    poster.startMeasuring();
    drill->startRun();
    auto* replay = drill->findChild<QPushButton*>("replayButton");
    for (int i = 0; i < seconds; ++i) {
        runFor(1000);
        if (replay->isEnabled()) replay->click();
    }
    print("(c) speed drill", poster.stopMeasuring());
    drill->close();
    stopAll();
    return 0;
}
