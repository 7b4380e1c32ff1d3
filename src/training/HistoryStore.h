#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CopyCheck.h"
#include "CopyRecord.h"
#include "KochCourse.h"

class QIODevice;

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

/// The history of checks in an SQLite file (Qt's QSQLITE driver), in WAL mode with a busy
/// timeout, so several copies of the program can write to it at once. A file that cannot be
/// opened, is not a database, or carries a newer schema is renamed aside with a time stamp
/// (never deleted or overwritten) and a fresh history is started; message() then says so.
/// An instance owns its own connection and must be used on the thread that created it.
class HistoryStore {
public:
    /// The schema this program writes (PRAGMA user_version).
    static constexpr int kSchemaVersion = 2;

    /// "copy-checks.sqlite" in the user's data directory (QStandardPaths::AppDataLocation).
    static QString defaultPath();

    /// Opens (creating it and its directory if needed) the file at path.
    explicit HistoryStore(QString path = defaultPath());
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    const QString& path() const { return m_path; }
    bool isOpen() const { return m_db.isOpen(); }

    /// What went wrong with the file, naming it and the reason; empty while all is well.
    const QString& message() const { return m_message; }

    /// Saves a check. False (with message() set) when it could not be written; the store
    /// tries to open the file again on the next call.
    /// replaces: the id of an earlier save of the same record, deleted in the same
    /// transaction. id receives the new check's id.
    bool save(const CheckEntry& entry, std::optional<qint64> replaces = std::nullopt,
              qint64* id = nullptr);

    std::int32_t checkCount();

    /// Accuracy of every check with something sent, oldest first.
    std::vector<AccuracyPoint> accuracyOverTime();

    /// Error rates per character over the last lastChecks checks, by character code.
    std::vector<CharErrorRate> errorRates(std::int32_t lastChecks);

    /// The course as the stored checks and choices leave it: the best accuracy per lesson, the
    /// highest lesson passed (a check at or above the pass mark it was held to) and the
    /// learner's last choice.
    CourseProgress courseProgress();

    /// Remembers the lesson chosen and "Let me choose any lesson". False (with message()
    /// set) when it could not be written.
    bool saveCourseChoice(std::int32_t lesson, bool chooseAny);

    /// Writes the whole history as CSV (RFC 4180: CR LF, fields quoted where needed, UTF-8).
    bool exportCsv(QIODevice& out);

private:
    bool ensureOpen();
    enum class OpenFailure { None, Damaged, Busy, Unavailable };
    OpenFailure tryOpen(QString& reason);
    bool setAside(QString& keptAs);
    bool migrate(int from, QString& reason);
    void close();

    QString m_path;
    QString m_connection;
    QSqlDatabase m_db;
    QString m_message;
};

/// One CSV field: quoted when it holds a comma, quote, CR or LF, quotes doubled.
QString csvField(const QString& value);

}  // namespace training
