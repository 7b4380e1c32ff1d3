/*
 * Tests DrillStore, the drill part of HistoryDatabase. Runs with their items are saved, the
 * database is closed and reopened, and the runs are read back per mode, either best first or
 * oldest first, along with a run's items by its id. A second test holds SQLite's write lock from
 * another connection for a while and expects the save to wait for it, not fail.
 */
#include "training/DrillStore.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <thread>

namespace training {
namespace {

TEST(DrillStore, KeepsRunsAndItemsPerMode_BestFirstAndOverTimeOldestFirst) {
    QTemporaryDir dir;
    const QString path = dir.filePath("h.sqlite");
    struct Run {
        DrillMode mode;
        qint64 secondsAfter;
        std::int64_t score;
        std::int32_t topWpm;
    };
    // Callsign scores are 500 at 0 s, 900 at 10 s, 500 at 30 s and 900 at 40 s; the one Words run
    // at 20 s is kept apart by mode.
    const Run kRuns[] = {
        {DrillMode::Callsigns, 0, 500, 24},  {DrillMode::Callsigns, 10, 900, 22},
        {DrillMode::Words, 20, 5000, 40},    {DrillMode::Callsigns, 30, 500, 26},
        {DrillMode::Callsigns, 40, 900, 22},
    };
    qint64 firstId = 0;
    {
        HistoryDatabase history(path);
        DrillStore& store = history.store<DrillStore>();
        for (const Run& r : kRuns) {
            SavedDrillRun run;
            run.ranAt = QDateTime::fromSecsSinceEpoch(1'800'000'000 + r.secondsAfter, Qt::UTC);
            run.mode = r.mode;
            run.startWpm = 20;
            run.topWpm = r.topWpm;
            run.finalWpm = r.topWpm - 3;
            run.score = r.score;
            run.accuracy = 0.5;
            if (r.secondsAfter == 0) {
                // Fields in order: sent, typed, wpm, right, replayed, points, reaction time; the
                // second item has no time and the third a time of 0.
                run.items = {{"DL1ABC", "dl1abc", 20, true, true, 60, 850},
                             {"K9XYZ/P", "k9xyø", 22, false, false, 0, std::nullopt},
                             {"OZ7", "oz7", 19, true, false, 57, 0}};
            }
            qint64 id = -1;
            ASSERT_TRUE(store.save(run, &id)) << history.message().toStdString();
            // Only the first run has items, so its id is kept for items().
            if (r.secondsAfter == 0) firstId = id;
        }
    }
    HistoryDatabase history(path);
    DrillStore& store = history.store<DrillStore>();

    // Equal scores: the higher top speed first; equal both: the older first.
    const auto best = store.bestRuns(DrillMode::Callsigns, 3);
    // Worked: the two 900s share top speed 22, so 10 s comes before 40 s; of the 500s, 26 wpm at
    // 30 s beats 24 wpm at 0 s, and the limit of 3 drops the latter.
    ASSERT_EQ(best.size(), 3u);
    EXPECT_EQ(best[0].ranAtMs, 1'800'000'010'000);
    EXPECT_EQ(best[1].ranAtMs, 1'800'000'040'000);
    EXPECT_EQ(best[2].ranAtMs, 1'800'000'030'000);
    EXPECT_EQ(best[2].topWpm, 26);
    EXPECT_EQ(best[2].finalWpm, 23);

    const auto overTime = store.runsOverTime(DrillMode::Callsigns);
    ASSERT_EQ(overTime.size(), 4u);
    for (std::size_t i = 1; i < overTime.size(); ++i) {
        EXPECT_LT(overTime[i - 1].ranAtMs, overTime[i].ranAtMs);
    }
    const auto words = store.runsOverTime(DrillMode::Words);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].score, 5000);
    EXPECT_DOUBLE_EQ(words[0].accuracy, 0.5);
    EXPECT_TRUE(store.runsOverTime(DrillMode::Characters).empty());

    const auto items = store.items(firstId);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].sent, "DL1ABC");
    EXPECT_EQ(items[0].typed, "dl1abc");
    EXPECT_TRUE(items[0].right);
    EXPECT_TRUE(items[0].replayed);
    EXPECT_EQ(items[0].points, 60);
    EXPECT_EQ(items[0].reactionMs, 850);
    EXPECT_FALSE(items[1].right);
    EXPECT_EQ(items[1].wpm, 22);
    EXPECT_EQ(items[1].reactionMs, std::nullopt) << "no time taken stays no time";
    EXPECT_EQ(items[1].typed, "k9xyø");
    EXPECT_EQ(items[2].reactionMs, 0) << "a time of 0 is a time";
    // The next id belongs to a run saved without items.
    EXPECT_TRUE(store.items(firstId + 1).empty());
}

// A drill run is not held for later as a copy check is: while another copy of the program
// writes, its save waits for it instead of failing.
TEST(DrillStore, SaveWaitsOutAnotherCopysWrite) {
    QTemporaryDir dir;
    const QString path = dir.filePath("h.sqlite");
    HistoryDatabase history(path);
    ASSERT_TRUE(history.isOpen());

    std::promise<bool> locked;
    // The thread stands in for another copy of the program: its own named connection takes the
    // write lock with BEGIN IMMEDIATE, reports through the promise, keeps the lock 300 ms and then
    // commits.
    std::thread other([&] {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "other-copy");
            db.setDatabaseName(path);
            QSqlQuery q(db);
            const bool holds = db.open() && q.exec("BEGIN IMMEDIATE");
            locked.set_value(holds);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (holds) q.exec("COMMIT");
        }
        // Removal comes after the inner block, so no QSqlDatabase or QSqlQuery still uses the
        // connection.
        QSqlDatabase::removeDatabase("other-copy");
    });
    // FAIL returns from the test, so joining first keeps a joinable std::thread from being
    // destroyed.
    if (!locked.get_future().get()) {
        other.join();
        FAIL() << "the other connection could not take the write lock";
    }

    SavedDrillRun run;
    run.ranAt = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    run.mode = DrillMode::Callsigns;
    run.startWpm = run.topWpm = run.finalWpm = 20;
    // The save starts while the lock is held, so it succeeds only by waiting past the other
    // connection's commit.
    EXPECT_TRUE(history.store<DrillStore>().save(run)) << history.message().toStdString();
    other.join();
    // Exactly one run: the save neither failed nor stored twice.
    EXPECT_EQ(history.store<DrillStore>().bestRuns(DrillMode::Callsigns, 10).size(), 1u);
}

}  // namespace
}  // namespace training
