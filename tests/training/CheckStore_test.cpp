/*
 * Tests CheckStore, the one store per HistoryDatabase that saves checks, reads them back as
 * summaries, accuracy points and per-character error rates, and tells subscribed listeners of each
 * save. Readers can filter on whether a check carried band conditions, and CSV export honours the
 * same filter. When another connection holds the write lock, saves are held in a spool and written
 * in order by the store's timer or on the next opening; a read-only history neither saves nor
 * holds.
 */
#include "training/CheckStore.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>

#include "HistoryFixture.h"
#include "training/HistoryCsv.h"

namespace training {
namespace {

TEST(CheckStore, KeepsChecksAcrossReopening) {
    QTemporaryDir dir;
    // The subdirectory does not exist yet; opening must still succeed.
    const QString path = dir.filePath("sub/copy-checks.sqlite");
    {
        HistoryDatabase history(path);
        CheckStore& store = history.store<CheckStore>();
        ASSERT_TRUE(history.isOpen()) << history.message().toStdString();
        EXPECT_TRUE(history.message().isEmpty());
        CheckEntry first = entry("qa qb qc 5", "a qeb c 4", 20, 0);
        first.lesson = 3;
        ASSERT_TRUE(store.save(first)) << history.message().toStdString();
        ASSERT_TRUE(store.save(entry("qqqq", "qqqq", 25, 60)));
    }
    HistoryDatabase history(path);
    CheckStore& store = history.store<CheckStore>();
    ASSERT_TRUE(history.isOpen());
    EXPECT_EQ(store.count(), 2);

    // Points come oldest first.
    const auto points = store.accuracyOverTime();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].checkedAtMs, 1'800'000'000'000);
    EXPECT_EQ(points[0].wpm, 20);
    EXPECT_NEAR(points[0].accuracy, 4.0 / 7.0, 1e-9);
    EXPECT_EQ(points[1].wpm, 25);
    EXPECT_DOUBLE_EQ(points[1].accuracy, 1.0);

    // Over both checks q was sent 7 times and missed twice; over the last one only, never.
    const auto both = store.errorRates(10);
    const auto q = std::find_if(both.begin(), both.end(), [](auto& r) { return r.code == 'q'; });
    ASSERT_NE(q, both.end());
    EXPECT_EQ(q->sent, 7);
    EXPECT_EQ(q->errors, 2);
    const auto last = store.errorRates(1);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].code, 'q');
    EXPECT_EQ(last[0].errors, 0);
}

TEST(CheckStore, KeepsTheBandConditionsOfEachCheck_AndReadsCleanOnesWithThemOrApart) {
    QTemporaryDir dir;
    HistoryDatabase history(dir.filePath("h.sqlite"));
    CheckStore& store = history.store<CheckStore>();
    // The first check has no conditions and one q copied wrong.
    CheckEntry clean = entry("qq", "qa", 20, 0);
    CheckEntry heard = entry("zz", "zz", 25, 10);
    heard.conditions = QStringLiteral("Summer static; seed 9; filter 500 Hz, \"noise\"");
    CheckEntry later = entry("qz", "qz", 30, 20);
    later.conditions = QStringLiteral("seed 2; flutter 10 Hz");
    for (const CheckEntry& e : {clean, heard, later}) ASSERT_TRUE(store.save(e));

    struct Case {
        ConditionsFilter filter;
        std::vector<std::int32_t> speedsNewestFirst;
        std::vector<std::uint8_t> ratedCharacters;
        int csvRows;
    };
    // Speeds come newest first; the CSV holds one header row plus one per check the filter covers.
    for (const Case& c : {Case{ConditionsFilter::All, {30, 25, 20}, {'q', 'z'}, 3},
                          Case{ConditionsFilter::Clean, {20}, {'q'}, 1},
                          Case{ConditionsFilter::WithConditions, {30, 25}, {'q', 'z'}, 2}}) {
        SCOPED_TRACE(static_cast<int>(c.filter));
        std::vector<std::int32_t> speeds;
        for (const CheckSummary& s : store.checks(c.filter)) {
            speeds.push_back(s.wpm);
            EXPECT_EQ(s.conditions, s.wpm == 25   ? heard.conditions
                                    : s.wpm == 30 ? later.conditions
                                                  : QString());
        }
        EXPECT_EQ(speeds, c.speedsNewestFirst);
        EXPECT_EQ(store.accuracyOverTime(c.filter).size(), c.speedsNewestFirst.size());
        std::vector<std::uint8_t> rated;
        for (const CharErrorRate& r : store.errorRates(10, c.filter)) rated.push_back(r.code);
        EXPECT_EQ(rated, c.ratedCharacters);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(exportCsv(history, out, c.filter));
        EXPECT_EQ(out.data().count("\r\n"), c.csvRows + 1);
    }
    // The last checks are counted among those the filter covers: the last clean one is the
    // oldest check of all.
    const auto lastClean = store.errorRates(1, ConditionsFilter::Clean);
    ASSERT_EQ(lastClean.size(), 1u);
    EXPECT_EQ(lastClean[0].errors, 1);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(exportCsv(history, out, ConditionsFilter::WithConditions));
    // A field with a comma is quoted and its inner quotes doubled.
    EXPECT_TRUE(out.data().contains(",\"Summer static; seed 9; filter 500 Hz, \"\"noise\"\"\"\r\n"))
        << out.data().toStdString();
}

