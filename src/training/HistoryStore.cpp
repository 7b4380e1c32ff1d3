#include "HistoryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <map>

#include "PracticeText.h"

namespace training {
namespace {

// SQLite waits up to 5000 ms for another copy's write lock before a statement reports busy.
constexpr int kBusyTimeoutMs = 5000;

// Step k brings a database from schema k to k + 1.
const char* const kMigrations[] = {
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
    // The course: the pass mark a lesson's check was held to, and the learner's choices.
    "ALTER TABLE checks ADD COLUMN pass_mark REAL;"
    "CREATE TABLE course ("
    " id INTEGER PRIMARY KEY CHECK (id = 1),"
    " lesson INTEGER NOT NULL,"
    " choose_any INTEGER NOT NULL);",
};
// Each schema version needs exactly one script here, so raising kSchemaVersion without adding a
// step, or the reverse, fails to compile.
static_assert(std::size(kMigrations) == HistoryStore::kSchemaVersion);

// SQLite's primary result codes that mean the file is not a usable database.
bool isDamage(const QSqlError& error) {
    // Qt reports SQLite's extended result code as text. Its low byte is the primary code, so, for
    // example, 267 & 0xff gives 11 and counts as corrupt. Text that is not a number never counts.
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == 11 /* CORRUPT */ || code == 26 /* NOTADB */ || code == 14 /* CANTOPEN */);
}

bool isBusy(const QSqlError& error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == 5 /* BUSY */ || code == 6 /* LOCKED */);
}

