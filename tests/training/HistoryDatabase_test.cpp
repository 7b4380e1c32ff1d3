/*
 * Tests HistoryDatabase, which opens the SQLite history file, brings it to the current schema with
 * numbered migration steps run as one whole, and says through message() what happened to a file it
 * could not use. Damaged files are set aside under a .broken- name and a fresh history started.
 * Files from newer builds are written only if their recorded oldest writer allows it. Failed steps
 * leave the file untouched. Other cases run history_client as separate processes, under another
 * user, a file size limit or a held lock, to see what is saved, held or reported, and that
 * concurrent or killed writers lose nothing.
 */
#include "training/HistoryDatabase.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "HistoryFixture.h"
#include "training/CheckStore.h"
#include "training/CourseStore.h"
#include "training/DrillStore.h"
#include "training/HistoryCsv.h"

#if defined(__SANITIZE_ADDRESS__)
#define DRAVELKINE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define DRAVELKINE_SANITIZED 1
#endif
#endif
#ifdef DRAVELKINE_SANITIZED
// True when built with the address or undefined-behaviour sanitizer, so a case they disturb can be
// skipped.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

namespace training {
namespace {

TEST(HistoryDatabase, SetsADamagedFileAsideAndStartsAFreshHistory) {
    QTemporaryDir dir;
    const QString path = dir.filePath("copy-checks.sqlite");
    // 8192 bytes from a seeded generator, which SQLite does not take for a database.
    QByteArray junk(8192, '\0');
    std::mt19937 gen(3);
    for (char& b : junk) b = static_cast<char>(gen());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(junk);
    }
    HistoryDatabase history(path);
    ASSERT_TRUE(history.isOpen());
    EXPECT_TRUE(history.message().contains(path)) << history.message().toStdString();
    EXPECT_TRUE(history.message().contains("not a database")) << history.message().toStdString();
    EXPECT_TRUE(history.message().contains("new history was started"));

    // The damaged bytes survive unchanged under a name containing .broken-, and the message names
    // that file.
    const QStringList files = filesIn(dir);
    const auto kept = std::find_if(files.begin(), files.end(),
                                   [](const QString& f) { return f.contains(".broken-"); });
    ASSERT_NE(kept, files.end()) << files.join(' ').toStdString();
    EXPECT_TRUE(history.message().contains(*kept));
    QFile keptFile(dir.filePath(*kept));
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), junk);

    CheckStore& store = history.store<CheckStore>();
    ASSERT_TRUE(store.save(entry("ab", "ab", 12)));
    EXPECT_EQ(store.count(), 1);
    // A successful save clears the message left from opening.
    EXPECT_TRUE(history.message().isEmpty());
}

TEST(HistoryDatabase, SetsAsideADamagedFileWithoutOverwritingOneSetAsideEarlier) {
    QTemporaryDir dir;
    const QString path = dir.filePath("copy-checks.sqlite");
    for (int round = 0; round < 2; ++round) {
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Each round writes a different non-database file to the same path; the second must be
            // set aside under a new name, not over the first.
            f.write(QByteArray(4096, static_cast<char>('a' + round)));
        }
        HistoryDatabase history(path);
        EXPECT_TRUE(history.isOpen());
        EXPECT_TRUE(history.message().contains("not a database"))
            << history.message().toStdString();
    }
    const QStringList files = filesIn(dir);
    EXPECT_EQ(
        files.filter(".broken-").filter(QRegularExpression("sqlite\\.broken-[-0-9]+$")).size(), 2)
        << files.join(' ').toStdString();
}

