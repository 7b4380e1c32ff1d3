/*
 * Tests the SQLite training history end to end. A HistoryDatabase opens or creates the file, and
 * the stores it hands out by type (CheckStore, CourseStore, DrillStore) read and write through its
 * connection, while exportCsv writes the checks out. Cases cover reopening, CSV quoting, filtering
 * by band conditions, setting aside damaged or newer files, two writers at once, upgrading files
 * written by each earlier schema step, ordered and failing migration steps, save listeners, drill
 * runs and weak-character weights. Each test works in its own QTemporaryDir. The helpers runSql
 * and queryValue open Qt connections under their own names and remove them before returning.
 */
#include "training/HistoryDatabase.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

#include "engine/PracticeText.h"
#include "training/CheckStore.h"
#include "training/CourseStore.h"
#include "training/DrillStore.h"
#include "training/HistoryCsv.h"
#include "training/WeakCharacters.h"

namespace training {
namespace {

// Builds a check at a fixed instant, 1'800'000'000 seconds after the epoch plus secondsAfter, so
// the expected times stay stable; the CSV tests show that instant as 2027-01-15T08:00:00.000Z.
// Spacing is always two below the speed, which gives the 18,16 and 12,10 pairs in the CSV rows,
// and the tone is 650 Hz on the sound card.
CheckEntry entry(std::string sent, QString copy, std::int32_t wpm, qint64 secondsAfter = 0) {
    CheckEntry e;
    e.checkedAt = QDateTime::fromSecsSinceEpoch(1'800'000'000 + secondsAfter, Qt::UTC);
    e.settings = {wpm, wpm - 2, 650, engine::OutputDevice::SoundCard};
    e.sentRecord = std::move(sent);
    e.copy = std::move(copy);
    // The result comes from checkCopy rather than being written by hand, so the stored counts
    // match what grading produces. The copy is converted to Windows-1252 bytes first because
    // sentRecord is a byte string.
    e.result = checkCopy(e.sentRecord, engine::toCp1252(e.copy));
    return e;
}

// Lists only plain files, sorted by name, so the listing is deterministic and can be searched for
// set-aside copies.
QStringList filesIn(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::Files, QDir::Name);
}

TEST(CheckStore, KeepsChecksAcrossReopening) {
    QTemporaryDir dir;
    // The sub directory does not exist yet, so opening must create it.
    const QString path = dir.filePath("sub/copy-checks.sqlite");
    {
        // The first HistoryDatabase lives in an inner block so that its connection is closed
        // before the file is opened again below.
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

    const auto points = store.accuracyOverTime();
    ASSERT_EQ(points.size(), 2u);
    // checkedAtMs is in milliseconds: 1'800'000'000 s times 1000.
    EXPECT_EQ(points[0].checkedAtMs, 1'800'000'000'000);
    EXPECT_EQ(points[0].wpm, 20);
    // Spaces are not counted as sent. "qa qb qc 5" sends 7 characters and the copy gets 4 of them
    // right, so accuracy is 4/7.
    EXPECT_NEAR(points[0].accuracy, 4.0 / 7.0, 1e-9);
    EXPECT_EQ(points[1].wpm, 25);
    EXPECT_DOUBLE_EQ(points[1].accuracy, 1.0);

    // Over both checks q was sent 7 times and missed twice; over the last one only, never.
    const auto both = store.errorRates(10);
    const auto q = std::find_if(both.begin(), both.end(), [](auto& r) { return r.code == 'q'; });
    ASSERT_NE(q, both.end());
    EXPECT_EQ(q->sent, 7);
    EXPECT_EQ(q->errors, 2);
    // Only the newest check counts here ("qqqq", copied exactly), so q is the only character and
    // has no errors.
    const auto last = store.errorRates(1);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].code, 'q');
    EXPECT_EQ(last[0].errors, 0);
}

TEST(HistoryCsv, ExportsTheWholeHistoryAsRfc4180Csv) {
    QTemporaryDir dir;
    HistoryDatabase history(dir.filePath("h.sqlite"));
    CheckStore& store = history.store<CheckStore>();
    // The sent text holds a comma and quotes, and the copy adds a line break and the extra letters
    // n, e and j, so RFC 4180 quoting is exercised.
    CheckEntry e = entry("\xF8l, \"ja\"", QStringLiteral("øl, \"ja\"\nnej"), 18);
    e.lesson = 7;
    ASSERT_TRUE(store.save(e));
    ASSERT_TRUE(store.save(entry("ab", "ab", 12, 5)));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(exportCsv(history, out));
    const QString csv = QString::fromUtf8(out.data());
    // Fields holding a comma, quote or line break are wrapped in quotes, with inner quotes
    // doubled. Accuracy is a percentage with one decimal, and a check without a lesson leaves that
    // column empty. The per-character column lists "character correct/sent" and "+character count"
    // for extras, sorted by character byte and joined by "; ".
    const QStringList expected = {
        "time,speed (wpm),spacing (wpm),tone (Hz),device,characters sent,correct,wrong,missed,"
        "extra,accuracy (%),lesson,per character,sent,copied,conditions",
        "2027-01-15T08:00:00.000Z,18,16,650,SoundCard,7,7,0,0,3,100.0,7,"
        "\"\"\" 2/2; , 1/1; a 1/1; +e 1; j 1/1; +j 1; l 1/1; +n 1; ø 1/1\",\"øl, \"\"ja\"\"\","
        "\"øl, \"\"ja\"\"\nnej\",",
        "2027-01-15T08:00:05.000Z,12,10,650,SoundCard,2,2,0,0,0,100.0,,a 1/1; b 1/1,ab,ab,", ""};
    // The empty last element makes the expected text end with CRLF, so every record, the last
    // included, is terminated.
    EXPECT_EQ(csv.toStdString(), expected.join("\r\n").toStdString());
}

TEST(CheckStore, KeepsTheBandConditionsOfEachCheck_AndReadsCleanOnesWithThemOrApart) {
    QTemporaryDir dir;
    HistoryDatabase history(dir.filePath("h.sqlite"));
    CheckStore& store = history.store<CheckStore>();
    // This check has no conditions; its q is copied as a, which gives the one error that the
    // last-clean check below relies on.
    CheckEntry clean = entry("qq", "qa", 20, 0);
    CheckEntry heard = entry("zz", "zz", 25, 10);
    heard.conditions = QStringLiteral("Summer static; seed 9; filter 500 Hz, \"noise\"");
    CheckEntry later = entry("qz", "qz", 30, 20);
    later.conditions = QStringLiteral("seed 2; flutter 10 Hz");
    // Saved at 0, 10 and 20 seconds, so newest-first listings read 30, 25, 20.
    for (const CheckEntry& e : {clean, heard, later}) ASSERT_TRUE(store.save(e));

    struct Case {
        ConditionsFilter filter;
        std::vector<std::int32_t> speedsNewestFirst;
        std::vector<std::uint8_t> ratedCharacters;
        int csvRows;
    };
    // All sees every check. Clean sees only the 20 wpm check, which sent only q. WithConditions
    // sees the two checks with conditions, which between them sent q and z. csvRows counts data
    // rows only.
    for (const Case& c : {Case{ConditionsFilter::All, {30, 25, 20}, {'q', 'z'}, 3},
                          Case{ConditionsFilter::Clean, {20}, {'q'}, 1},
                          Case{ConditionsFilter::WithConditions, {30, 25}, {'q', 'z'}, 2}}) {
        // Labels any failure with the filter's numeric value.
        SCOPED_TRACE(static_cast<int>(c.filter));
        std::vector<std::int32_t> speeds;
        for (const CheckSummary& s : store.checks(c.filter)) {
            speeds.push_back(s.wpm);
            // A check saved without conditions reads back as an empty QString.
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
        // None of these conditions holds a line break, so each CRLF ends one record; the extra one
        // belongs to the header.
        EXPECT_EQ(out.data().count("\r\n"), c.csvRows + 1);
    }
    // The last checks are counted among those the filter covers: the last clean one is the
    // oldest check of all.
    const auto lastClean = store.errorRates(1, ConditionsFilter::Clean);
    ASSERT_EQ(lastClean.size(), 1u);
    // That newest clean check sent "qq" and got "qa", so it counts one error on q.
    EXPECT_EQ(lastClean[0].errors, 1);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(exportCsv(history, out, ConditionsFilter::WithConditions));
    // The conditions column comes last, so the quoted field with its doubled quotes runs right up
    // to the record's CRLF.
    EXPECT_TRUE(out.data().contains(",\"Summer static; seed 9; filter 500 Hz, \"\"noise\"\"\"\r\n"))
        << out.data().toStdString();
}

TEST(HistoryDatabase, SetsADamagedFileAsideAndStartsAFreshHistory) {
    QTemporaryDir dir;
    const QString path = dir.filePath("copy-checks.sqlite");
    // 8192 pseudo-random bytes from a fixed seed, so the file is the same on every run and is not
    // a valid SQLite file.
    QByteArray junk(8192, '\0');
    std::mt19937 gen(3);
    for (char& b : junk) b = static_cast<char>(gen());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(junk);
    }
    // Opening must move the junk aside under a name containing ".broken-", start an empty history
    // at the same path, and report both names in message().
    HistoryDatabase history(path);
    ASSERT_TRUE(history.isOpen());
    EXPECT_TRUE(history.message().contains(path)) << history.message().toStdString();
    EXPECT_TRUE(history.message().contains("not a database")) << history.message().toStdString();
    EXPECT_TRUE(history.message().contains("new history was started"));

    const QStringList files = filesIn(dir);
    const auto kept = std::find_if(files.begin(), files.end(),
                                   [](const QString& f) { return f.contains(".broken-"); });
    ASSERT_NE(kept, files.end()) << files.join(' ').toStdString();
    EXPECT_TRUE(history.message().contains(*kept));
    QFile keptFile(dir.filePath(*kept));
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    // The set-aside copy is, byte for byte, the file that was there.
    EXPECT_EQ(keptFile.readAll(), junk);

    CheckStore& store = history.store<CheckStore>();
    ASSERT_TRUE(store.save(entry("ab", "ab", 12)));
    EXPECT_EQ(store.count(), 1);
    // A successful save clears the message left by the set-aside.
    EXPECT_TRUE(history.message().isEmpty());
}

TEST(HistoryDatabase, SetsAsideAHistoryOfANewerSchemaWithoutOverwritingEarlierOnes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("copy-checks.sqlite");
    // In the second round the path holds the fresh history made in the first round. That file is
    // again given a newer user_version, so the second set-aside must pick a name different from
    // the first.
    for (int round = 0; round < 2; ++round) {
        {
            // A named connection inside an inner block: the QSqlDatabase handle must be destroyed
            // before removeDatabase, or Qt reports the connection as still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "newer");
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open());
            QSqlQuery(db).exec("CREATE TABLE future (x)");
            // A user_version above the one this code writes is what marks the file as coming from
            // a newer version.
            QSqlQuery(db).exec("PRAGMA user_version = 99");
        }
        QSqlDatabase::removeDatabase("newer");
        HistoryDatabase history(path);
        EXPECT_TRUE(history.isOpen());
        EXPECT_TRUE(history.message().contains("newer version")) << history.message().toStdString();
    }
    const QStringList files = filesIn(dir);
    // Both set-aside copies must survive, each named with ".broken-" followed only by digits and
    // hyphens.
    EXPECT_EQ(
        files.filter(".broken-").filter(QRegularExpression("sqlite\\.broken-[-0-9]+$")).size(), 2)
        << files.join(' ').toStdString();
}

