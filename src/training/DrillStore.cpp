/*
 * Stores speed-drill runs in the shared history database. Its migration steps add the drill_runs
 * and drill_items tables at version 3 and a device column at version 6. save writes one run row,
 * then one item row per answered item, inside a single write of HistoryDatabase, so the run's new
 * row id can serve as each item's run_id. bestRuns and runsOverTime select one mode's runs through
 * the shared reader runs(). items() reads one run back in position order and recomputes each
 * item's points, which are never stored.
 */
#include "training/DrillStore.h"

#include <QSqlQuery>
#include <QVariant>

#include "training/CopyRecord.h"

namespace training {
namespace {

// Version 3 adds the speed drill. time_ms stays NULL when the answer's time was not taken.
constexpr MigrationStep kDrillSteps[] = {
    {3,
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
     " PRIMARY KEY (run_id, position));"},
    // Version 6 keeps the device each run was keyed on: its speeds mean 1000/wpm ms units on
    // the sound card and 1200/wpm on the PC speaker. Older runs keep '' (not known).
    {6, "ALTER TABLE drill_runs ADD COLUMN device TEXT NOT NULL DEFAULT '';"},
};

// Stored by name, so a reordered enum cannot change what old rows mean.
QString modeName(DrillMode mode) {
    // Only a value outside the three cases reaches the empty return; such a run would be stored
    // with mode '' and would match no query made for the three named modes.
    switch (mode) {
        case DrillMode::Callsigns:
            return QStringLiteral("Callsigns");
        case DrillMode::Words:
            return QStringLiteral("Words");
        case DrillMode::Characters:
            return QStringLiteral("Characters");
    }
    return {};
}

// A run is not held for later as a copy check is, so a save waits out another copy's write
// (a fraction of a second) rather than lose the run.
constexpr int kBusyWaitMs = 2000;

}  // namespace

// The span views the static array, so it stays valid for the whole program.
std::span<const MigrationStep> DrillStore::migrations() {
    return kDrillSteps;
}

bool DrillStore::save(const SavedDrillRun& run, qint64* id) {
    qint64 runId = 0;
    // write() wraps the lambda in BEGIN IMMEDIATE ... COMMIT and rolls back when it returns false,
    // so a failed item insert leaves no run row without its items.
    const bool saved = m_history.write(
        QStringLiteral("The drill"),
        [&](QSqlQuery& q) {
            q.prepare(QStringLiteral(
                "INSERT INTO drill_runs (ran_at, mode, start_wpm, top_wpm, final_wpm,"
                " score, accuracy, device) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
            // Every run is stored as UTC ISO text with milliseconds in one format, so ORDER BY
            // ran_at sorts the text in time order.
            q.addBindValue(run.ranAt.toUTC().toString(Qt::ISODateWithMs));
            q.addBindValue(modeName(run.mode));
            q.addBindValue(run.startWpm);
            q.addBindValue(run.topWpm);
            q.addBindValue(run.finalWpm);
            q.addBindValue(static_cast<qlonglong>(run.score));
            q.addBindValue(run.accuracy);
            // runs() turns this name back into a device with deviceNamed.
            q.addBindValue(QString::fromLatin1(deviceName(run.device)));
            if (!q.exec()) return false;
            // Taken before the statement is prepared again for the items; every item row carries
            // this id.
            runId = q.lastInsertId().toLongLong();
            q.prepare(
                QStringLiteral("INSERT INTO drill_items (run_id, position, sent, typed, right,"
                               " replayed, wpm, time_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
            // Counts from 0 in answer order; together with run_id it forms the primary key, and
            // items() sorts on it.
            std::int32_t position = 0;
            for (const DrillItemResult& item : run.items) {
                q.addBindValue(runId);
                q.addBindValue(position++);
                q.addBindValue(QString::fromStdString(item.sent));
                q.addBindValue(QString::fromStdString(item.typed));
                q.addBindValue(item.right ? 1 : 0);
                q.addBindValue(item.replayed ? 1 : 0);
                q.addBindValue(item.wpm);
                // A missing reaction time is bound as a typed null, so time_ms stays NULL and
                // items() leaves reactionMs unset.
                q.addBindValue(item.reactionMs ? QVariant(static_cast<qlonglong>(*item.reactionMs))
                                               : QVariant(QMetaType(QMetaType::LongLong)));
                if (!q.exec()) return false;
            }
            return true;
        },
        kBusyWaitMs);
    // On failure *id is left as it was.
    if (saved && id) *id = runId;
    return saved;
}

// The SQL must select these seven columns in this order. A failed read gives the same empty vector
// as no runs; the reason is left in the database's message().
std::vector<DrillRunPoint> DrillStore::runs(const QString& sql, const QVariantList& values) {
    std::vector<DrillRunPoint> points;
    auto q = m_history.read(sql, values);
    while (q && q->next()) {
        DrillRunPoint p;
        p.id = q->value(0).toLongLong();
        // The stored text carries its UTC offset, so this parses back to the same instant.
        p.ranAtMs =
            QDateTime::fromString(q->value(1).toString(), Qt::ISODateWithMs).toMSecsSinceEpoch();
        p.score = q->value(2).toLongLong();
        p.topWpm = q->value(3).toInt();
        p.finalWpm = q->value(4).toInt();
        p.accuracy = q->value(5).toDouble();
        p.device = deviceNamed(q->value(6).toString().toStdString());
        points.push_back(p);
    }
    return points;
}

// Ties on score go to the higher top speed, then the earlier run, then the lower id. For example,
// two runs scoring 500 at 30 and 28 wpm list the 30 wpm run first.
std::vector<DrillRunPoint> DrillStore::bestRuns(DrillMode mode, std::int32_t limit) {
    return runs(QStringLiteral("SELECT id, ran_at, score, top_wpm, final_wpm, accuracy, device"
                               " FROM drill_runs WHERE mode = ?"
                               " ORDER BY score DESC, top_wpm DESC, ran_at, id LIMIT ?"),
                {modeName(mode), limit});
}

std::vector<DrillRunPoint> DrillStore::runsOverTime(DrillMode mode) {
    return runs(QStringLiteral("SELECT id, ran_at, score, top_wpm, final_wpm, accuracy, device"
                               " FROM drill_runs WHERE mode = ? ORDER BY ran_at, id"),
                {modeName(mode)});
}

std::vector<DrillItemResult> DrillStore::items(qint64 id) {
    std::vector<DrillItemResult> items;
    auto q = m_history.read(QStringLiteral("SELECT sent, typed, right, replayed, wpm, time_ms"
                                           " FROM drill_items WHERE run_id = ? ORDER BY position"),
                            {id});
    while (q && q->next()) {
        DrillItemResult item;
        item.sent = q->value(0).toString().toStdString();
        item.typed = q->value(1).toString().toStdString();
        item.right = q->value(2).toInt() != 0;
        item.replayed = q->value(3).toInt() != 0;
        item.wpm = q->value(4).toInt();
        // A NULL time_ms leaves reactionMs as nullopt.
        if (!q->value(5).isNull()) item.reactionMs = q->value(5).toLongLong();
        // Points are not a column; they are derived from sent, wpm, right and replayed each time
        // items are read.
        item.points = itemPoints(item.sent, item.wpm, item.right, item.replayed);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace training
