/*
 * Owns one named Qt SQLite connection to the history file. It opens the file lazily through
 * ensureOpen and upgrades its schema from the sorted migration steps. The file's user_version
 * holds its schema version and its application_id the oldest version allowed to write it; a file
 * from a newer schema that excludes this one opens read-only. Failures are sorted by SQLite result
 * code into passing, lasting and damaged. Only damage that confirmDamage verifies makes
 * startAfresh rename the file aside and start a new one. read and write report failure by return
 * value and leave the text in m_message.
 */
#include "training/HistoryDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <optional>
#include <stdexcept>

namespace training {
namespace {

// SQLite's primary result codes.
constexpr int kError = 1, kBusy = 5, kLocked = 6, kCorrupt = 11, kFull = 13, kConstraint = 19,
              kMismatch = 20, kRange = 25, kNotADatabase = 26;

// The native code may be an extended code whose low byte is the primary code: 2067 & 0xff gives
// 19, a constraint error. Text that is not a number gives -1, which matches no code.
int primaryCode(const QSqlError& error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok ? code : -1;
}

// What SQLite says of a damaged file; taken as damage only once confirmDamage() agrees.
bool saysDamaged(const QSqlError& error) {
    const int code = primaryCode(error);
    return code == kCorrupt || code == kNotADatabase;
}

bool isBusy(const QSqlError& error) {
    const int code = primaryCode(error);
    return code == kBusy || code == kLocked;
}

// Errors of the statements themselves, which come back however often they are tried.
bool isLasting(const QSqlError& error) {
    const int code = primaryCode(error);
    return code == kError || code == kConstraint || code == kMismatch || code == kRange;
}

QString reasonOf(const QSqlError& error) {
    // A full disk gets a fixed wording; otherwise the driver's text is used, then Qt's.
    if (primaryCode(error) == kFull) return QStringLiteral("the disk is full");
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

// Runs every statement of a script separated by ';'.
bool execScript(QSqlDatabase& db, const QString& script, QSqlError& error) {
    // A ';' inside a quoted string would split that statement. Empty pieces, such as after a
    // trailing ';', are skipped. The first failure stops the script, and statements already run
    // stay done unless the caller rolls back.
    for (const QString& statement : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (statement.trimmed().isEmpty()) continue;
        QSqlQuery q(db);
        if (!q.exec(statement)) {
            error = q.lastError();
            return false;
        }
    }
    return true;
}

// The first value of a pragma, nullopt (error set) when it fails.
std::optional<int> pragmaValue(QSqlDatabase& db, const char* pragma, QSqlError& error) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA %1").arg(QLatin1String(pragma))) || !q.next()) {
        error = q.lastError();
        return std::nullopt;
    }
    return q.value(0).toInt();
}

}  // namespace

QString HistoryDatabase::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/copy-checks.sqlite");
}

HistoryDatabase::HistoryDatabase(QString path, std::vector<MigrationStep> steps, int busyTimeoutMs)
    : m_path(std::move(path)), m_steps(std::move(steps)), m_busyTimeoutMs(busyTimeoutMs) {
    // A stable sort keeps several steps of one version in the order given.
    std::stable_sort(
        m_steps.begin(), m_steps.end(),
        [](const MigrationStep& x, const MigrationStep& y) { return x.version < y.version; });
    for (const MigrationStep& step : m_steps) {
        // Each version must equal the one before it or be one more, so a gap such as 3 then 5
        // throws.
        if (step.version != m_schemaVersion && step.version != m_schemaVersion + 1) {
            throw std::invalid_argument("history schema: a version without a step");
        }
        m_schemaVersion = step.version;
        // m_oldestWriter becomes the highest version among the steps that lock out older writers.
        if (step.locksOutOlderWriters) m_oldestWriter = std::max(m_oldestWriter, step.version);
    }
    // Qt keys connections by name, so each instance needs its own.
    static std::atomic<int> instances{0};
    m_connection = QStringLiteral("training-history-%1").arg(++instances);
    // A failure to open does not throw; it is left in message() and tried again on the next read
    // or write.
    ensureOpen();
}

HistoryDatabase::~HistoryDatabase() {
    m_stores.clear();
    close();
}

