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
#include <stdexcept>

namespace training {
namespace {

constexpr int kBusyTimeoutMs = 5000;

// SQLite's primary result codes that mean the file is not a usable database.
bool isDamage(const QSqlError& error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == 11 /* CORRUPT */ || code == 26 /* NOTADB */ || code == 14 /* CANTOPEN */);
}

bool isBusy(const QSqlError& error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == 5 /* BUSY */ || code == 6 /* LOCKED */);
}

QString reasonOf(const QSqlError& error) {
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

// Runs every statement of a script separated by ';'.
bool execScript(QSqlDatabase& db, const QString& script, QSqlError& error) {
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

}  // namespace

QString HistoryDatabase::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/copy-checks.sqlite");
}

HistoryDatabase::HistoryDatabase(QString path, std::vector<MigrationStep> steps)
    : m_path(std::move(path)), m_steps(std::move(steps)) {
    std::stable_sort(
        m_steps.begin(), m_steps.end(),
        [](const MigrationStep& x, const MigrationStep& y) { return x.version < y.version; });
    for (const MigrationStep& step : m_steps) {
        if (step.version != m_schemaVersion && step.version != m_schemaVersion + 1) {
            throw std::invalid_argument("history schema: a version without a step");
        }
        m_schemaVersion = step.version;
    }
    static std::atomic<int> instances{0};
    m_connection = QStringLiteral("training-history-%1").arg(++instances);
    ensureOpen();
}

HistoryDatabase::~HistoryDatabase() {
    m_stores.clear();
    close();
}

void HistoryDatabase::close() {
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

bool HistoryDatabase::ensureOpen() {
    if (m_db.isOpen()) return true;
    QString reason;
    switch (tryOpen(reason)) {
        case OpenFailure::None:
            m_message.clear();
            return true;
        case OpenFailure::Busy:
            m_message =
                QStringLiteral("The history file %1 is busy (%2); this check was not saved.")
                    .arg(m_path, reason);
            return false;
        case OpenFailure::Unavailable:
            m_message =
                QStringLiteral("The history file %1 cannot be used (%2); checks are not saved.")
                    .arg(m_path, reason);
            return false;
        case OpenFailure::Damaged:
            break;
    }
    QString keptAs;
    if (!setAside(keptAs)) {
        m_message = QStringLiteral(
                        "The history file %1 cannot be used (%2) and could not be "
                        "renamed aside; checks are not saved.")
                        .arg(m_path, reason);
        return false;
    }
    QString again;
    if (tryOpen(again) != OpenFailure::None) {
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

HistoryDatabase::OpenFailure HistoryDatabase::tryOpen(QString& reason) {
    close();
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(m_path);
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    const auto fail = [&](const QSqlError& error) {
        reason = reasonOf(error);
        const OpenFailure kind = isBusy(error)     ? OpenFailure::Busy
                                 : isDamage(error) ? OpenFailure::Damaged
                                                   : OpenFailure::Unavailable;
        close();
        return kind;
    };
    if (!m_db.open()) {
        // A file that exists but cannot be opened is set aside; a path where no file can be
        // made at all is left alone.
        const QSqlError error = m_db.lastError();
        const bool exists = QFileInfo::exists(m_path);
        reason = reasonOf(error);
        close();
        return exists && !isBusy(error) ? OpenFailure::Damaged : OpenFailure::Unavailable;
    }
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) return fail(q.lastError());
    const int version = q.value(0).toInt();
    q.finish();
    if (version > m_schemaVersion) {
        reason = QStringLiteral(
                     "it was written by a newer version of the program, schema %1; "
                     "this one knows %2")
                     .arg(version)
                     .arg(m_schemaVersion);
        close();
        return OpenFailure::Damaged;
    }
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) return fail(q.lastError());
    q.finish();
    if (!q.exec(QStringLiteral("PRAGMA foreign_keys=ON"))) return fail(q.lastError());
    q.finish();
    if (version < m_schemaVersion && !migrate(version, reason)) {
        close();
        return OpenFailure::Unavailable;
    }
    return OpenFailure::None;
}

bool HistoryDatabase::migrate(int from, QString& reason) {
    QSqlQuery q(m_db);
    // IMMEDIATE takes the write lock now, so a second copy migrating at the same moment waits
    // and then finds the work done.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        reason = reasonOf(q.lastError());
        return false;
    }
    QSqlError error;
    bool ok = q.exec(QStringLiteral("PRAGMA user_version")) && q.next();
    const int version = ok ? q.value(0).toInt() : from;
    q.finish();
    if (!ok) error = q.lastError();
    for (auto step = m_steps.begin(); ok && step != m_steps.end(); ++step) {
        if (step->version <= version) continue;
        ok = execScript(m_db, QString::fromLatin1(step->sql), error);
        const bool lastOfVersion =
            std::next(step) == m_steps.end() || std::next(step)->version != step->version;
        if (ok && lastOfVersion) {
            ok = execScript(m_db, QStringLiteral("PRAGMA user_version=%1").arg(step->version),
                            error);
        }
    }
    if (ok && q.exec(QStringLiteral("COMMIT"))) return true;
    if (ok) error = q.lastError();
    reason = reasonOf(error);
    QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
    return false;
}

bool HistoryDatabase::setAside(QString& keptAs) {
    close();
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
        if (QFileInfo::exists(side)) QFile::rename(side, target + QLatin1String(suffix));
    }
    keptAs = target;
    return true;
}

std::optional<QSqlQuery> HistoryDatabase::read(const QString& sql, const QVariantList& values) {
    if (!ensureOpen()) return std::nullopt;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) return std::nullopt;
    for (const QVariant& value : values) q.addBindValue(value);
    if (!q.exec()) return std::nullopt;
    return q;
}

bool HistoryDatabase::write(const QString& what, const std::function<bool(QSqlQuery&)>& work) {
    if (!ensureOpen()) return false;
    QSqlError error;
    {
        QSqlQuery q(m_db);
        if (q.exec(QStringLiteral("BEGIN IMMEDIATE")) && work(q) &&
            q.exec(QStringLiteral("COMMIT"))) {
            m_message.clear();
            return true;
        }
        error = q.lastError();
    }
    m_message =
        QStringLiteral("%1 could not be saved in %2 (%3).").arg(what, m_path, reasonOf(error));
    QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
    if (!isBusy(error)) close();
    return false;
}

}  // namespace training
