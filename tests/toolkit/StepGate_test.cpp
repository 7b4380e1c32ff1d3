/*
 * Checks StepGate, which holds back a window's input, a restore timer's ticks, written changes and
 * the next step's tick while a step runs, and lets them through in arrival order once it ends.
 * Steps gives the gate three functions: whether a step runs, run now or at the step's end, and
 * when the next step is due. The fixture wires the gate to a window, two timers and a log, so each
 * test compares the log with the order it expects.
 */
#include "toolkit/StepGate.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QTest>
#include <chrono>
#include <string>
#include <vector>

#include "support/EventLoop.h"

namespace {

using testsupport::runEventsFor;

/// A step source the test switches by hand.
struct Steps {
    // While true, actions handed over wait in atEnd instead of running.
    bool running = false;
    // When the next step is due, in steady-clock nanoseconds; nullopt when none is set.
    std::optional<std::int64_t> dueNs;
    std::vector<std::function<void()>> atEnd;

    // The functions capture this, so the Steps must outlive the gate holding them; the fixture
    // declares steps before gate, so it is built first and destroyed last.
    toolkit::StepGate::Steps ports() {
        return {[this] { return running; },
                [this](std::function<void()> action) {
                    if (running) {
                        atEnd.push_back(std::move(action));
                    } else {
                        action();
                    }
                },
                [this] { return dueNs; }};
    }
    void end() {
        running = false;
        // The actions are moved out before any runs, so one that starts a new step and hands over
        // more work queues it for the next end() instead of growing the vector being walked.
        auto actions = std::move(atEnd);
        atEnd.clear();
        for (auto& action : actions) action();
    }
};

// Same clock and unit as dueNs, so the two compare directly.
std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct StepGateTest : ::testing::Test {
    StepGateTest() {
        gate.holdInputOf(&window);
        gate.holdTicksOf(restore);
        gate.holdNextStepTicksOf(next);
        // Each timer's handler switches it off, as the window's handlers do.
        for (const auto& entry : {std::pair{&restore, "restore"}, std::pair{&next, "next"}}) {
            toolkit::Timer* timer = entry.first;
            const char* name = entry.second;
            QObject::connect(timer, &toolkit::Timer::fired, [this, timer, name] {
                log.push_back(name);
                timer->setEnabled(false);
            });
        }
        // textEdited carries the whole text, so a second key logs "typed ab", which shows it went
        // in after the first.
        QObject::connect(field, &QLineEdit::textEdited, [this](const QString& text) {
            log.push_back("typed " + text.toStdString());
        });
        window.show();
    }

    Steps steps;
    toolkit::StepGate gate{steps.ports()};
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    QLineEdit other;  // a window the gate does not hold
    toolkit::Timer restore{nullptr, 5};
    toolkit::Timer next{nullptr, 5};
    std::vector<std::string> log;
};

TEST_F(StepGateTest, DuringAStep_InputTicksAndWritesWaitAndComeInOrder_TheNextStepLast) {
    steps.running = true;
    next.setEnabled(true);
    // After 20 ms the next-step timer has fired while held, earlier than anything below.
    runEventsFor(20);  // the next step's tick is due before anything else comes
    QTest::keyClick(field, 'a');
    restore.setEnabled(true);
    runEventsFor(20);
    gate.defer([this] { log.push_back("written"); });
    QTest::keyClick(field, 'b');
    QTest::keyClicks(&other, "z");
    // Nothing the gate holds has run while the step lasts.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(other.text(), "z") << "another window answers at once";

    steps.end();
    runEventsFor(20);
    // Let through in arrival order, with the next step's tick kept to the end though it was due
    // first.
    EXPECT_EQ(log, (std::vector<std::string>{"typed a", "restore", "written", "typed ab", "next"}));
}

TEST_F(StepGateTest, BetweenSteps_TheNextStepTickWaitsUntilDue_TheRestPasses) {
    // The next step falls due 80 ms from now.
    steps.dueNs = nowNs() + 80'000'000;
    next.setEnabled(true);
    QTest::keyClick(field, 'a');
    gate.defer([this] { log.push_back("written"); });
    runEventsFor(40);
    // At 40 ms the key and the write have passed, but the next step's tick, fired long ago, still
    // waits for dueNs.
    EXPECT_EQ(log, (std::vector<std::string>{"typed a", "written"}));
    EXPECT_TRUE(testsupport::waitUntil([&] { return log.size() == 3; }));
    EXPECT_EQ(log.back(), "next");
    // The released tick must not come before the due time.
    EXPECT_GE(nowNs(), *steps.dueNs);
}

TEST_F(StepGateTest, AHeldClickThatStartsAStep_LeavesTheRestForItsEnd) {
    steps.running = true;
    // A held action that starts a step keeps the later held action back for that step's end: after
    // the first end only it has run, after the second both have.
    gate.defer([this] {
        log.push_back("starts a step");
        steps.running = true;
    });
    gate.defer([this] { log.push_back("after it"); });
    steps.end();
    EXPECT_EQ(log, std::vector<std::string>{"starts a step"});
    steps.end();
    EXPECT_EQ(log, (std::vector<std::string>{"starts a step", "after it"}));
}

}  // namespace