void HistoryDatabase::close() {
    if (m_db.isValid()) {
        m_db.close();
        // m_db is reset before removeDatabase so that no handle still refers to the connection
        // being removed.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

QString HistoryDatabase::message() const {
    if (m_note.isEmpty()) return m_message;
    return m_message.isEmpty() ? m_note : m_message + QLatin1Char(' ') + m_note;
}

bool HistoryDatabase::ensureOpen() {
    // An open connection returns at once and leaves any earlier message in place.
    if (m_db.isOpen()) return true;
    QString reason;
    switch (tryOpen(reason)) {
        case Opened::Yes:
            m_failure = Failure::None;
            m_message.clear();
            return true;
        case Opened::ReadOnly:
            m_failure = Failure::NewerSchema;
            m_message = QStringLiteral(
                            "%1 was written by a newer Dravelkine; this one can read it but not "
                            "add to it. Your checks are kept there.")
                            .arg(m_path);
            // Reads work; write() refuses through m_readOnly.
            return true;
        case Opened::Passing:
            m_failure = Failure::Passing;
            m_message = QStringLiteral("The history file %1 cannot be written just now (%2).")
                            .arg(m_path, reason);
            return false;
        case Opened::Lasting:
            m_failure = Failure::Lasting;
            m_message =
                QStringLiteral("The history file %1 cannot be used (%2); checks are not saved.")
                    .arg(m_path, reason);
            return false;
        case Opened::Damaged:
            break;
    }
    return startAfresh(reason);
}

// m_failure stays Damaged even when the new file opens, so callers can still tell that the old
// history was set aside.
bool HistoryDatabase::startAfresh(const QString& reason) {
    m_failure = Failure::Damaged;
    QString keptAs;
    if (!setAside(keptAs)) {
        m_message = QStringLiteral(
                        "The history file %1 is damaged (%2) and could not be renamed aside; "
                        "checks are not saved.")
                        .arg(m_path, reason);
        return false;
    }
    QString again;
    if (tryOpen(again) != Opened::Yes) {
        m_message = QStringLiteral(
                        "The history file %1 could not be used (%2). It was kept as %3, "
                        "but a new history could not be started either (%4).")
                        .arg(m_path, reason, keptAs, again);
        return false;
    }
    m_message = QStringLiteral(
                    "The history file %1 could not be used (%2). It was kept as %3 "
                    "and a new history was started.")
                    .arg(m_path, reason, keptAs);
    return true;
}

bool HistoryDatabase::openConnection(bool readOnly) {
    close();
    m_readOnly = readOnly;
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(m_path);
    // The busy timeout applies to every statement on this connection; a read-only open adds
    // SQLite's read-only flag.
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs);
    if (readOnly) options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    m_db.setConnectOptions(options);
    return m_db.open();
}

HistoryDatabase::Opened HistoryDatabase::tryOpen(QString& reason) {
    // Creates the folder, so that a first run can create the file.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    const auto fail = [&](const QSqlError& error) {
        reason = reasonOf(error);
        close();
        // A damage code counts only when confirmDamage agrees; every other failure here is
        // passing, never lasting.
        if (saysDamaged(error) && confirmDamage(reason)) return Opened::Damaged;
        return Opened::Passing;
    };
    if (!openConnection(false)) return fail(m_db.lastError());
    QSqlError error;
    const std::optional<int> version = pragmaValue(m_db, "user_version", error);
    if (!version) return fail(error);
    // A newer file stays writable when its application_id is at most this schema version. For
    // example, with schema 6, a file at 7 with application_id 6 opens normally without migrating,
    // while application_id 7 or 0 opens read-only.
    if (*version > m_schemaVersion) {
        const std::optional<int> oldestWriter = pragmaValue(m_db, "application_id", error);
        if (!oldestWriter) return fail(error);
        // 0: written before the file said who may write it, so no one older may.
        if (*oldestWriter == 0 || *oldestWriter > m_schemaVersion) {
            if (!openConnection(true)) return fail(m_db.lastError());
            return Opened::ReadOnly;
        }
    }
    // foreign_keys is a per-connection setting, and drill_items' ON DELETE CASCADE needs it.
    if (!execScript(m_db, QStringLiteral("PRAGMA journal_mode=WAL;PRAGMA foreign_keys=ON"), error))
        return fail(error);
    // Only an older file is migrated; errors from its steps can be lasting, unlike open errors.
    if (*version < m_schemaVersion && !migrate(reason, error)) {
        close();
        return isLasting(error) ? Opened::Lasting : Opened::Passing;
    }
    return Opened::Yes;
}

bool HistoryDatabase::migrate(QString& reason, QSqlError& error) {
    QSqlQuery q(m_db);
    // IMMEDIATE takes the write lock now, so a second copy migrating at the same moment finds
    // the file busy and then the work done.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        error = q.lastError();
        reason = reasonOf(error);
        return false;
    }
    // Read again under the write lock, because another copy may have migrated since tryOpen
    // looked.
    std::optional<int> version = pragmaValue(m_db, "user_version", error);
    std::optional<int> oldestWriter = pragmaValue(m_db, "application_id", error);
    bool ok = version && oldestWriter;
    for (auto step = m_steps.begin(); ok && step != m_steps.end(); ++step) {
        if (step->version <= *version) continue;
        ok = execScript(m_db, QString::fromLatin1(step->sql), error);
        // user_version moves only after the last step of a version, so a version made of several
        // steps counts only once all of them have run.
        const bool lastOfVersion =
            std::next(step) == m_steps.end() || std::next(step)->version != step->version;
        if (ok && lastOfVersion) {
            ok = execScript(m_db, QStringLiteral("PRAGMA user_version=%1").arg(step->version),
                            error);
        }
    }
    // application_id is only ever raised, and only when this call migrated something.
    if (ok && *version < m_schemaVersion && *oldestWriter < m_oldestWriter) {
        ok =
            execScript(m_db, QStringLiteral("PRAGMA application_id=%1").arg(m_oldestWriter), error);
    }
    if (ok && q.exec(QStringLiteral("COMMIT"))) return true;
    if (ok) error = q.lastError();
    reason = reasonOf(error);
    // Undoes every step run in this transaction.
    QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
    return false;
}

