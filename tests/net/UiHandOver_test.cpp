/*
 * Tests UiHandOver, which lets a worker thread run a step on the Qt UI thread and blocks until
 * that step has finished. run returns false once the hand-over is cancelled, and the step is then
 * dropped. The test thread is the UI thread, so the workers are joined only after waitUntil
 * reports them finished, because their steps need that thread.
 */
#include "net/UiHandOver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "support/Loopback.h"

namespace {

// Two hundred steps in a row; done is touched only by steps.
TEST(UiHandOver, RunsEachStepOnTheUiThread_BeforeTheWorkerGoesOn) {
    net::UiHandOver handOver;
    std::vector<int> done;  // UI thread data
    int offThread = 0;
    std::atomic<bool> inOrder{true};
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            const bool ran = handOver.run([&, i] {
                // Counts any step that ran off the UI thread.
                if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++offThread;
                done.push_back(i);
            });
            // The step must be complete when run returns, not merely queued.
            if (!ran || done.size() != static_cast<std::size_t>(i + 1)) inOrder = false;
        }
        finished = true;
    });
    EXPECT_TRUE(loopback::waitUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(done.size(), 200u);
    EXPECT_EQ(offThread, 0);
}

// Six workers hand over at once. Steps from different workers may interleave, but each worker's
// 100 steps keep their order.
TEST(UiHandOver, KeepsEachWorkersOrder_WhenSeveralHandOverAtOnce) {
    net::UiHandOver handOver;
    std::map<int, std::vector<int>> seen;  // UI thread data
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 6; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < 100; ++i) handOver.run([&, w, i] { seen[w].push_back(i); });
            ++finished;
        });
    }
    EXPECT_TRUE(loopback::waitUntil([&] { return finished == 6; }));
    for (auto& worker : workers) worker.join();
    for (int w = 0; w < 6; ++w) {
        ASSERT_EQ(seen[w].size(), 100u);
        for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[w][i], i);
    }
}

// The worker blocks in run, and waiting() counts it. The loop only yields and never serves the UI
// thread, so the step never runs.
TEST(UiHandOver, ReleasesAWaitingWorker_AndDropsItsStep_WhenCancelled) {
    auto handOver = std::make_unique<net::UiHandOver>();
    bool stepRan = false;
    std::atomic<int> result{-1};
    std::thread worker([&] { result = handOver->run([&] { stepRan = true; }) ? 1 : 0; });
    // Wait without serving the UI thread, as a program that is closing does.
    while (handOver->waiting() == 0) std::this_thread::yield();
    // Cancelling releases the worker with false, and every later run also returns false at once.
    handOver->cancel();
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(handOver->run([&] { stepRan = true; }));
    handOver.reset();
    loopback::settle(std::chrono::milliseconds(20));  // the posted wake-up must be gone too
    EXPECT_FALSE(stepRan);
}

}  // namespace