TEST(CheckStore, IsOnePerDatabase_AndTellsItsListenersOfEverySave) {
    QTemporaryDir dir;
    HistoryDatabase history(dir.filePath("h.sqlite"));
    CheckStore& store = history.store<CheckStore>();
    // Asking again gives the same store.
    EXPECT_EQ(&history.store<CheckStore>(), &store);
    std::vector<std::string> heard;
    CheckStore::Subscription first =
        store.onSaved([&](const CheckEntry& e) { heard.push_back("1:" + e.sentRecord); });
    const CheckStore::Subscription second =
        store.onSaved([&](const CheckEntry& e) { heard.push_back("2:" + e.sentRecord); });
    ASSERT_TRUE(store.save(entry("ab", "ab", 12)));
    // Dropping a subscription stops its listener: only the second hears "cd".
    first.reset();
    ASSERT_TRUE(store.save(entry("cd", "cd", 12)));
    EXPECT_EQ(heard, (std::vector<std::string>{"1:ab", "2:ab", "2:cd"}));

    // A save that fails is rolled back whole and told to nobody.
    QSqlQuery(history.connection()).exec("DROP TABLE check_chars");
    // The missing table fails the save after the checks row could have been written; count stays
    // 2, so nothing of it is kept.
    EXPECT_FALSE(store.save(entry("ef", "ef", 12)));
    EXPECT_TRUE(history.message().startsWith("The check could not be saved in " + history.path()))
        << history.message().toStdString();
    EXPECT_EQ(store.count(), 2);
    EXPECT_EQ(heard.size(), 3u);
}

// A write lock on the file from a connection of the test's own, as another copy saving.
class OtherWriter {
public:
    explicit OtherWriter(const QString& path) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "other");
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        EXPECT_TRUE(QSqlQuery(db).exec("BEGIN IMMEDIATE"));
    }
    ~OtherWriter() {
        QSqlDatabase::database("other").close();
        QSqlDatabase::removeDatabase("other");
    }
};