TEST(HistoryDatabase, LosesNoCheck_WhenTwoConnectionsWriteAtOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath("copy-checks.sqlite");
    constexpr int kEach = 40;
    std::atomic<int> failures{0};
    // Each thread opens its own HistoryDatabase, since a Qt SQL connection may be used only from
    // the thread that created it; the two connections then contend for one file.
    const auto writer = [&](int wpm) {
        HistoryDatabase history(path);
        CheckStore& store = history.store<CheckStore>();
        for (int i = 0; i < kEach; ++i) {
            if (!store.save(entry("paris london", "paris lomdon", wpm, i))) ++failures;
        }
    };
    std::thread a(writer, 15);
    std::thread b(writer, 25);
    a.join();
    b.join();
    // None of the 80 saves may fail because the other writer holds the file.
    EXPECT_EQ(failures.load(), 0);
    HistoryDatabase history(path);
    CheckStore& store = history.store<CheckStore>();
    // Every save from both threads is there: 2 × 40 rows.
    EXPECT_EQ(store.count(), 2 * kEach);
    EXPECT_EQ(store.errorRates(2 * kEach).size(), 9u);  // a d i l n o p r s
}

// The schema as the program wrote it up to now, statement for statement: each version's script,
// as it was applied to user files. Kept here as data, so that a change to a store's steps cannot
// change what these files are.
const char* const kWrittenSchema[] = {
    "CREATE TABLE checks ("
    " id INTEGER PRIMARY KEY,"
    " checked_at TEXT NOT NULL,"
    " wpm INTEGER NOT NULL,"
    " spacing_wpm INTEGER NOT NULL,"
    " tone_hz INTEGER NOT NULL,"
    " device TEXT NOT NULL,"
    " sent_chars INTEGER NOT NULL,"
    " correct INTEGER NOT NULL,"
    " wrong INTEGER NOT NULL,"
    " missed INTEGER NOT NULL,"
    " extra INTEGER NOT NULL,"
    " accuracy REAL NOT NULL,"
    " sent_text TEXT NOT NULL,"
    " copy_text TEXT NOT NULL,"
    " lesson INTEGER);"
    "CREATE INDEX checks_by_time ON checks (checked_at, id);"
    "CREATE TABLE check_chars ("
    " check_id INTEGER NOT NULL REFERENCES checks (id) ON DELETE CASCADE,"
    " ch TEXT NOT NULL,"
    " sent INTEGER NOT NULL,"
    " correct INTEGER NOT NULL,"
    " wrong INTEGER NOT NULL,"
    " missed INTEGER NOT NULL,"
    " extra INTEGER NOT NULL,"
    " PRIMARY KEY (check_id, ch));",
    "ALTER TABLE checks ADD COLUMN pass_mark REAL;"
    "CREATE TABLE course ("
    " id INTEGER PRIMARY KEY CHECK (id = 1),"
    " lesson INTEGER NOT NULL,"
    " choose_any INTEGER NOT NULL);",
    "CREATE TABLE drill_runs ("
    " id INTEGER PRIMARY KEY,"
    " ran_at TEXT NOT NULL,"
    " mode TEXT NOT NULL,"
    " start_wpm INTEGER NOT NULL,"
    " top_wpm INTEGER NOT NULL,"
    " final_wpm INTEGER NOT NULL,"
    " score INTEGER NOT NULL,"
    " accuracy REAL NOT NULL);"
    "CREATE INDEX drill_runs_by_mode ON drill_runs (mode, ran_at, id);"
    "CREATE TABLE drill_items ("
    " run_id INTEGER NOT NULL REFERENCES drill_runs (id) ON DELETE CASCADE,"
    " position INTEGER NOT NULL,"
    " sent TEXT NOT NULL,"
    " typed TEXT NOT NULL,"
    " right INTEGER NOT NULL,"
    " replayed INTEGER NOT NULL,"
    " wpm INTEGER NOT NULL,"
    " time_ms INTEGER,"
    " PRIMARY KEY (run_id, position));",
    "ALTER TABLE checks ADD COLUMN conditions TEXT;",
    "ALTER TABLE checks ADD COLUMN class_name TEXT;",
    "ALTER TABLE drill_runs ADD COLUMN device TEXT NOT NULL DEFAULT '';",
    "ALTER TABLE checks ADD COLUMN kind TEXT NOT NULL DEFAULT 'practice';"
    "UPDATE checks SET kind = CASE WHEN class_name IS NOT NULL THEN 'class'"
    " WHEN lesson IS NOT NULL THEN 'lesson' ELSE 'practice' END;",
};
// The version a file reaches is the number of scripts applied to it. Script i (counting from 0)
// takes a file to version i + 1, and the full list gives the version a new file must report.
constexpr int kWrittenVersion = static_cast<int>(std::size(kWrittenSchema));