// An empty file is not damage. A wrong header string or a header shorter than 100 bytes is damage.
// Otherwise SQLite's quick_check on a separate connection decides.
bool HistoryDatabase::confirmDamage(QString& reason) {
    close();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(100);
    file.close();
    // SQLite takes an empty file for an empty database.
    if (head.isEmpty()) return false;
    if (!head.startsWith(QByteArrayLiteral("SQLite format 3\0"))) return true;
    if (head.size() < 100) return true;
    // The header is right: only SQLite's own check of the pages decides. A check that cannot
    // run for a passing reason decides nothing.
    const QString name = m_connection + QStringLiteral("-check");
    bool damaged = false;
    {
        // A connection of its own, so the main connection name, closed above, is not touched.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA quick_check(1)")) && q.next()) {
                const QString verdict = q.value(0).toString();
                // quick_check(1) reports at most one problem, and its text becomes the reason.
                damaged = verdict != QLatin1String("ok");
                if (damaged) reason = verdict;
            } else {
                // A check that fails counts as damage only when it fails with a damage code; busy
                // decides nothing.
                damaged = saysDamaged(q.lastError());
            }
        } else {
            damaged = saysDamaged(db.lastError());
        }
        db.close();
    }
    // Called after the block, once db has gone out of scope.
    QSqlDatabase::removeDatabase(name);
    return damaged;
}

bool HistoryDatabase::setAside(QString& keptAs) {
    close();
    // Local time. The loop tries -2, -3 and so on until neither the name nor its -wal is taken.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = QStringLiteral("%1.broken-%2").arg(m_path, stamp);
    for (int n = 2; QFileInfo::exists(target) || QFileInfo::exists(target + QStringLiteral("-wal"));
         ++n) {
        target = QStringLiteral("%1.broken-%2-%3").arg(m_path, stamp).arg(n);
    }
    if (!QFile::rename(m_path, target)) return false;
    // The write-ahead log belongs to the file it was written for.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString side = m_path + QLatin1String(suffix);
        // Side files are renamed as far as possible; a failure here is not reported.
        if (QFileInfo::exists(side)) QFile::rename(side, target + QLatin1String(suffix));
    }
    keptAs = target;
    return true;
}

// Returns nullopt when opening, preparing or running fails; only a failure to open sets message().
std::optional<QSqlQuery> HistoryDatabase::read(const QString& sql, const QVariantList& values) {
    if (!ensureOpen()) return std::nullopt;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) return std::nullopt;
    for (const QVariant& value : values) q.addBindValue(value);
    if (!q.exec()) return std::nullopt;
    return q;
}

bool HistoryDatabase::write(const QString& what, const std::function<bool(QSqlQuery&)>& work,
                            int busyWaitMs) {
    // A read-only history refuses without changing the message.
    if (!ensureOpen() || m_readOnly) return false;
    // The timeout is raised only for this write, and only when asked for more than the connection
    // has. With a connection timeout of 500 ms, DrillStore's 2000 is set for the write and 500
    // restored after.
    const bool waits = busyWaitMs > m_busyTimeoutMs;
    if (waits) QSqlQuery(m_db).exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(busyWaitMs));
    QSqlError error;
    bool done = false;
    {
        QSqlQuery q(m_db);
        // work runs only after BEGIN succeeds, and COMMIT only when work returns true. work shares
        // q, so lastError is that of the statement that failed.
        done = q.exec(QStringLiteral("BEGIN IMMEDIATE")) && work(q) &&
               q.exec(QStringLiteral("COMMIT"));
        if (!done) error = q.lastError();
    }
    if (waits) {
        QSqlQuery(m_db).exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(m_busyTimeoutMs));
    }
    if (done) {
        m_failure = Failure::None;
        m_message.clear();
        return true;
    }
    const QString reason = reasonOf(error);
    QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
    m_failure = isLasting(error) ? Failure::Lasting : Failure::Passing;
    // A busy error keeps the connection for a retry; any other error closes it, so the next
    // ensureOpen reopens and judges the file again.
    if (!isBusy(error)) close();
    // Confirmed damage sets the file aside and starts a new history; the data is not written again
    // into the new file.
    if (saysDamaged(error)) {
        QString confirmed = reason;
        if (confirmDamage(confirmed)) {
            startAfresh(confirmed);
            m_failure = Failure::Damaged;
            m_message += QStringLiteral(" %1 was not saved.").arg(what);
            return false;
        }
    }
    // m_failure stays Lasting or Passing, as set above.
    m_message = QStringLiteral("%1 could not be saved in %2 (%3).").arg(what, m_path, reason);
    return false;
}

}  // namespace training
