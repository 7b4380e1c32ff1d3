/*
 * Tests HistoryStore, one object that opens an SQLite file of copy checks, saves checks to it and
 * reads back counts, accuracy over time, per-character error rates and a CSV export. Cases cover
 * reopening, RFC 4180 quoting, setting aside damaged or newer files, two writers on one file, and
 * weak-character weights. Each test works in its own QTemporaryDir.
 */
#include "HistoryStore.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <random>
#include <thread>

#include "PracticeText.h"
#include "WeakCharacters.h"

namespace training {
namespace {

// Uses a fixed instant of 1'800'000'000 s plus secondsAfter, spacing two below the speed, and 650
// Hz on the sound card. The result comes from checkCopy on the copy converted to Windows-1252
// bytes.
CheckEntry entry(std::string sent, QString copy, std::int32_t wpm, qint64 secondsAfter = 0) {
    CheckEntry e;
    e.checkedAt = QDateTime::fromSecsSinceEpoch(1'800'000'000 + secondsAfter, Qt::UTC);
    e.settings = {wpm, wpm - 2, 650, engine::OutputDevice::SoundCard};
    e.sentRecord = std::move(sent);
    e.copy = std::move(copy);
    e.result = checkCopy(e.sentRecord, engine::toCp1252(e.copy));
    return e;
}

QStringList filesIn(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::Files, QDir::Name);
}

TEST(HistoryStore, KeepsChecksAcrossReopening) {
    QTemporaryDir dir;
    // The sub directory does not exist yet, so HistoryStore must create it.
    const QString path = dir.filePath("sub/copy-checks.sqlite");
    {
        // The inner block closes the store before the file is opened again.
        HistoryStore store(path);
        ASSERT_TRUE(store.isOpen()) << store.message().toStdString();
        EXPECT_TRUE(store.message().isEmpty());
        CheckEntry first = entry("qa qb qc 5", "a qeb c 4", 20, 0);
        first.lesson = 3;
        ASSERT_TRUE(store.save(first)) << store.message().toStdString();
        ASSERT_TRUE(store.save(entry("qqqq", "qqqq", 25, 60)));
    }
    HistoryStore store(path);
    ASSERT_TRUE(store.isOpen());
    EXPECT_EQ(store.checkCount(), 2);

    const auto points = store.accuracyOverTime();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].checkedAtMs, 1'800'000'000'000);
    EXPECT_EQ(points[0].wpm, 20);
    // Spaces are not counted: 7 characters were sent and 4 were copied right.
    EXPECT_NEAR(points[0].accuracy, 4.0 / 7.0, 1e-9);
    EXPECT_EQ(points[1].wpm, 25);
    EXPECT_DOUBLE_EQ(points[1].accuracy, 1.0);

    // Over both checks q was sent 7 times and missed twice; over the last one only, never.
    const auto both = store.errorRates(10);
    const auto q = std::find_if(both.begin(), both.end(), [](auto& r) { return r.code == 'q'; });
    ASSERT_NE(q, both.end());
    EXPECT_EQ(q->sent, 7);
    EXPECT_EQ(q->errors, 2);
    // Only the newest check counts here, "qqqq" copied exactly, so q alone appears, with no
    // errors.
    const auto last = store.errorRates(1);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].code, 'q');
    EXPECT_EQ(last[0].errors, 0);
}

TEST(HistoryStore, ExportsTheWholeHistoryAsRfc4180Csv) {
    QTemporaryDir dir;
    HistoryStore store(dir.filePath("h.sqlite"));
    CheckEntry e = entry("\xF8l, \"ja\"", QStringLiteral("øl, \"ja\"\nnej"), 18);
    e.lesson = 7;
    ASSERT_TRUE(store.save(e));
    ASSERT_TRUE(store.save(entry("ab", "ab", 12, 5)));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // exportCsv is a member here and writes every check to the stream.
    ASSERT_TRUE(store.exportCsv(out));
    const QString csv = QString::fromUtf8(out.data());
    // This header ends at "copied", so each record's last field is the copy text, quoted when it
    // holds a comma, quote or line break.
    const QStringList expected = {
        "time,speed (wpm),spacing (wpm),tone (Hz),device,characters sent,correct,wrong,missed,"
        "extra,accuracy (%),lesson,per character,sent,copied",
        "2027-01-15T08:00:00.000Z,18,16,650,SoundCard,7,7,0,0,3,100.0,7,"
        "\"\"\" 2/2; , 1/1; a 1/1; +e 1; j 1/1; +j 1; l 1/1; +n 1; ø 1/1\",\"øl, \"\"ja\"\"\","
        "\"øl, \"\"ja\"\"\nnej\"",
        "2027-01-15T08:00:05.000Z,12,10,650,SoundCard,2,2,0,0,0,100.0,,a 1/1; b 1/1,ab,ab", ""};
    // Joined with CRLF; the empty last element makes the text end with one.
    EXPECT_EQ(csv.toStdString(), expected.join("\r\n").toStdString());
}