TEST(HistoryDatabase, LosesNoCheck_WhenTwoConnectionsWriteAtOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath("copy-checks.sqlite");
    constexpr int kEach = 40;
    std::atomic<int> failures{0};
    const auto writer = [&](int wpm) {
        // Waiting for the other writer, as the retries of held checks are another test's.
        HistoryDatabase history(path, historySchema(), 5000);
        CheckStore& store = history.store<CheckStore>();
        for (int i = 0; i < kEach; ++i) {
            // A failed save is counted, so a lost write shows up either in failures or in the
            // count below.
            if (!store.save(entry("paris london", "paris lomdon", wpm, i))) ++failures;
        }
    };
    std::thread a(writer, 15);
    std::thread b(writer, 25);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    HistoryDatabase history(path);
    CheckStore& store = history.store<CheckStore>();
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

// The version of a file written by all the scripts; the current build must bring files to this
// same version.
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

TEST(HistoryDatabase, OpensAFileWrittenByEarlierSchemasWithoutLosingAnything) {
    struct Case {
        int version;  // how many scripts of kWrittenSchema wrote the file
        std::int32_t highestPassed;
        std::optional<std::int32_t> chosenLesson;
    };
    // Each earlier version from 1 up; every such file is then opened with the current steps, which
    // must migrate it.
    for (const Case c : {Case{1, 0, std::nullopt}, Case{2, 7, 8}, Case{3, 7, 8}, Case{4, 7, 8},
                         Case{5, 7, 8}, Case{6, 7, 8}}) {
        SCOPED_TRACE(c.version);
        QTemporaryDir dir;
        const QString path = dir.filePath("copy-checks.sqlite");
        QStringList scripts;
        // The first version scripts build the tables that version had; the rows fit every version
        // since they use only the first version's columns.
        for (int v = 0; v < c.version; ++v) scripts << QString::fromUtf8(kWrittenSchema[v]);
        for (const char* rows : kWrittenRows) scripts << QString::fromUtf8(rows);
        if (c.version >= 2) {
            // From version 2 the lesson check has a pass mark of 0.7, and the course row has
            // chosen lesson 8 with choose_any on.
            scripts << "UPDATE checks SET pass_mark = 0.7 WHERE id = 1"
                    << "INSERT INTO course VALUES (1, 8, 1)";
        }
        if (c.version >= 3) {
            // From version 3 there is a Words drill run, saved before runs kept a device.
            scripts << "INSERT INTO drill_runs (ran_at, mode, start_wpm, top_wpm, final_wpm,"
                       " score, accuracy) VALUES ('2027-01-15T09:00:00.000Z', 'Words', 20, 24,"
                       " 22, 300, 0.9)";
        }
        // From version 5 the practice check has a class name, which the kind step must turn into a
        // class check.
        if (c.version >= 5) scripts << "UPDATE checks SET class_name = 'morse0' WHERE id = 2";
        // The version the file claims; the current build runs only the steps above it.
        scripts << QStringLiteral("PRAGMA user_version = %1").arg(c.version);
        runSql(path, scripts);

        HistoryDatabase history(path);
        ASSERT_TRUE(history.isOpen()) << history.message().toStdString();
        EXPECT_TRUE(history.message().isEmpty()) << history.message().toStdString();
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
        // a was sent twice, once in each check, and was wrong once, in the first.
        EXPECT_EQ(rates[0].code, 'a');
        EXPECT_EQ(rates[0].sent, 2);
        EXPECT_EQ(rates[0].errors, 1);
        EXPECT_EQ(rates[3].code, 0xF8);

        QBuffer out;
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(exportCsv(history, out));
        const QStringList rows = QString::fromUtf8(out.data()).split("\r\n");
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
        EXPECT_EQ(listed[0].device, engine::OutputDevice::PcSpeaker) << "the newest first";
        EXPECT_EQ(listed[1].device, engine::OutputDevice::SoundCard);
        {
            const auto older = checks.checks();
            ASSERT_EQ(older.size(), 2u);
            EXPECT_EQ(older[1].kind, ExerciseKind::Lesson) << "the check with a lesson";
            // The kind step labels a check class if it has a class name, lesson if it has a
            // lesson, else practice; before version 5 no class name was set.
            EXPECT_EQ(older[0].kind, c.version >= 5 ? ExerciseKind::Class : ExerciseKind::Practice);
        }
        EXPECT_TRUE(checks.checks(ConditionsFilter::WithConditions).empty());

        CourseStore& course = history.store<CourseStore>();
        CourseProgress progress = course.progress();
        // The lesson-7 check's 0.75 counts as that lesson's best accuracy.
        EXPECT_NEAR(progress.bestAccuracy.at(7), 0.75, 1e-9);
        // With a pass mark of 0.7 the 0.75 check passes lesson 7; in version 1 there is no pass
        // mark, and nothing counts as passed.
        EXPECT_EQ(progress.highestPassed, c.highestPassed);
        EXPECT_EQ(progress.chosenLesson, c.chosenLesson);
        // The course row exists from version 2 with choose_any set; without it the choice is off.
        EXPECT_EQ(progress.chooseAny, c.version >= 2);

        // And it takes what this version writes.
        CheckEntry lesson = entry("kmkm", "kmkm", 20, 60);
        lesson.lesson = 9;
        lesson.passMark = 0.9;
        ASSERT_TRUE(checks.save(lesson)) << history.message().toStdString();
        // Choosing lesson 10 replaces the stored choice of 8.
        ASSERT_TRUE(course.saveChoice(10, false)) << history.message().toStdString();
        progress = course.progress();
        EXPECT_EQ(progress.highestPassed, 9);
        EXPECT_EQ(progress.chosenLesson, 10);
        EXPECT_EQ(checks.count(), 3);
        DrillStore& drills = history.store<DrillStore>();
        EXPECT_TRUE(drills.runsOverTime(DrillMode::Callsigns).empty());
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
            ASSERT_EQ(old.size(), 1u);
            EXPECT_EQ(old[0].topWpm, 24);
            EXPECT_EQ(old[0].device, engine::OutputDevice::None);
        }
        CheckEntry heard = entry("abc", "abc", 22, 120);
        // The conditions text is stored as given and makes this the only check listed under
        // WithConditions.
        heard.conditions = QStringLiteral("Weak signal; seed 3; filter 400 Hz; noise 3 dB SNR");
        ASSERT_TRUE(checks.save(heard)) << history.message().toStdString();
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
        ASSERT_EQ(all.size(), 5u);
        EXPECT_EQ(all[0].className, "morse1") << "the newest first";
        EXPECT_EQ(all[0].kind, ExerciseKind::Class);
        EXPECT_TRUE(all[1].className.isEmpty());
    }
    // A new file gets the same tables, column for column, as the schema wrote.
    QTemporaryDir dir;
    const QString written = dir.filePath("written.sqlite");
    // A reference file built from the written scripts alone.
    QStringList scripts(std::begin(kWrittenSchema), std::end(kWrittenSchema));
    scripts << QStringLiteral("PRAGMA user_version = %1").arg(kWrittenVersion);
    runSql(written, scripts);
    const QString fresh = dir.filePath("fresh.sqlite");
    { HistoryDatabase history(fresh); }
    // Objects are ordered by name so both files list them alike; the sql text carries every
    // column, type, default and index.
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
        // Steps are listed out of version order. Version 1 runs first, then version 2's in the
        // order listed: a holds 1, b gets 1 + 1 = 2, then 2 × 10 = 20.
        HistoryDatabase history(path, {{2, "CREATE TABLE b (x); INSERT INTO b SELECT x + 1 FROM a"},
                                       {1, "CREATE TABLE a (x); INSERT INTO a VALUES (1)"},
                                       {2, "INSERT INTO b SELECT x * 10 FROM b"}});
        ASSERT_TRUE(history.isOpen()) << history.message().toStdString();
        EXPECT_EQ(history.schemaVersion(), 2);
    }
    EXPECT_EQ(queryValue(path, "SELECT group_concat(x) FROM (SELECT x FROM b ORDER BY x)"),
              QVariant("2,20"));
    EXPECT_EQ(queryValue(path, "PRAGMA user_version").toInt(), 2);

    // Versions must follow without a gap; 1 then 3 is refused with std::invalid_argument.
    EXPECT_THROW(HistoryDatabase(dir.filePath("gap.sqlite"),
                                 {{1, "CREATE TABLE a (x)"}, {3, "CREATE TABLE c (x)"}}),
                 std::invalid_argument);
}