// Two checks as a user's file holds them: a lesson with a wrong a, and a clean one with an
// extra e.
const char* const kWrittenRows[] = {
    "INSERT INTO checks (id, checked_at, wpm, spacing_wpm, tone_hz, device, sent_chars, correct,"
    " wrong, missed, extra, accuracy, sent_text, copy_text, lesson) VALUES"
    " (1, '2027-01-15T08:00:00.000Z', 18, 16, 650, 'SoundCard', 4, 3, 1, 0, 0, 0.75,"
    " 'øl ab', 'øl xb', 7),"
    " (2, '2027-01-15T08:00:05.000Z', 12, 10, 700, 'PCspeaker', 2, 2, 0, 0, 1, 1.0,"
    " 'ab', 'abe', NULL)",
    "INSERT INTO check_chars VALUES (1, 'ø', 1, 1, 0, 0, 0), (1, 'l', 1, 1, 0, 0, 0),"
    " (1, 'a', 1, 0, 1, 0, 0), (1, 'b', 1, 1, 0, 0, 0), (2, 'a', 1, 1, 0, 0, 0),"
    " (2, 'b', 1, 1, 0, 0, 0), (2, 'e', 0, 0, 0, 0, 1)",
};

// Runs statements separated by ';' on a connection of the test's own.
void runSql(const QString& path, const QStringList& scripts) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "written");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        for (const QString& script : scripts) {
            // Each script is split on ';' and run one statement at a time, as QSqlQuery::exec runs
            // a single statement with the SQLite driver; empty pieces after a trailing ';' are
            // skipped.
            for (const QString& statement : script.split(';', Qt::SkipEmptyParts)) {
                QSqlQuery q(db);
                // An ASSERT inside this void helper returns only from runSql, not from the calling
                // test.
                ASSERT_TRUE(q.exec(statement)) << q.lastError().text().toStdString();
            }
        }
    }
    QSqlDatabase::removeDatabase("written");
}

