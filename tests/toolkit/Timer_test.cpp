/*
 * Checks toolkit::Timer: it starts off, fires repeatedly once enabled and stops when disabled.
 * Enabling it again or giving it the same interval keeps its countdown, a new interval restarts
 * it, and interval 0 never fires. A tick falling due while a handler runs a nested event loop is
 * held until that handler returns, and dropped if the handler switched the timer off first.
 */
#include "toolkit/Timer.h"

#include <gtest/gtest.h>
#include <QEventLoop>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include "support/EventLoop.h"
#include "toolkit/Dispatch.h"

namespace {

using testsupport::runEventsFor;
using testsupport::waitUntil;

TEST(Timer, StartsDisabledAndFiresRepeatedlyOnceEnabled) {
    toolkit::Timer timer(nullptr, 20);
    QSignalSpy ticks(&timer, &toolkit::Timer::fired);
    // 60 ms is three intervals, enough to show a disabled timer does not tick.
    runEventsFor(60);
    EXPECT_EQ(ticks.count(), 0);
    timer.setEnabled(true);
    EXPECT_TRUE(waitUntil([&] { return ticks.count() >= 2; }));
    timer.setEnabled(false);
    const int afterDisable = ticks.count();
    runEventsFor(60);
    EXPECT_EQ(ticks.count(), afterDisable);
}

TEST(Timer, EnablingAnEnabledTimerDoesNotRestartIt) {
    toolkit::Timer timer(nullptr, 400);
    timer.setEnabled(true);
    // After 150 ms of a 400 ms interval about 250 ms remain; a restart would put it back near 400,
    // above the 300 allowed.
    QThread::msleep(150);
    timer.setEnabled(true);
    EXPECT_LE(timer.remainingTime(), 300);
}

TEST(Timer, NewIntervalRestartsEnabledTimerOnlyWhenItDiffers) {
    toolkit::Timer timer(nullptr, 400);
    timer.setEnabled(true);
    QThread::msleep(150);
    timer.setInterval(400);
    EXPECT_LE(timer.remainingTime(), 300) << "same interval restarted the timer";
    timer.setInterval(1000);
    // A new interval of 1000 ms starts the countdown over, so more than 800 ms remain.
    EXPECT_GT(timer.remainingTime(), 800) << "new interval did not restart the timer";
}

TEST(Timer, IntervalSetWhileDisabledTakesEffectWhenEnabled_ZeroNeverFires) {
    toolkit::Timer timer(nullptr, 30);
    QSignalSpy ticks(&timer, &toolkit::Timer::fired);
    timer.setInterval(0);
    timer.setEnabled(true);
    runEventsFor(50);
    EXPECT_EQ(ticks.count(), 0);
    // Besides no tick in 50 ms, remainingTime of -1 shows no countdown is running at all.
    EXPECT_EQ(timer.remainingTime(), -1);
}

TEST(Timer, TickDuringAHandlerIsDeliveredOnceAfterItReturns) {
    // The handler opens a nested event loop, as a modal box inside a step does; the timer
    // must not start another step inside it.
    toolkit::Timer timer(nullptr, 5);
    int ticksInsideHandler = 0;
    int ticks = 0;
    bool handlerRunning = false;
    QObject::connect(&timer, &toolkit::Timer::fired, [&] {
        ++ticks;
        if (handlerRunning) ++ticksInsideHandler;
    });
    // A step that enables the timer and then waits 60 ms in a modal event loop.
    auto stepWithModalBox = [&](bool disableBeforeReturning) {
        toolkit::runGuarded([&] {
            handlerRunning = true;
            timer.setEnabled(true);
            QEventLoop modal;
            QTimer::singleShot(60, &modal, &QEventLoop::quit);
            modal.exec();
            if (disableBeforeReturning) timer.setEnabled(false);
            handlerRunning = false;
        });
    };

    stepWithModalBox(true);
    runEventsFor(40);
    // The first run switches the timer off before returning, so the ticks that fell due inside are
    // dropped rather than delivered late.
    EXPECT_EQ(ticks, 0) << "a timer switched off before the step returned may not tick";

    stepWithModalBox(false);
    // Straight after the second run no tick has arrived: it comes only once the event loop runs
    // after the handler, and none came inside it.
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(waitUntil([&] { return ticks >= 1; }));
    EXPECT_EQ(ticksInsideHandler, 0);
    timer.setEnabled(false);
}

}  // namespace