TEST(CheckStore, HoldsChecksWhileTheFileIsBusy_AndSavesThemInOrderOnceItIsFree) {
    QTemporaryDir dir;
    HistoryDatabase history(dir.filePath("h.sqlite"));
    CheckStore& store = history.store<CheckStore>();
    std::vector<std::string> heard;
    const auto told = store.onSaved([&](const CheckEntry& e) { heard.push_back(e.sentRecord); });
    ASSERT_TRUE(store.save(entry("ab", "ab", 12, 0)));
    const QString spool = history.path() + ".pending";
    {
        OtherWriter other(history.path());
        for (const char* sent : {"cd", "ef"}) {
            qint64 id = 0;
            EXPECT_FALSE(store.save(entry(sent, "x", 12, 10), std::nullopt, &id));
            // A held check gets a negative id, so it cannot clash with a saved row.
            EXPECT_LT(id, 0) << "a held check's id";
        }
        EXPECT_EQ(store.heldCount(), 2u);
        EXPECT_TRUE(history.message().contains("database is locked"))
            << history.message().toStdString();
        EXPECT_TRUE(history.message().contains("not saved yet")) << history.message().toStdString();
        EXPECT_TRUE(store.quitWarning().startsWith("2 checks are not saved"))
            << store.quitWarning().toStdString();
        // Trying again while the lock is held still fails.
        EXPECT_FALSE(store.saveHeld());
        QFile file(spool);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // One line in the spool file per held check.
        EXPECT_EQ(file.readAll().count('\n'), 2) << "one line each";
        // Held checks are not announced until they are written.
        EXPECT_EQ(heard, std::vector<std::string>{"ab"});
    }
    // The store's timer saves them, without another save to push it.
    QElapsedTimer waited;
    waited.start();
    // Lets the event loop run for up to 10 seconds so the store's timer can fire.
    while (store.heldCount() > 0 && waited.elapsed() < 10'000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_EQ(store.heldCount(), 0u) << history.message().toStdString();
    EXPECT_TRUE(store.quitWarning().isEmpty());
    EXPECT_TRUE(history.message().isEmpty()) << history.message().toStdString();
    EXPECT_FALSE(QFile::exists(spool));
    EXPECT_EQ(heard, (std::vector<std::string>{"ab", "cd", "ef"}));
    // Held checks get ids after the earlier save and in the order they were made.
    EXPECT_EQ(queryValue(history.path(),
                         "SELECT group_concat(sent_text, ' ') FROM"
                         " (SELECT sent_text FROM checks ORDER BY id)"),
              QVariant("ab cd ef"));
}

TEST(CheckStore, SavesChecksAnEarlierRunHeld_WhenItIsMadeAgain) {
    QTemporaryDir dir;
    const QString path = dir.filePath("h.sqlite");
    {
        HistoryDatabase history(path);
        CheckStore& store = history.store<CheckStore>();
        // The lock lasts until the end of this block, past the store's lifetime, so the check is
        // still held when the run ends.
        OtherWriter other(path);
        CheckEntry e = entry("\xF8l", QStringLiteral("øl"), 12);
        e.lesson = 4;
        e.passMark = 0.9;
        EXPECT_FALSE(store.save(e));
        EXPECT_EQ(store.heldCount(), 1u);
    }
    HistoryDatabase history(path);
    CheckStore& store = history.store<CheckStore>();
    // Opening again writes the spooled check and removes the file.
    EXPECT_EQ(store.heldCount(), 0u);
    EXPECT_FALSE(QFile::exists(path + ".pending"));
    EXPECT_EQ(store.count(), 1);
    // Lesson and pass mark come through the spool unchanged.
    EXPECT_EQ(queryValue(path, "SELECT sent_text || ' ' || lesson || ' ' || pass_mark FROM checks"),
              QVariant(QStringLiteral("øl 4 0.9")));
}

TEST(CheckStore, ReadOnlyHistorySavesNothing_AndHoldsNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("h.sqlite");
    { HistoryDatabase current(path); }
    runSql(path, {"PRAGMA user_version = 99", "PRAGMA application_id = 99"});
    HistoryDatabase history(path);
    CheckStore& store = history.store<CheckStore>();
    ASSERT_TRUE(history.isReadOnly());
    EXPECT_FALSE(store.save(entry("ab", "ab", 12)));
    // A read-only history is not a busy one: the check is dropped, not spooled.
    EXPECT_EQ(store.heldCount(), 0u);
    EXPECT_FALSE(QFile::exists(path + ".pending"));
    EXPECT_TRUE(history.message().contains("can read it but not add to it"))
        << history.message().toStdString();
}

}  // namespace
}  // namespace training