// The first value of a query on a connection of the test's own.
QVariant queryValue(const QString& path, const QString& sql) {
    // Stays an invalid QVariant if the file cannot be opened, the query fails or it returns no
    // rows.
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "probe");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next()) value = q.value(0);
        }
    }
    QSqlDatabase::removeDatabase("probe");
    return value;
}

TEST(HistoryDatabase, OpensAFileWrittenByEarlierSchemasWithoutLosingAnything) {
    struct Case {
        int version;  // how many scripts of kWrittenSchema wrote the file
        std::int32_t highestPassed;
        std::optional<std::int32_t> chosenLesson;
    };
    // A version 1 file has no pass mark and no course row, so no lesson counts as passed and none
    // is chosen. From version 2 on, the test gives check 1 a pass mark of 0.7 against its accuracy
    // of 0.75 and stores lesson 8 as chosen, so 7 and 8 are expected.
    for (const Case c : {Case{1, 0, std::nullopt}, Case{2, 7, 8}, Case{3, 7, 8}, Case{4, 7, 8},
                         Case{5, 7, 8}, Case{6, 7, 8}}) {
        SCOPED_TRACE(c.version);
        QTemporaryDir dir;
        const QString path = dir.filePath("copy-checks.sqlite");
        QStringList scripts;
        // The file gets exactly the first c.version scripts, then the two checks, then data for
        // the columns and tables those scripts made.
        for (int v = 0; v < c.version; ++v) scripts << QString::fromUtf8(kWrittenSchema[v]);
        for (const char* rows : kWrittenRows) scripts << QString::fromUtf8(rows);
        if (c.version >= 2) {
            scripts << "UPDATE checks SET pass_mark = 0.7 WHERE id = 1"
                    << "INSERT INTO course VALUES (1, 8, 1)";
        }
        if (c.version >= 3) {
            scripts << "INSERT INTO drill_runs (ran_at, mode, start_wpm, top_wpm, final_wpm,"
                       " score, accuracy) VALUES ('2027-01-15T09:00:00.000Z', 'Words', 20, 24,"
                       " 22, 300, 0.9)";
        }
        // From version 5 on, the newest check gets a class name, so the last script's UPDATE makes
        // its kind 'class'. Below version 5 the class_name column is added empty during the
        // upgrade, and kind falls back to 'lesson' for check 1 and 'practice' for check 2.
        if (c.version >= 5) scripts << "UPDATE checks SET class_name = 'morse0' WHERE id = 2";
        // user_version is set last; it tells HistoryDatabase which scripts the file already has.
        scripts << QStringLiteral("PRAGMA user_version = %1").arg(c.version);
        runSql(path, scripts);

        HistoryDatabase history(path);
        ASSERT_TRUE(history.isOpen()) << history.message().toStdString();
        // An upgrade that succeeds leaves no message.
        EXPECT_TRUE(history.message().isEmpty()) << history.message().toStdString();
        // Every remaining script has been applied.
        EXPECT_EQ(history.schemaVersion(), kWrittenVersion);
        CheckStore& checks = history.store<CheckStore>();
        EXPECT_EQ(checks.count(), 2);
        const auto points = checks.accuracyOverTime();
        ASSERT_EQ(points.size(), 2u);
        EXPECT_EQ(points[0].checkedAtMs, 1'800'000'000'000);
        EXPECT_EQ(points[0].wpm, 18);
        EXPECT_DOUBLE_EQ(points[0].accuracy, 0.75);
        EXPECT_EQ(points[1].checkedAtMs, 1'800'000'005'000);
        const auto rates = checks.errorRates(10);
        ASSERT_EQ(rates.size(), 4u);  // a b l ø; e was never sent
        EXPECT_EQ(rates[0].code, 'a');
        // a was sent once in each check and copied wrong only in check 1.
        EXPECT_EQ(rates[0].sent, 2);
        EXPECT_EQ(rates[0].errors, 1);
        // Codes sort as unsigned bytes, so 0xF8 comes after the ASCII letters.
        EXPECT_EQ(rates[3].code, 0xF8);

        QBuffer out;
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(exportCsv(history, out));
        const QStringList rows = QString::fromUtf8(out.data()).split("\r\n");
        // The rows are the header, two records and the empty piece after the final CRLF.
        ASSERT_EQ(rows.size(), 4) << out.data().toStdString();
        EXPECT_EQ(rows[1].toStdString(),
                  "2027-01-15T08:00:00.000Z,18,16,650,SoundCard,4,3,1,0,0,75.0,7,"
                  "a 0/1; b 1/1; l 1/1; ø 1/1,øl ab,øl xb,");
        EXPECT_EQ(rows[2].toStdString(),
                  "2027-01-15T08:00:05.000Z,12,10,700,PCspeaker,2,2,0,0,1,100.0,,"
                  "a 1/1; b 1/1; +e 1,ab,abe,");
        EXPECT_EQ(checks.checks(ConditionsFilter::Clean).size(), 2u) << "older checks were clean";
        const auto listed = checks.checks();
        ASSERT_EQ(listed.size(), 2u);
        // The stored device text 'PCspeaker' reads back as PcSpeaker.
        EXPECT_EQ(listed[0].device, engine::OutputDevice::PcSpeaker) << "the newest first";
        EXPECT_EQ(listed[1].device, engine::OutputDevice::SoundCard);
        {
            const auto older = checks.checks();
            ASSERT_EQ(older.size(), 2u);
            EXPECT_EQ(older[1].kind, ExerciseKind::Lesson) << "the check with a lesson";
            // Kind comes from the last script's UPDATE. Check 1 has lesson 7, so it is Lesson;
            // check 2 has no lesson, and it has a class name only in version 5 and 6 files.
            EXPECT_EQ(older[0].kind, c.version >= 5 ? ExerciseKind::Class : ExerciseKind::Practice);
        }
        // The conditions column is added empty, so no old check has conditions.
        EXPECT_TRUE(checks.checks(ConditionsFilter::WithConditions).empty());

        CourseStore& course = history.store<CourseStore>();
        CourseProgress progress = course.progress();
        // bestAccuracy is keyed by lesson, and check 1's 0.75 is the only lesson-7 result.
        EXPECT_NEAR(progress.bestAccuracy.at(7), 0.75, 1e-9);
        EXPECT_EQ(progress.highestPassed, c.highestPassed);
        EXPECT_EQ(progress.chosenLesson, c.chosenLesson);
        // The course row written from version 2 on has choose_any 1; a version 1 file gets the
        // course table from the upgrade with no row.
        EXPECT_EQ(progress.chooseAny, c.version >= 2);

        // And it takes what this version writes.
        CheckEntry lesson = entry("kmkm", "kmkm", 20, 60);
        lesson.lesson = 9;
        // An exact copy gives accuracy 1.0, above the 0.9 pass mark, so lesson 9 becomes the
        // highest passed.
        lesson.passMark = 0.9;
        ASSERT_TRUE(checks.save(lesson)) << history.message().toStdString();
        // Stores lesson 10 with choose-any off, replacing the course row that came with the file.
        ASSERT_TRUE(course.saveChoice(10, false)) << history.message().toStdString();
        progress = course.progress();
        EXPECT_EQ(progress.highestPassed, 9);
        EXPECT_EQ(progress.chosenLesson, 10);
        EXPECT_EQ(checks.count(), 3);
        DrillStore& drills = history.store<DrillStore>();
        EXPECT_TRUE(drills.runsOverTime(DrillMode::Callsigns).empty());
        // mode is left at its default, and the Callsigns lookup below expects to find the run
        // under that mode.
        SavedDrillRun run;
        run.ranAt = QDateTime::fromSecsSinceEpoch(1'800'000'100, Qt::UTC);
        run.startWpm = run.topWpm = run.finalWpm = 20;
        run.device = engine::OutputDevice::PcSpeaker;
        ASSERT_TRUE(drills.save(run)) << history.message().toStdString();
        const auto saved = drills.runsOverTime(DrillMode::Callsigns);
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0].device, engine::OutputDevice::PcSpeaker);
        if (c.version >= 3) {
            // A run stored before the device was kept says so rather than guessing one.
            const auto old = drills.runsOverTime(DrillMode::Words);
            // The Words run was inserted before the device column existed; that column's DEFAULT
            // '' is what reads back as None.
            ASSERT_EQ(old.size(), 1u);
            EXPECT_EQ(old[0].topWpm, 24);
            EXPECT_EQ(old[0].device, engine::OutputDevice::None);
        }
        CheckEntry heard = entry("abc", "abc", 22, 120);
        heard.conditions = QStringLiteral("Weak signal; seed 3; filter 400 Hz; noise 3 dB SNR");
        ASSERT_TRUE(checks.save(heard)) << history.message().toStdString();
        // Of the four checks so far, only this one has conditions.
        const auto withConditions = checks.checks(ConditionsFilter::WithConditions);
        ASSERT_EQ(withConditions.size(), 1u);
        EXPECT_EQ(withConditions[0].conditions, heard.conditions);
        EXPECT_EQ(withConditions[0].wpm, 22);
        EXPECT_TRUE(withConditions[0].className.isEmpty()) << "older checks came from no class";
        CheckEntry ofClass = entry("cq", "cq", 25, 180);
        ofClass.className = QStringLiteral("morse1");
        ofClass.kind = ExerciseKind::Class;
        ASSERT_TRUE(checks.save(ofClass)) << history.message().toStdString();
        const auto all = checks.checks();
        // Two checks from the file, plus the lesson, heard and class checks saved here.
        ASSERT_EQ(all.size(), 5u);
        EXPECT_EQ(all[0].className, "morse1") << "the newest first";
        EXPECT_EQ(all[0].kind, ExerciseKind::Class);
        // all[1] is the heard check at 120 seconds, saved without a class name.
        EXPECT_TRUE(all[1].className.isEmpty());
    }
    // A new file gets the same tables, column for column, as the schema wrote.
    QTemporaryDir dir;
    const QString written = dir.filePath("written.sqlite");
    // The full schema is applied script by script to one file, and HistoryDatabase makes a new
    // file in another.
    QStringList scripts(std::begin(kWrittenSchema), std::end(kWrittenSchema));
    scripts << QStringLiteral("PRAGMA user_version = %1").arg(kWrittenVersion);
    runSql(written, scripts);
    const QString fresh = dir.filePath("fresh.sqlite");
    { HistoryDatabase history(fresh); }
    // The block above closes the fresh history before it is probed. The query lists every table
    // and index with its stored CREATE text, which SQLite rewrites on each ADD COLUMN, so the
    // fresh file must end with the same column order and definitions as the upgraded one.
    const QString schema =
        "SELECT group_concat(type || ' ' || name || ': ' || sql, '\n') FROM"
        " (SELECT * FROM sqlite_master ORDER BY name)";
    EXPECT_EQ(queryValue(fresh, schema).toString().toStdString(),
              queryValue(written, schema).toString().toStdString());
    EXPECT_EQ(queryValue(fresh, "PRAGMA user_version").toInt(), kWrittenVersion);
}

