#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "training/CopyCheck.h"
#include "training/CopyRecord.h"
#include "training/ExerciseContext.h"
#include "training/HistoryDatabase.h"

namespace training {

/// One finished check as it is stored.
struct CheckEntry {
    QDateTime checkedAt;                 ///< when the check ran
    KeyingSettings settings;             ///< what the record was keyed with
    std::optional<std::int32_t> lesson;  ///< course lesson, when the text came from one
    std::optional<double> passMark;      ///< the lesson's pass mark, 0 to 1 (lessons only)
    std::string sentRecord;              ///< the record as keyed (Windows-1252)
    QString copy;                        ///< the copy as typed
    CheckResult result;
    /// The band conditions the record was heard under, in words; empty: a clean tone.
    QString conditions;
    /// The class whose instructor sent the text; empty: practised alone.
    QString className;
    /// Where the text came from.
    ExerciseKind kind = ExerciseKind::Practice;
};

/// Which checks a reading of the history covers, by the band they were heard on.
enum class ConditionsFilter {
    All,             ///< every check
    Clean,           ///< checks heard as a clean tone
    WithConditions,  ///< checks heard under band conditions
};

/// One check in the list of the history.
struct CheckSummary {
    QDateTime checkedAt;
    std::int32_t wpm;    ///< character speed [words per minute]
    double accuracy;     ///< 0 to 1
    QString conditions;  ///< as stored; empty: clean
    QString className;   ///< the class the text came from; empty: none
    /// The device it was keyed on, whose unit its speed is counted in.
    engine::OutputDevice device = engine::OutputDevice::SoundCard;
    ExerciseKind kind = ExerciseKind::Practice;
};

/// One point of the accuracy chart.
struct AccuracyPoint {
    qint64 checkedAtMs;  ///< [ms since the epoch, UTC]
    std::int32_t wpm;    ///< character speed [words per minute]
    double accuracy;     ///< 0 to 1
};

/// How often a character went wrong or missing over some checks.
struct CharErrorRate {
    std::uint8_t code;  ///< lowercase Windows-1252
    std::int32_t sent;
    std::int32_t errors;  ///< wrong plus missed
    double rate() const { return sent > 0 ? static_cast<double>(errors) / sent : 0.0; }
};

/// The copy checks of the history: tables checks and check_chars. Get it as
/// history.store<CheckStore>(), so every window shares it and its listeners. Failures are
/// told by the database's message(). Thread of the database.
class CheckStore {
public:
    /// Called after a check has been saved.
    using SavedListener = std::function<void(const CheckEntry&)>;
    /// Keeps a listener registered while it is held.
    using Subscription = std::shared_ptr<const SavedListener>;

    /// This feature's steps of the history's schema.
    static std::span<const MigrationStep> migrations();

    explicit CheckStore(HistoryDatabase& history) : m_history(history) {}

    /// Saves a check and then tells the listeners. False when it could not be written.
    /// replaces: the id of an earlier save of the same record, deleted in the same
    /// transaction. id receives the new check's id.
    bool save(const CheckEntry& entry, std::optional<qint64> replaces = std::nullopt,
              qint64* id = nullptr);

    /// Calls listener after every save, until the subscription is dropped.
    [[nodiscard]] Subscription onSaved(SavedListener listener);

    std::int32_t count();

    /// Accuracy of every check with something sent that filter covers, oldest first.
    std::vector<AccuracyPoint> accuracyOverTime(ConditionsFilter filter = ConditionsFilter::All);

    /// Error rates per character over the last lastChecks checks that filter covers, by
    /// character code.
    std::vector<CharErrorRate> errorRates(std::int32_t lastChecks,
                                          ConditionsFilter filter = ConditionsFilter::All);

    /// The checks filter covers, newest first.
    std::vector<CheckSummary> checks(ConditionsFilter filter = ConditionsFilter::All);

    /// The SQL condition on table checks that keeps what filter covers ("1" for all).
    static QString filterSql(ConditionsFilter filter);

private:
    HistoryDatabase& m_history;
    std::vector<std::weak_ptr<const SavedListener>> m_listeners;
};

}  // namespace training
