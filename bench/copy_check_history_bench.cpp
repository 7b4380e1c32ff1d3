// Loading and charting a history of 10 000 stored checks: the copy check window reads the
// accuracy of every check and the error rates of the last 10, builds both charts and the list
// of checks, and paints the charts (offscreen).
#include <benchmark/benchmark.h>

#include <QChartView>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <random>

#include "ui/copycheck/CopyCheckWindow.h"

namespace {

// 10 000 checks with 36 character rows each make 360 000 rows in check_chars.
constexpr int kChecks = 10000;

// Fills the history in one transaction, as 10 000 separate saves would take minutes of syncs.
void fillHistory(const QString& path) {
    { training::HistoryDatabase schema(path); }
    {
        // The tables come from the HistoryDatabase made and dropped just before; rows go in over a
        // connection of its own named "fill", removed only after db and q have left their scope.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fill");
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.exec("BEGIN");
        std::mt19937 gen(1);
        std::uniform_int_distribution<int> wpm(0, 4);
        const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
        for (int i = 0; i < kChecks; ++i) {
            // Speeds are 12, 16, 20, 24 or 28 wpm.
            const int speed = 12 + 4 * wpm(gen);
            q.prepare(
                "INSERT INTO checks (checked_at, wpm, spacing_wpm, tone_hz, device, sent_chars,"
                " correct, wrong, missed, extra, accuracy, sent_text, copy_text)"
                " VALUES (?, ?, ?, 700, 'SoundCard', 300, ?, 5, 5, 2, ?, ?, ?)");
            // 250 to 299 of 300 characters are right: 275 gives an accuracy of 0.9167.
            const int correct = 250 + static_cast<int>(gen() % 50);
            // Checks lie one hour apart, as ISO text with milliseconds.
            q.addBindValue(QDateTime::fromSecsSinceEpoch(1'700'000'000 + i * 3600LL, Qt::UTC)
                               .toString(Qt::ISODateWithMs));
            q.addBindValue(speed);
            q.addBindValue(speed);
            q.addBindValue(correct);
            q.addBindValue(correct / 300.0);
            q.addBindValue(QString(300, 'a'));
            q.addBindValue(QString(300, 'a'));
            q.exec();
            // The new check's id ties the 36 character rows below to it.
            const qint64 id = q.lastInsertId().toLongLong();
            q.prepare("INSERT INTO check_chars VALUES (?, ?, ?, ?, ?, ?, 0)");
            for (const QChar c : letters) {
                // Each character gets 8, 8 − m, 0 and m with m from 0 to 2.
                const int missed = static_cast<int>(gen() % 3);
                q.addBindValue(id);
                q.addBindValue(QString(c));
                q.addBindValue(8);
                q.addBindValue(8 - missed);
                q.addBindValue(0);
                q.addBindValue(missed);
                q.exec();
            }
        }
        q.exec("COMMIT");
    }
    QSqlDatabase::removeDatabase("fill");
}

void BM_LoadAndChart10000Checks(benchmark::State& state) {
    // The database and window are built once, outside the timing.
    QTemporaryDir dir;
    const QString path = dir.filePath("copy-checks.sqlite");
    fillHistory(path);
    training::HistoryDatabase history(path);
    ui::CopyCheckWindow window(history);
    window.resize(760, 640);
    auto* accuracy = window.findChild<QChartView*>("accuracyChart");
    auto* errors = window.findChild<QChartView*>("errorRateChart");
    for (auto _ : state) {
        // Each iteration reloads the whole history and renders both charts to pixmaps with grab,
        // which makes them paint even though nothing is shown.
        window.refreshHistory();
        benchmark::DoNotOptimize(accuracy->grab());
        benchmark::DoNotOptimize(errors->grab());
    }
    state.counters["checks"] = kChecks;
}
BENCHMARK(BM_LoadAndChart10000Checks)->Unit(benchmark::kMillisecond);

}  // namespace