TEST(HistoryDatabase, RunsEachVersionsStepsInOrder_WhicheverFeatureListedThemFirst) {
    QTemporaryDir dir;
    const QString path = dir.filePath("h.sqlite");
    {
        // Steps are (version, SQL) pairs listed out of order. In listed order, the first step
        // would read table a before it exists. Run by version, with ties kept in list order, a
        // gets 1, b gets 1 + 1 = 2, then 2 × 10 = 20, which gives "2,20".
        HistoryDatabase history(path, {{2, "CREATE TABLE b (x); INSERT INTO b SELECT x + 1 FROM a"},
                                       {1, "CREATE TABLE a (x); INSERT INTO a VALUES (1)"},
                                       {2, "INSERT INTO b SELECT x * 10 FROM b"}});
        ASSERT_TRUE(history.isOpen()) << history.message().toStdString();
        // The database reports the highest step version.
        EXPECT_EQ(history.schemaVersion(), 2);
    }
    EXPECT_EQ(queryValue(path, "SELECT group_concat(x) FROM (SELECT x FROM b ORDER BY x)"),
              QVariant("2,20"));
    EXPECT_EQ(queryValue(path, "PRAGMA user_version").toInt(), 2);

    // Versions 1 and 3 without a 2 are rejected in the constructor with std::invalid_argument.
    EXPECT_THROW(HistoryDatabase(dir.filePath("gap.sqlite"),
                                 {{1, "CREATE TABLE a (x)"}, {3, "CREATE TABLE c (x)"}}),
                 std::invalid_argument);
}

