#pragma once

#include <QDateTime>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/KeyingSettings.h"
#include "training/HistoryDatabase.h"
#include "training/SpeedDrill.h"

namespace training {

/// One finished speed-drill run as it is stored.
struct SavedDrillRun {
    QDateTime ranAt;  ///< when the run ended
    DrillMode mode = DrillMode::Callsigns;
    std::int32_t startWpm = 0;  ///< [wpm]
    std::int32_t topWpm = 0;    ///< [wpm]
    std::int32_t finalWpm = 0;  ///< [wpm]
    std::int64_t score = 0;
    double accuracy = 0;  ///< 0 to 1
    /// The device its items were keyed on, whose unit its speeds are counted in; None for the
    /// runs stored before the device was kept.
    engine::OutputDevice device = engine::OutputDevice::None;
    /// Every answered item in order; typed is UTF-8, reactionMs is the time the answer took.
    std::vector<DrillItemResult> items;
};

/// A run as a list of best runs or a chart shows it.
struct DrillRunPoint {
    qint64 id = 0;       ///< the run's id, for items()
    qint64 ranAtMs = 0;  ///< [ms since the epoch, UTC]
    std::int64_t score = 0;
    std::int32_t topWpm = 0;                                   ///< [wpm]
    std::int32_t finalWpm = 0;                                 ///< [wpm]
    double accuracy = 0;                                       ///< 0 to 1
    engine::OutputDevice device = engine::OutputDevice::None;  ///< None: not stored
};

/// The speed drill's runs in the history: tables drill_runs and drill_items. Get it as
/// history.store<DrillStore>(). Failures are told by the database's message(). Thread of the
/// database.
class DrillStore {
public:
    /// This feature's steps of the history's schema.
    static std::span<const MigrationStep> migrations();

    explicit DrillStore(HistoryDatabase& history) : m_history(history) {}

    /// Saves a run with its items in one transaction. False when it could not be written.
    /// id receives the new run's id.
    bool save(const SavedDrillRun& run, qint64* id = nullptr);

    /// The limit best runs of mode: highest score first, then highest top speed, then oldest.
    std::vector<DrillRunPoint> bestRuns(DrillMode mode, std::int32_t limit);

    /// Every run of mode, oldest first: the score and top speed over time.
    std::vector<DrillRunPoint> runsOverTime(DrillMode mode);

    /// The items of run id in the order they came (points recomputed); empty if there is none.
    std::vector<DrillItemResult> items(qint64 id);

private:
    std::vector<DrillRunPoint> runs(const QString& sql, const QVariantList& values);

    HistoryDatabase& m_history;
};

}  // namespace training