TEST(HistoryStore, SetsADamagedFileAsideAndStartsAFreshHistory) {
    QTemporaryDir dir;
    const QString path = dir.filePath("copy-checks.sqlite");
    QByteArray junk(8192, '\0');
    std::mt19937 gen(3);
    // A fixed seed makes the junk identical on each run.
    for (char& b : junk) b = static_cast<char>(gen());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(junk);
    }
    // Opening moves the junk aside, starts a fresh history and names the set-aside file in
    // message().
    HistoryStore store(path);
    ASSERT_TRUE(store.isOpen());
    EXPECT_TRUE(store.message().contains(path)) << store.message().toStdString();
    EXPECT_TRUE(store.message().contains("not a database")) << store.message().toStdString();
    EXPECT_TRUE(store.message().contains("new history was started"));

    const QStringList files = filesIn(dir);
    const auto kept = std::find_if(files.begin(), files.end(),
                                   [](const QString& f) { return f.contains(".broken-"); });
    ASSERT_NE(kept, files.end()) << files.join(' ').toStdString();
    EXPECT_TRUE(store.message().contains(*kept));
    QFile keptFile(dir.filePath(*kept));
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), junk);

    ASSERT_TRUE(store.save(entry("ab", "ab", 12)));
    EXPECT_EQ(store.checkCount(), 1);
    EXPECT_TRUE(store.message().isEmpty());
}

TEST(HistoryStore, SetsAsideAHistoryOfANewerSchemaWithoutOverwritingEarlierOnes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("copy-checks.sqlite");
    // The second round marks the fresh history from the first as newer again, so two set-aside
    // copies must coexist under different names.
    for (int round = 0; round < 2; ++round) {
        {
            // The handle is destroyed at the end of the block, before removeDatabase, as Qt
            // requires.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "newer");
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open());
            QSqlQuery(db).exec("CREATE TABLE future (x)");
            QSqlQuery(db).exec("PRAGMA user_version = 99");
        }
        QSqlDatabase::removeDatabase("newer");
        HistoryStore store(path);
        EXPECT_TRUE(store.isOpen());
        EXPECT_TRUE(store.message().contains("newer version")) << store.message().toStdString();
    }
    const QStringList files = filesIn(dir);
    EXPECT_EQ(
        files.filter(".broken-").filter(QRegularExpression("sqlite\\.broken-[-0-9]+$")).size(), 2)
        << files.join(' ').toStdString();
}

TEST(HistoryStore, LosesNoCheck_WhenTwoConnectionsWriteAtOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath("copy-checks.sqlite");
    constexpr int kEach = 40;
    std::atomic<int> failures{0};
    const auto writer = [&](int wpm) {
        // Each thread opens its own store, because a Qt SQL connection belongs to the thread that
        // made it.
        HistoryStore store(path);
        for (int i = 0; i < kEach; ++i) {
            if (!store.save(entry("paris london", "paris lomdon", wpm, i))) ++failures;
        }
    };
    std::thread a(writer, 15);
    std::thread b(writer, 25);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    HistoryStore store(path);
    // All 80 saves from both threads are present.
    EXPECT_EQ(store.checkCount(), 2 * kEach);
    EXPECT_EQ(store.errorRates(2 * kEach).size(), 9u);  // a d i l n o p r s
}

// Same expectations as for the database: a weighs 1 and q weighs 51, space and the never-sent z
// get nothing, and there are no weights when nothing has errors.
TEST(WeakCharacters, WeighsCharactersByErrorRate_AndNothingWithoutErrors) {
    const std::vector<CharErrorRate> rates = {{'a', 10, 0}, {'q', 4, 2}, {' ', 5, 5}, {'z', 0, 0}};
    const auto weights = weakCharacterWeights(rates);
    ASSERT_EQ(weights.size(), 2u);
    EXPECT_EQ(weights[0].character, 'a');
    EXPECT_EQ(weights[0].weight, 1);
    EXPECT_EQ(weights[1].character, 'q');
    EXPECT_EQ(weights[1].weight, 51);
    EXPECT_TRUE(weakCharacterWeights({{'a', 10, 0}}).empty());
}

}  // namespace
}  // namespace training