TEST(HistoryDatabase, LeavesTheFileAsItWas_WhenAStepFails) {
    QTemporaryDir dir;
    const QString path = dir.filePath("h.sqlite");
    { HistoryDatabase first(path, {{1, "CREATE TABLE a (x)"}}); }
    HistoryDatabase history(path, {{1, "CREATE TABLE a (x)"},
                                   {2, "CREATE TABLE b (x)"},
                                   {3, "INSERT INTO nowhere VALUES (1)"}});
    // Step 3 fails, so the upgrade is undone as a whole: the version stays 1, table b from step 2
    // is gone, and the sound file is not set aside.
    EXPECT_FALSE(history.isOpen());
    EXPECT_TRUE(history.message().contains(path)) << history.message().toStdString();
    EXPECT_TRUE(history.message().contains("cannot be used")) << history.message().toStdString();
    EXPECT_EQ(queryValue(path, "PRAGMA user_version").toInt(), 1);
    EXPECT_EQ(queryValue(path, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'b'").toInt(), 0);
    EXPECT_EQ(filesIn(dir).filter(".broken-").size(), 0) << "not set aside";
}

// A history with one check, closed again.
void writeHistory(const QString& path) {
    HistoryDatabase history(path);
    ASSERT_TRUE(history.store<CheckStore>().save(entry("ab", "ab", 12)))
        << history.message().toStdString();
}

// An empty array when the file cannot be opened, as for a missing file.
QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct ClientRun {
    // Stays -1 unless the process exited normally.
    int exitCode = -1;
    QString out;
    QString err;
    /// The key=value lines of a probe.
    QMap<QString, QString> values() const {
        QMap<QString, QString> v;
        for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
            // The key is what comes before the first =; section from field 1 keeps any later = in
            // the value.
            v[line.section('=', 0, 0)] = line.section('=', 1);
        }
        return v;
    }
};

// Starts history_client with args, under wrapper (a program and its arguments) when given, with
// a file size limit when fileSizeLimit > 0.
std::unique_ptr<QProcess> startClient(const QStringList& args, const QStringList& wrapper = {},
                                      rlim_t fileSizeLimit = 0) {
    auto process = std::make_unique<QProcess>();
    if (fileSizeLimit > 0) {
        // Runs in the child before the client starts, so only the client gets the limit.
        process->setChildProcessModifier([fileSizeLimit] {
            // Past the limit write() fails with EFBIG, as on a full disk, instead of a signal.
            std::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limits alike, so the client cannot raise it again.
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    QStringList command = wrapper;
    // HISTORY_CLIENT is the client's path; with a wrapper such as setpriv, the wrapper is run and
    // starts the client.
    command << QStringLiteral(HISTORY_CLIENT) << args;
    process->start(command.front(), command.mid(1));
    return process;
}

ClientRun finish(QProcess& process) {
    ClientRun run;
    // Two minutes before the client is taken as hung and killed.
    if (!process.waitForFinished(120'000)) {
        process.kill();
        process.waitForFinished(5'000);
        ADD_FAILURE() << "history_client did not end";
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

ClientRun runClient(const QStringList& args, const QStringList& wrapper = {},
                    rlim_t fileSizeLimit = 0) {
    return finish(*startClient(args, wrapper, fileSizeLimit));
}

// Not root: tests run as root, which no file permission stops.
const QStringList kNobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                             "--inh-caps=-all"};

// A connection of the test's own, held while a case runs.
struct Holder {
    // The fixed connection name allows one Holder at a time; the connection stays open until
    // destruction, so a lock taken by sql, such as BEGIN IMMEDIATE, lasts that long.
    explicit Holder(const QString& path, const QString& sql) : name(QStringLiteral("holder")) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
    ~Holder() {
        // Closing the connection ends any transaction sql began, which releases its lock.
        QSqlDatabase::database(name).close();
        QSqlDatabase::removeDatabase(name);
    }
    QString name;
};

TEST(HistoryDatabase, SetsAsideOnlyAFileThatIsReallyDamaged_AndSaysWhatHappenedToEachOther) {
    // Makes the file at path (in dir) and what stays with it while the check is made.
    using Prepare = std::function<std::shared_ptr<Holder>(const QString& path, const QString& dir)>;
    struct Case {
        const char* name;
        Prepare prepare;
        QStringList wrapper;
        rlim_t fileSizeLimit;   // 0: none
        const char* probeMode;  // see history_client
        bool setAside;
        const char* message;  // a part of it; nullptr: no message
        bool saved;           // the probe's check, at once
        bool savedLater;      // the check held, once the holder is gone and any limit lifted
    };
    // A sound history holding one check.
    const Prepare history = [](const QString& path, const QString&) {
        writeHistory(path);
        return std::shared_ptr<Holder>();
    };
    const auto bytes = [](QByteArray content) -> Prepare {
        return [content](const QString& path, const QString&) {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
            return std::shared_ptr<Holder>();
        };
    };
    QByteArray noise(8192, '\0');
    std::mt19937 gen(5);
    for (char& b : noise) b = static_cast<char>(gen());
    // 300 checks make the file large enough that halving it cuts into its pages.
    const Prepare truncated = [](const QString& path, const QString&) {
        {
            HistoryDatabase h(path);
            for (int i = 0; i < 300; ++i) h.store<CheckStore>().save(entry("paris", "x", 20, i));
        }
        QFile f(path);
        EXPECT_GT(f.size(), 40'000);
        f.resize(f.size() / 2);
        return std::shared_ptr<Holder>();
    };
    const auto newer = [](int oldestWriter) -> Prepare {
        return [oldestWriter](const QString& path, const QString&) {
            writeHistory(path);
            // The extra table and version 99 mark a newer file; application_id records the oldest
            // build version that may still write it.
            runSql(path, {"CREATE TABLE future (x)", "PRAGMA user_version = 99",
                          QStringLiteral("PRAGMA application_id = %1").arg(oldestWriter)});
            return std::shared_ptr<Holder>();
        };
    };
    // Permissions in QFileDevice's hexadecimal flags: 0x7755 is rwxr-xr-x.
    const auto permissions = [](int dir, int file) -> Prepare {
        // 0x7777 with 0x6000 leaves the file to its owner alone, so nobody cannot read it; 0x7755
        // with 0x6444 lets others read but not write the folder or the file.
        return [dir, file](const QString& path, const QString& dirPath) {
            writeHistory(path);
            QFile::setPermissions(dirPath, QFileDevice::Permissions(dir));
            QFile::setPermissions(path, QFileDevice::Permissions(file));
            return std::shared_ptr<Holder>();
        };
    };
    const auto holding = [](const char* sql) -> Prepare {
        return [sql](const QString& path, const QString&) {
            writeHistory(path);
            // The holder is returned so the case keeps it alive until its checks are made.
            return std::make_shared<Holder>(path, sql);
        };
    };
    // clang-format off
    const Case cases[] = {
        {"an empty file", bytes({}), {}, 0, nullptr, false, nullptr, true, false},
        {"a file of noise", bytes(noise), {}, 0, nullptr, true, "file is not a database", true, false},
        {"a truncated file", truncated, {}, 0, nullptr, true, "new history was started", true, false},
        {"a newer schema that only added tables", newer(1), {}, 0, nullptr, false, nullptr, true, false},
        {"a newer schema older builds may not write", newer(99), {}, 0, nullptr, false,
         "was written by a newer Dravelkine; this one can read it but not add to it. Your checks "
         "are kept there.", false, false},
        {"a file its user may not read", permissions(0x7777, 0x6000), kNobody, 0, nullptr, false,
         "cannot be written just now", false, false},
        {"a folder and file its user may not write", permissions(0x7755, 0x6444), kNobody, 0,
         nullptr, false, "could not be kept", false, false},
        {"too many open files", history, {}, 0, "fill-fds", false, "could not be kept", false, false},
        {"a file another copy is writing", holding("BEGIN IMMEDIATE"), {}, 0, nullptr, false,
         "database is locked", false, true},
        {"a full disk", history, {}, 0, "full", false, "the disk is full", false, true},
        // The log beside the file and its index are there already, as another copy keeps them
        // open, so only the new pages of the log meet the limit. Past it write() fails with
        // EFBIG, which SQLite tells as an I/O error: only ENOSPC is its disk-full error.
        {"no room for the file to grow", holding("SELECT COUNT(*) FROM checks"), {}, 4096,
         nullptr, false, "disk I/O error", false, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (kSanitized && c.probeMode && std::string_view(c.probeMode) == "fill-fds") {
            // The sanitizers' own checks open descriptors (a pipe to test memory), so with none
            // left they report faults of their own.
            std::printf("skipped under the sanitizers: %s\n", c.name);
            continue;
        }
        QTemporaryDir dir;
        const QString path = dir.filePath("copy-checks.sqlite");
        // The file is prepared first, so before holds the content the client will find.
        std::shared_ptr<Holder> holder = c.prepare(path, dir.path());
        const QByteArray before = contentOf(path);
        QStringList args = {"probe", path};
        if (c.probeMode) args << c.probeMode;
        // The client opens the file, makes its check and prints key=value lines; an extra probe
        // mode is passed when the case names one.
        const ClientRun run = runClient(args, c.wrapper, c.fileSizeLimit);
        // Owner access to the folder again, so the test can list and read it and the temporary
        // folder can be removed.
        QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7700));
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QMap<QString, QString> v = run.values();
        // What the window shows as it opens and once the check is made.
        const QString message = v.value("opened") + '\n' + v.value("message");
        if (c.message) {
            EXPECT_TRUE(message.contains(c.message)) << message.toStdString();
            EXPECT_TRUE(message.contains(path)) << message.toStdString();
        } else {
            // No message on either occasion leaves only the joining line break.
            EXPECT_EQ(message, "\n");
        }
        EXPECT_EQ(v.value("saved"), c.saved ? "1" : "0") << run.out.toStdString();

        const QStringList aside = filesIn(dir).filter(".broken-");
        if (c.setAside) {
            ASSERT_EQ(aside.size(), 1) << filesIn(dir).join(' ').toStdString();
            EXPECT_EQ(contentOf(dir.filePath(aside.front())), before) << "kept as it was";
            EXPECT_TRUE(message.contains(aside.front())) << message.toStdString();
        } else {
            EXPECT_TRUE(aside.isEmpty()) << aside.join(' ').toStdString();
        }
        if (!c.setAside && !c.saved) {
            EXPECT_EQ(contentOf(path), before) << "left as it was";
            // What the file held can still be read, except by whoever may not read it.
            if (c.wrapper.isEmpty() && !c.probeMode) {
                EXPECT_EQ(v.value("before"), "1");
            }
        }
        // A check held is saved by the next copy that can write the file.
        holder.reset();
        if (c.savedLater) {
            EXPECT_FALSE(v.value("quit").isEmpty()) << "quitting warns";
            const ClientRun again = runClient({"probe", path});
            ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
            EXPECT_EQ(again.values().value("after"), "3") << again.out.toStdString();
            EXPECT_EQ(again.values().value("held"), "0");
            EXPECT_EQ(queryValue(path, "PRAGMA integrity_check").toString(), "ok");
            // No .pending file is left beside the history once the held check is in it.
            EXPECT_FALSE(QFile::exists(path + ".pending"));
        }
    }
}

TEST(HistoryDatabase, AnOlderBuildWritesANewerFileUnlessAStepLocksItOut_AndRenamesNothing) {
    // The older build knows only version 1.
    const std::vector<MigrationStep> older = {{1, "CREATE TABLE a (x)"}};
    struct Case {
        const char* name;
        std::vector<MigrationStep> newer;
        int recorded;  // the oldest writer the newer build records
        bool olderWrites;
    };
    // A step's third field locks older writers out: the recorded oldest writer becomes that step's
    // version, 2, while a plain added table leaves it at 1.
    const Case cases[] = {
        {"a step that adds a table",
         {{1, "CREATE TABLE a (x)"}, {2, "CREATE TABLE b (y)"}},
         1,
         true},
        {"a step that locks older writers out",
         {{1, "CREATE TABLE a (x)"}, {2, "CREATE TABLE b (y)", true}, {3, "CREATE TABLE c (z)"}},
         2,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("h.sqlite");
        {
            HistoryDatabase newer(path, c.newer);
            ASSERT_TRUE(newer.isOpen()) << newer.message().toStdString();
            EXPECT_EQ(newer.oldestWriter(), c.recorded);
        }
        EXPECT_EQ(queryValue(path, "PRAGMA application_id").toInt(), c.recorded);
        const QByteArray before = contentOf(path);
        {
            HistoryDatabase history(path, older);
            ASSERT_TRUE(history.isOpen());
            // The older build opens read-only exactly when the file's oldest writer is above its
            // own version.
            EXPECT_EQ(history.isReadOnly(), !c.olderWrites);
            const bool wrote = history.write(
                "A row", [](QSqlQuery& q) { return q.exec("INSERT INTO a VALUES (1)"); });
            EXPECT_EQ(wrote, c.olderWrites) << history.message().toStdString();
            EXPECT_EQ(history.message().contains("newer Dravelkine"), !c.olderWrites)
                << history.message().toStdString();
            EXPECT_EQ(history.read("SELECT COUNT(*) FROM a").has_value(), true) << "it reads";
        }
        EXPECT_EQ(queryValue(path, "SELECT COUNT(*) FROM a").toInt(), c.olderWrites ? 1 : 0);
        // The older build runs no step and never lowers the version.
        EXPECT_EQ(queryValue(path, "PRAGMA user_version").toInt(),
                  static_cast<int>(c.newer.back().version));
        if (!c.olderWrites) {
            // Opening read-only changes no byte.
            EXPECT_EQ(contentOf(path), before);
        }
        EXPECT_TRUE(filesIn(dir).filter(".broken-").isEmpty());
        // Opening it again with the newer steps leaves the record as it was.
        { HistoryDatabase again(path, c.newer); }
        EXPECT_EQ(queryValue(path, "PRAGMA application_id").toInt(), c.recorded);
    }
}

// Every check each writer saved is there once, in the order it saved them.
void expectEveryCheckInOrder(const QString& path, const std::map<QString, int>& savedByTag) {
    std::map<QString, std::vector<int>> found;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "all");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("SELECT copy_text FROM checks ORDER BY id"));
        while (q.next()) {
            // Each copy text is a tag and the writer's sequence number.
            const QStringList parts = q.value(0).toString().split(' ');
            found[parts.value(0)].push_back(parts.value(1).toInt());
        }
    }
    // Removed only after the block, once db and q are gone.
    QSqlDatabase::removeDatabase("all");
    for (const auto& [tag, count] : savedByTag) {
        // Sequence numbers 0 to count-1 in id order mean none lost, none twice and none out of
        // order; tags not in savedByTag are not checked.
        std::vector<int> expected(count);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(found[tag], expected) << tag.toStdString();
    }
}

TEST(HistoryDatabase, SeveralProcessesSaveEveryCheckInOrderIntoANewFile_WhileAnotherReads) {
    // Two rounds of four writer processes with 500 checks each, all starting on a file that does
    // not exist yet, while a reader process keeps reading.
    constexpr int kEach = 500;
    const QStringList tags = {"w1", "w2", "w3", "w4"};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir dir;
        const QString path = dir.filePath("copy-checks.sqlite");
        const QString stop = dir.filePath("stop");
        // The reader runs until the stop file appears.
        auto reader = startClient({"read", path, stop});
        std::vector<std::unique_ptr<QProcess>> writers;
        for (const QString& tag : tags) {
            writers.push_back(startClient({"save", path, tag, QString::number(kEach)}));
        }
        std::map<QString, int> saved;
        for (std::size_t i = 0; i < writers.size(); ++i) {
            const ClientRun run = finish(*writers[i]);
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            // One saved line per committed check.
            EXPECT_EQ(run.out.count("saved "), kEach);
            saved[tags[static_cast<int>(i)]] = kEach;
        }
        // Creating the stop file ends the reader once all writers are done.
        QFile(stop).open(QIODevice::WriteOnly);
        const ClientRun read = finish(*reader);
        EXPECT_EQ(read.exitCode, 0) << read.err.toStdString();
        expectEveryCheckInOrder(path, saved);
        EXPECT_TRUE(filesIn(dir).filter(".broken-").isEmpty())
            << filesIn(dir).join(' ').toStdString();
    }
}

TEST(HistoryDatabase, AWriterKilledMidwayLosesNoCheckItSawCommitted_AndLeavesASoundFile) {
    constexpr int kEach = 500;
    QTemporaryDir dir;
    const QString path = dir.filePath("copy-checks.sqlite");
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const char* tag : {"w1", "w2", "w3", "w4"}) {
        writers.push_back(startClient({"save", path, tag, QString::number(kEach)}));
    }
    // The first writer dies once it has saved a good part of its checks.
    QProcess& victim = *writers.front();
    QByteArray seen;
    QElapsedTimer waited;
    waited.start();
    // Read its output until a fifth of its checks are reported saved, it ends, or two minutes
    // pass.
    while (seen.count("saved ") < kEach / 5 && victim.state() != QProcess::NotRunning &&
           waited.elapsed() < 120'000) {
        victim.waitForReadyRead(10'000);
        seen += victim.readAllStandardOutput();
    }
    ASSERT_EQ(victim.state(), QProcess::Running) << "it ended before it was killed";
    ::kill(static_cast<pid_t>(victim.processId()), SIGKILL);
    victim.waitForFinished(10'000);
    seen += victim.readAllStandardOutput();
    // Whole lines only: the last one may have been cut off by the kill.
    const int committed = static_cast<int>(seen.left(seen.lastIndexOf('\n') + 1).count("saved "));
    // It must have been killed before saving all of its checks.
    EXPECT_LT(committed, kEach);

    std::map<QString, int> saved;
    // The other three writers carry on and must save every check.
    for (std::size_t i = 1; i < writers.size(); ++i) {
        const ClientRun run = finish(*writers[i]);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        saved[QStringLiteral("w%1").arg(i + 1)] = kEach;
    }
    EXPECT_EQ(queryValue(path, "PRAGMA integrity_check").toString(), "ok");
    EXPECT_TRUE(filesIn(dir).filter(".broken-").isEmpty());
    // w1 is not in the map, so only the other writers are checked here.
    expectEveryCheckInOrder(path, saved);
    // Its committed checks are all there, in order; one more may have been committed just
    // before it was told.
    const int kept =
        queryValue(path, "SELECT COUNT(*) FROM checks WHERE copy_text LIKE 'w1 %'").toInt();
    EXPECT_GE(kept, committed);
    EXPECT_LE(kept, committed + 1);
    expectEveryCheckInOrder(path, {{"w1", kept}});
}

}  // namespace
}  // namespace training