TEST(HistoryDatabase, LeavesTheFileAsItWas_WhenAStepFails) {
    QTemporaryDir dir;
    const QString path = dir.filePath("h.sqlite");
    { HistoryDatabase first(path, {{1, "CREATE TABLE a (x)"}}); }
    // The first block left the file at version 1 with table a. Versions 2 and 3 now need running,
    // and step 3 inserts into a table that does not exist.
    HistoryDatabase history(path, {{1, "CREATE TABLE a (x)"},
                                   {2, "CREATE TABLE b (x)"},
                                   {3, "INSERT INTO nowhere VALUES (1)"}});
    EXPECT_FALSE(history.isOpen());
    EXPECT_TRUE(history.message().contains(path)) << history.message().toStdString();
    EXPECT_TRUE(history.message().contains("cannot be used")) << history.message().toStdString();
    // The file is still at version 1 and has no table b: step 2 was undone along with step 3, so
    // the upgrade is all or nothing, and the file stays in place rather than being set aside.
    EXPECT_EQ(queryValue(path, "PRAGMA user_version").toInt(), 1);
    EXPECT_EQ(queryValue(path, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'b'").toInt(), 0);
    EXPECT_EQ(filesIn(dir).filter(".broken-").size(), 0) << "not set aside";
}

TEST(CheckStore, IsOnePerDatabase_AndTellsItsListenersOfEverySave) {
    QTemporaryDir dir;
    HistoryDatabase history(dir.filePath("h.sqlite"));
    CheckStore& store = history.store<CheckStore>();
    // store<T>() returns the same instance on every call for one database.
    EXPECT_EQ(&history.store<CheckStore>(), &store);
    std::vector<std::string> heard;
    CheckStore::Subscription first =
        store.onSaved([&](const CheckEntry& e) { heard.push_back("1:" + e.sentRecord); });
    const CheckStore::Subscription second =
        store.onSaved([&](const CheckEntry& e) { heard.push_back("2:" + e.sentRecord); });
    ASSERT_TRUE(store.save(entry("ab", "ab", 12)));
    // Resetting a Subscription ends it, so only the second listener hears the next save; listeners
    // are called in the order they subscribed.
    first.reset();
    ASSERT_TRUE(store.save(entry("cd", "cd", 12)));
    EXPECT_EQ(heard, (std::vector<std::string>{"1:ab", "2:ab", "2:cd"}));

    // A save that fails is rolled back whole and told to nobody.
    QSqlQuery(history.connection()).exec("DROP TABLE check_chars");
    // Dropping check_chars on the database's own connection, just above, makes this save fail.
    EXPECT_FALSE(store.save(entry("ef", "ef", 12)));
    EXPECT_TRUE(history.message().startsWith("The check could not be saved in " + history.path()))
        << history.message().toStdString();
    // The failed save left no row in checks, and no listener was called.
    EXPECT_EQ(store.count(), 2);
    EXPECT_EQ(heard.size(), 3u);
}

TEST(DrillStore, KeepsRunsAndItemsPerMode_BestFirstAndOverTimeOldestFirst) {
    QTemporaryDir dir;
    const QString path = dir.filePath("h.sqlite");
    struct Run {
        DrillMode mode;
        qint64 secondsAfter;
        std::int64_t score;
        std::int32_t topWpm;
    };
    // Two score ties: 900 at 10 s and 40 s with equal top speeds, and 500 at 0 s and 30 s with top
    // speeds 24 and 26.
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
                // Only the first run gets items. The fields, in order, are sent, typed, wpm,
                // right, replayed, points and reaction time in ms.
                run.items = {{"DL1ABC", "dl1abc", 20, true, true, 60, 850},
                             {"K9XYZ/P", "k9xyø", 22, false, false, 0, std::nullopt},
                             {"OZ7", "oz7", 19, true, false, 57, 0}};
            }
            // save writes the new run's id through the pointer.
            qint64 id = -1;
            ASSERT_TRUE(store.save(run, &id)) << history.message().toStdString();
            if (r.secondsAfter == 0) firstId = id;
        }
    }
    HistoryDatabase history(path);
    DrillStore& store = history.store<DrillStore>();

    // Equal scores: the higher top speed first; equal both: the older first.
    const auto best = store.bestRuns(DrillMode::Callsigns, 3);
    ASSERT_EQ(best.size(), 3u);
    EXPECT_EQ(best[0].ranAtMs, 1'800'000'010'000);
    EXPECT_EQ(best[1].ranAtMs, 1'800'000'040'000);
    // The 900 runs tie on top speed too, so they go oldest first (10 s, then 40 s). Of the 500
    // runs, the one at 30 s wins on top speed 26 and takes third place.
    EXPECT_EQ(best[2].ranAtMs, 1'800'000'030'000);
    EXPECT_EQ(best[2].topWpm, 26);
    // finalWpm was saved as top speed minus 3: 26 − 3.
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
    // A mode with no runs gives an empty list.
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
    // The id after the first run's is the second run, saved with no items.
    EXPECT_TRUE(store.items(firstId + 1).empty());
}

TEST(WeakCharacters, WeighsCharactersByErrorRate_AndNothingWithoutErrors) {
    // Each rate is {code, sent, errors}.
    const std::vector<CharErrorRate> rates = {{'a', 10, 0}, {'q', 4, 2}, {' ', 5, 5}, {'z', 0, 0}};
    const auto weights = weakCharacterWeights(rates);
    ASSERT_EQ(weights.size(), 2u);
    // a, sent 10 times without error, still gets the lowest weight, 1, because another character
    // has errors. q, wrong 2 of 4 times, gets 51. Space is left out even at 5 of 5 wrong, and so
    // is z, which was never sent.
    EXPECT_EQ(weights[0].character, 'a');
    EXPECT_EQ(weights[0].weight, 1);
    EXPECT_EQ(weights[1].character, 'q');
    EXPECT_EQ(weights[1].weight, 51);
    // When no character has an error there are no weights at all, not even for a.
    EXPECT_TRUE(weakCharacterWeights({{'a', 10, 0}}).empty());
}

}  // namespace
}  // namespace training