// Prefers the driver's own text, falls back to Qt's text, and never returns an empty reason, since
// every message embeds it.
QString reasonOf(const QSqlError& error) {
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

// Stores times in UTC with milliseconds in one fixed format, so the text columns sort in time
// order; accuracyOverTime and errorRates order by them.
QString isoTime(const QDateTime& t) {
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// Turns one Windows-1252 byte into the character it stands for, so check_chars holds readable
// text.
QString characterText(std::uint8_t code) {
    const char c = static_cast<char>(code);
    return engine::fromCp1252(std::string_view(&c, 1));
}

std::uint8_t characterCode(const QString& text) {
    const std::string cp1252 = engine::toCp1252(text);
    // Takes the first byte of the Windows-1252 encoding; text that encodes to nothing gives code
    // 0.
    return cp1252.empty() ? 0 : static_cast<std::uint8_t>(cp1252.front());
}

// Runs every statement of a script separated by ';'.
bool execScript(QSqlDatabase& db, const QString& script, QSqlError& error) {
    // Splitting on ';' means no script statement may contain a semicolon inside a literal or
    // trigger body. Whitespace-only pieces, such as after a trailing ';', are skipped. The first
    // failing statement stops the script and leaves its error in error.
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

QString HistoryStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/copy-checks.sqlite");
}

HistoryStore::HistoryStore(QString path) : m_path(std::move(path)) {
    static std::atomic<int> instances{0};
    // Qt keeps connections in a process-wide table keyed by name, so the counter gives every
    // instance its own name, e.g. "training-history-1", then "-2".
    m_connection = QStringLiteral("training-history-%1").arg(++instances);
    // The result is not needed here: a failure stays in m_message and the next call tries again.
    ensureOpen();
}

HistoryStore::~HistoryStore() {
    close();
}

void HistoryStore::close() {
    if (m_db.isValid()) {
        m_db.close();
        // The handle is reset before removeDatabase because Qt will not cleanly remove a
        // connection that a QSqlDatabase still refers to.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

bool HistoryStore::ensureOpen() {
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
    // Only a damaged file reaches here. It is renamed away first, so the second tryOpen creates a
    // new file at the same path.
    QString keptAs;
    if (!setAside(keptAs)) {
        m_message = QStringLiteral(
                        "The history file %1 cannot be used (%2) and could not be "
                        "renamed aside; checks are not saved.")
                        .arg(m_path, reason);
        return false;
    }
    QString again;
    // After the rename, a second failure keeps the old file under its new name and reports both
    // reasons.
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

HistoryStore::OpenFailure HistoryStore::tryOpen(QString& reason) {
    // Any earlier connection is dropped, so tryOpen always starts from a freshly added connection.
    close();
    // Creates the parent directory so that a first run can make the file.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(m_path);
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    const auto fail = [&](const QSqlError& error) {
        reason = reasonOf(error);
        // Busy and locked are passing. SQLite's damage codes mean setting the file aside. Anything
        // else leaves the file alone as unavailable.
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
        // A busy file that exists is never set aside; only a non-busy failure on an existing file
        // counts as damage.
        return exists && !isBusy(error) ? OpenFailure::Damaged : OpenFailure::Unavailable;
    }
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) return fail(q.lastError());
    const int version = q.value(0).toInt();
    q.finish();
    // A schema above kSchemaVersion is also classed as damaged, so ensureOpen renames it aside and
    // starts a fresh history rather than writing tables it does not know.
    if (version > kSchemaVersion) {
        reason = QStringLiteral(
                     "it was written by a newer version of the program, schema %1; "
                     "this one knows %2")
                     .arg(version)
                     .arg(kSchemaVersion);
        close();
        return OpenFailure::Damaged;
    }
    // WAL is set only after the version check, so a file that is about to be set aside is not
    // changed. Foreign keys are a per-connection setting, and save() relies on them for the
    // cascading delete.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) return fail(q.lastError());
    q.finish();
    if (!q.exec(QStringLiteral("PRAGMA foreign_keys=ON"))) return fail(q.lastError());
    q.finish();
    // A failed migration is only unavailable: the file is kept and the migration is tried again on
    // the next call.
    if (version < kSchemaVersion && !migrate(version, reason)) {
        close();
        return OpenFailure::Unavailable;
    }
    return OpenFailure::None;
}

bool HistoryStore::migrate(int from, QString& reason) {
    QSqlQuery q(m_db);
    // IMMEDIATE takes the write lock now, so a second copy migrating at the same moment waits
    // and then finds the work done.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        reason = reasonOf(q.lastError());
        return false;
    }
    QSqlError error;
    // The version is read again under the write lock because another copy may have migrated since
    // tryOpen read it; from is only a fallback.
    bool ok = q.exec(QStringLiteral("PRAGMA user_version")) && q.next();
    int version = ok ? q.value(0).toInt() : from;
    q.finish();
    if (!ok) error = q.lastError();
    // From schema 0, script 0 runs and user_version becomes 1, then script 1 runs and it becomes
    // 2. From 1, only script 1 runs. All of it happens in the one transaction, so a failure leaves
    // the version unchanged.
    for (; ok && version < kSchemaVersion; ++version) {
        ok = execScript(m_db, QString::fromLatin1(kMigrations[version]), error) &&
             execScript(m_db, QStringLiteral("PRAGMA user_version=%1").arg(version + 1), error);
    }
    if (ok && q.exec(QStringLiteral("COMMIT"))) return true;
    // When the steps succeeded, the error comes from COMMIT; otherwise execScript already filled
    // it.
    if (ok) error = q.lastError();
    reason = reasonOf(error);
    QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
    return false;
}

bool HistoryStore::setAside(QString& keptAs) {
    close();
    // Local-time stamp to the second. A name already taken, by the file or by its -wal, gets "-2",
    // "-3" and so on appended until both are free.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = QStringLiteral("%1.broken-%2").arg(m_path, stamp);
    for (int n = 2; QFileInfo::exists(target) || QFileInfo::exists(target + QStringLiteral("-wal"));
         ++n) {
        target = QStringLiteral("%1.broken-%2-%3").arg(m_path, stamp).arg(n);
    }
    // When the main file cannot be renamed, nothing is moved and the caller keeps the file in
    // place.
    if (!QFile::rename(m_path, target)) return false;
    // The write-ahead log belongs to the file it was written for.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString side = m_path + QLatin1String(suffix);
        // The -wal and -shm files follow the main file under the same new name, so a fresh file at
        // the old path does not pick up the old log.
        if (QFileInfo::exists(side)) QFile::rename(side, target + QLatin1String(suffix));
    }
    keptAs = target;
    return true;
}

bool HistoryStore::save(const CheckEntry& entry, std::optional<qint64> replaces, qint64* id) {
    if (!ensureOpen()) return false;
    QSqlQuery q(m_db);
    // Rolls back whatever the transaction did. The connection stays open only when the file was
    // busy or locked; otherwise it is closed so the next call reopens it and may find damage.
    const auto failed = [&](const QSqlError& error) {
        m_message =
            QStringLiteral("The check could not be saved in %1 (%2).").arg(m_path, reasonOf(error));
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        if (!isBusy(error)) close();
        return false;
    };
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) return failed(q.lastError());
    // Deleting the earlier check inside the same transaction means the record is replaced or not
    // at all. Its check_chars rows go by ON DELETE CASCADE.
    if (replaces) {
        q.prepare(QStringLiteral("DELETE FROM checks WHERE id = ?"));
        q.addBindValue(*replaces);
        if (!q.exec()) return failed(q.lastError());
    }
    const CheckResult& r = entry.result;
    q.prepare(QStringLiteral(
        "INSERT INTO checks (checked_at, wpm, spacing_wpm, tone_hz, device, sent_chars, correct,"
        " wrong, missed, extra, accuracy, sent_text, copy_text, lesson, pass_mark)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(isoTime(entry.checkedAt));
    q.addBindValue(entry.settings.wpm);
    q.addBindValue(entry.settings.spacingWpm);
    q.addBindValue(entry.settings.toneHz);
    q.addBindValue(QString::fromLatin1(deviceName(entry.settings.device)));
    q.addBindValue(r.sentChars);
    q.addBindValue(r.correct);
    q.addBindValue(r.wrong);
    q.addBindValue(r.missed);
    q.addBindValue(r.extra);
    q.addBindValue(r.accuracy());
    q.addBindValue(engine::fromCp1252(entry.sentRecord));
    q.addBindValue(entry.copy);
    q.addBindValue(entry.lesson ? QVariant(*entry.lesson) : QVariant(QMetaType::fromType<int>()));
    // The pass mark is stored only with a lesson; without one, both columns are bound as typed
    // NULLs.
    q.addBindValue(entry.lesson && entry.passMark ? QVariant(*entry.passMark)
                                                  : QVariant(QMetaType::fromType<double>()));
    if (!q.exec()) return failed(q.lastError());
    const QVariant newId = q.lastInsertId();
    // The new row id is used as check_id for each per-character row below.
    if (id) *id = newId.toLongLong();
    q.prepare(
        QStringLiteral("INSERT INTO check_chars (check_id, ch, sent, correct, wrong, missed,"
                       " extra) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    // One prepared statement is reused, with the values bound again for each character before
    // every exec.
    for (const auto& [code, c] : r.perCharacter) {
        q.addBindValue(newId);
        q.addBindValue(characterText(code));
        q.addBindValue(c.sent);
        q.addBindValue(c.correct);
        q.addBindValue(c.wrong);
        q.addBindValue(c.missed);
        q.addBindValue(c.extra);
        if (!q.exec()) return failed(q.lastError());
    }
    if (!q.exec(QStringLiteral("COMMIT"))) return failed(q.lastError());
    m_message.clear();
    return true;
}

CourseProgress HistoryStore::courseProgress() {
    CourseProgress progress;
    // When the file cannot be used, the progress returned is the default-constructed one.
    if (!ensureOpen()) return progress;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // accuracy + 1e-9 lets rounding pass a check that meets the mark, e.g. 0.8999999999 against
    // 0.9. MAX of that comparison is 1 when any check of the lesson passed.
    if (q.exec(QStringLiteral("SELECT lesson, MAX(accuracy),"
                              " MAX(pass_mark IS NOT NULL AND accuracy + 1e-9 >= pass_mark)"
                              " FROM checks WHERE lesson IS NOT NULL GROUP BY lesson"))) {
        while (q.next()) {
            const std::int32_t lesson = q.value(0).toInt();
            progress.bestAccuracy[lesson] = q.value(1).toDouble();
            if (q.value(2).toInt() != 0) {
                progress.highestPassed = std::max(progress.highestPassed, lesson);
            }
        }
    }
    // The course table holds at most the row with id 1, which saveCourseChoice replaces each time.
    if (q.exec(QStringLiteral("SELECT lesson, choose_any FROM course WHERE id = 1")) && q.next()) {
        progress.chosenLesson = q.value(0).toInt();
        progress.chooseAny = q.value(1).toInt() != 0;
    }
    return progress;
}

bool HistoryStore::saveCourseChoice(std::int32_t lesson, bool chooseAny) {
    if (!ensureOpen()) return false;
    QSqlQuery q(m_db);
    q.prepare(
        QStringLiteral("INSERT OR REPLACE INTO course (id, lesson, choose_any)"
                       " VALUES (1, ?, ?)"));
    q.addBindValue(lesson);
    q.addBindValue(chooseAny ? 1 : 0);
    if (!q.exec()) {
        m_message = QStringLiteral("The course could not be saved in %1 (%2).")
                        .arg(m_path, reasonOf(q.lastError()));
        return false;
    }
    m_message.clear();
    return true;
}

std::int32_t HistoryStore::checkCount() {
    if (!ensureOpen()) return 0;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM checks")) || !q.next()) return 0;
    return q.value(0).toInt();
}

std::vector<AccuracyPoint> HistoryStore::accuracyOverTime() {
    std::vector<AccuracyPoint> points;
    if (!ensureOpen()) return points;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // Checks with nothing sent are left out, so no point rests on an accuracy over zero
    // characters.
    if (!q.exec(QStringLiteral("SELECT checked_at, wpm, accuracy FROM checks WHERE sent_chars > 0"
                               " ORDER BY checked_at, id"))) {
        return points;
    }
    while (q.next()) {
        const QDateTime t = QDateTime::fromString(q.value(0).toString(), Qt::ISODateWithMs);
        points.push_back({t.toMSecsSinceEpoch(), q.value(1).toInt(), q.value(2).toDouble()});
    }
    return points;
}

std::vector<CharErrorRate> HistoryStore::errorRates(std::int32_t lastChecks) {
    std::vector<CharErrorRate> rates;
    if (!ensureOpen()) return rates;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // The subquery picks the lastChecks newest checks, ties broken by id. HAVING drops characters
    // that were never sent, which only appear as extra.
    q.prepare(QStringLiteral(
        "SELECT ch, SUM(sent), SUM(wrong + missed) FROM check_chars WHERE check_id IN"
        " (SELECT id FROM checks ORDER BY checked_at DESC, id DESC LIMIT ?)"
        " GROUP BY ch HAVING SUM(sent) > 0"));
    q.addBindValue(lastChecks);
    if (!q.exec()) return rates;
    while (q.next()) {
        rates.push_back(
            {characterCode(q.value(0).toString()), q.value(1).toInt(), q.value(2).toInt()});
    }
    // SQL groups by the character's text, whose order need not match the Windows-1252 code, so the
    // result is sorted by code here.
    std::sort(rates.begin(), rates.end(),
              [](const CharErrorRate& x, const CharErrorRate& y) { return x.code < y.code; });
    return rates;
}

QString csvField(const QString& value) {
    // Only fields holding a comma, a quote, CR or LF are quoted. For example a"b becomes "a""b",
    // and a field without these is returned unchanged.
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n'))) {
        return value;
    }
    QString quoted = value;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool HistoryStore::exportCsv(QIODevice& out) {
    if (!ensureOpen()) return false;
    // Per-character counts, joined into one field per check: "q 1/3" is 1 correct of 3 sent,
    // "+e 2" two extra e.
    std::map<qint64, QStringList> perCheck;
    QSqlQuery chars(m_db);
    chars.setForwardOnly(true);
    if (!chars.exec(QStringLiteral("SELECT check_id, ch, sent, correct, extra FROM check_chars"
                                   " ORDER BY check_id, ch"))) {
        return false;
    }
    while (chars.next()) {
        // Characters are grouped by check id so that each check row below can look up its joined
        // per-character field.
        QStringList& parts = perCheck[chars.value(0).toLongLong()];
        const QString ch = chars.value(1).toString();
        if (chars.value(2).toInt() > 0) {
            parts << QStringLiteral("%1 %2/%3")
                         .arg(ch, chars.value(3).toString(), chars.value(2).toString());
        }
        if (chars.value(4).toInt() > 0)
            parts << QStringLiteral("+%1 %2").arg(ch, chars.value(4).toString());
    }
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral(
            "SELECT id, checked_at, wpm, spacing_wpm, tone_hz, device, sent_chars, correct, wrong,"
            " missed, extra, accuracy, lesson, sent_text, copy_text FROM checks"
            " ORDER BY checked_at, id"))) {
        return false;
    }
    const QStringList header = {QStringLiteral("time"),          QStringLiteral("speed (wpm)"),
                                QStringLiteral("spacing (wpm)"), QStringLiteral("tone (Hz)"),
                                QStringLiteral("device"),        QStringLiteral("characters sent"),
                                QStringLiteral("correct"),       QStringLiteral("wrong"),
                                QStringLiteral("missed"),        QStringLiteral("extra"),
                                QStringLiteral("accuracy (%)"),  QStringLiteral("lesson"),
                                QStringLiteral("per character"), QStringLiteral("sent"),
                                QStringLiteral("copied")};
    // QIODevice::write returns -1 on failure, which stops the export.
    const auto writeRow = [&out](const QStringList& fields) {
        QStringList quoted;
        for (const QString& f : fields) quoted << csvField(f);
        return out.write((quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8()) >= 0;
    };
    if (!writeRow(header)) return false;
    while (q.next()) {
        QStringList row;
        // Columns 1 to 10 run from checked_at to extra, as text.
        for (int c = 1; c <= 10; ++c) row << q.value(c).toString();
        // Accuracy is stored as 0 to 1 and written as a percentage with one decimal, e.g. 0.8734
        // becomes 87.3.
        row << QString::number(q.value(11).toDouble() * 100.0, 'f', 1);
        row << (q.value(12).isNull() ? QString() : q.value(12).toString());
        // A check without per-character rows gets an empty field here.
        row << perCheck[q.value(0).toLongLong()].join(QStringLiteral("; "));
        row << q.value(13).toString() << q.value(14).toString();
        if (!writeRow(row)) return false;
    }
    return true;
}

}  // namespace training
