#pragma once

#include <QDateTime>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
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

/// A check that could not be written to the history yet.
struct HeldCheck {
    QString key;                     ///< unique among every copy's held checks
    CheckEntry entry;                ///< its result is worked out again from sent and copy
    std::optional<qint64> replaces;  ///< an earlier save of the same record, deleted with it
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
/// told by the database's message(). A check is never lost to a file that is out of reach
/// for a while: it is held (see save()) in the spool beside the history ("<history>.pending",
/// shared with other copies of the program) and saved as soon as the file can be written
/// again, on a timer of the database's thread. Thread of the database.
class CheckStore {
public:
    /// Called after a check has been saved.
    using SavedListener = std::function<void(const CheckEntry&)>;
    /// Keeps a listener registered while it is held.
    using Subscription = std::shared_ptr<const SavedListener>;

    /// This feature's steps of the history's schema.
    static std::span<const MigrationStep> migrations();

    explicit CheckStore(HistoryDatabase& history);
    ~CheckStore();
    CheckStore(const CheckStore&) = delete;
    CheckStore& operator=(const CheckStore&) = delete;

    /// Saves a check and then tells the listeners. False when it could not be written now.
    /// replaces: the id of an earlier save of the same record, deleted in the same
    /// transaction. id receives the new check's id.
    ///
    /// When the file is only out of reach for a while (the database's failure() Passing or
    /// Damaged), the check is held: id receives a negative id for it, which replaces may name
    /// later, message() says it is not saved yet and why, and it is saved, and the listeners
    /// told, as soon as the file can be written again. A read-only history saves nothing.
    bool save(const CheckEntry& entry, std::optional<qint64> replaces = std::nullopt,
              qint64* id = nullptr);

    /// How many of this copy's checks are held, not saved yet.
    std::size_t heldCount() const { return m_held.size(); }
    /// Saves every held check now, of this copy and of any other that left them in the spool.
    /// True when none is left.
    bool saveHeld();
    /// What to tell a learner who quits while checks are held; empty when there are none.
    QString quitWarning() const;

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
    struct OwnHeld {
        qint64 id;     ///< negative, this copy's own
        bool inSpool;  ///< false: the spool could not be written, only this copy has it
        HeldCheck held;
    };
    bool hold(const CheckEntry& entry, std::optional<qint64> replaces, qint64* id);
    std::optional<qint64> dropHeld(qint64 heldId);
    void tell(const CheckEntry& entry);

    HistoryDatabase& m_history;
    std::vector<std::weak_ptr<const SavedListener>> m_listeners;
    std::vector<OwnHeld> m_held;              ///< in the order held
    std::map<qint64, qint64> m_savedHeldIds;  ///< held id -> the id it was saved as
    qint64 m_nextHeldId = -1;
    QTimer m_retry;
};

}  // namespace training
