/*
 * Saves checks into the history database and keeps those it cannot write yet, in memory and in the
 * shared pending file, until a later try succeeds. save() first flushes every held check and then
 * inserts the new one. A busy or damaged history sends the new check to hold(), which gives it a
 * countdown id and starts a retry timer that calls saveHeld(). A later save that replaces a held
 * check goes through dropHeld(), which either withdraws the held check or maps its id to the row
 * it became. Listeners subscribed with onSaved() are told of each check once it is in the history.
 */
#include "training/CheckStore.h"

#include <QFile>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <algorithm>

#include "engine/PracticeText.h"
#include "training/CheckSpool.h"

namespace training {
namespace {

// Version 1 is the first history; version 2 adds the pass mark a lesson's check was held to;
// version 4 the band conditions a check was heard under, NULL for a clean tone; version 5 the
// class whose instructor sent the text, NULL for practice alone; version 7 the kind of exercise,
// which older checks take from their lesson and class.
constexpr MigrationStep kCheckSteps[] = {
    {1,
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
     " PRIMARY KEY (check_id, ch));"},
    {2, "ALTER TABLE checks ADD COLUMN pass_mark REAL;"},
    {4, "ALTER TABLE checks ADD COLUMN conditions TEXT;"},
    {5, "ALTER TABLE checks ADD COLUMN class_name TEXT;"},
    {7,
     "ALTER TABLE checks ADD COLUMN kind TEXT NOT NULL DEFAULT 'practice';"
     "UPDATE checks SET kind = CASE WHEN class_name IS NOT NULL THEN 'class'"
     " WHEN lesson IS NOT NULL THEN 'lesson' ELSE 'practice' END;"},
};

// Every stored time uses this one UTC format with milliseconds, the same one the pending file
// uses, and the queries order checked_at as text.
QString isoTime(const QDateTime& t) {
    return t.toUTC().toString(Qt::ISODateWithMs);
}

QString characterText(std::uint8_t code) {
    const char c = static_cast<char>(code);
    return engine::fromCp1252(std::string_view(&c, 1));
}

// The inverse of characterText. A text with no Windows-1252 byte gives 0.
std::uint8_t characterCode(const QString& text) {
    const std::string cp1252 = engine::toCp1252(text);
    return cp1252.empty() ? 0 : static_cast<std::uint8_t>(cp1252.front());
}

// Long enough that a busy file has its writer done, short enough that a learner sees it saved
// at once.
constexpr int kRetryMs = 250;

// Runs inside one history write. When replaces is set, that row is deleted before the new one is
// inserted, so a re-check takes the place of the earlier check. The eighteen values are bound in
// the order of the column list, so adding a column means changing both. An absent lesson, a pass
// mark without a lesson, empty conditions and an empty class name are stored as NULL, which is
// what filterSql and the kind migration test. id receives the new row id before the per-character
// rows are written.
bool insertCheck(QSqlQuery& q, const CheckEntry& entry, std::optional<qint64> replaces,
                 qint64* id) {
    if (replaces) {
        if (!q.prepare(QStringLiteral("DELETE FROM checks WHERE id = ?"))) return false;
        q.addBindValue(*replaces);
        if (!q.exec()) return false;
    }
    const CheckResult& r = entry.result;
    if (!q.prepare(QStringLiteral(
            "INSERT INTO checks (checked_at, wpm, spacing_wpm, tone_hz, device, sent_chars,"
            " correct, wrong, missed, extra, accuracy, sent_text, copy_text, lesson, pass_mark,"
            " conditions, class_name, kind)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"))) {
        return false;
    }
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
    q.addBindValue(entry.lesson && entry.passMark ? QVariant(*entry.passMark)
                                                  : QVariant(QMetaType::fromType<double>()));
    q.addBindValue(entry.conditions.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                              : QVariant(entry.conditions));
    q.addBindValue(entry.className.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                             : QVariant(entry.className));
    q.addBindValue(QString::fromLatin1(kindName(entry.kind)));
    if (!q.exec()) return false;
    const QVariant newId = q.lastInsertId();
    if (id) *id = newId.toLongLong();
    if (!q.prepare(
            QStringLiteral("INSERT INTO check_chars (check_id, ch, sent, correct, wrong, missed,"
                           " extra) VALUES (?, ?, ?, ?, ?, ?, ?)"))) {
        return false;
    }
    // The per-character insert is prepared once and then run for each character with seven freshly
    // bound values.
    for (const auto& [code, c] : r.perCharacter) {
        q.addBindValue(newId);
        q.addBindValue(characterText(code));
        q.addBindValue(c.sent);
        q.addBindValue(c.correct);
        q.addBindValue(c.wrong);
        q.addBindValue(c.missed);
        q.addBindValue(c.extra);
        if (!q.exec()) return false;
    }
    return true;
}

}  // namespace

// The timer only ever calls saveHeld(), which stops it once nothing is pending.
CheckStore::CheckStore(HistoryDatabase& history) : m_history(history) {
    m_retry.setInterval(kRetryMs);
    QObject::connect(&m_retry, &QTimer::timeout, [this] { saveHeld(); });
    // Checks a copy of the program held when it quit.
    if (!saveHeld()) m_retry.start();
}

CheckStore::~CheckStore() = default;

std::span<const MigrationStep> CheckStore::migrations() {
    return kCheckSteps;
}

// When the history is read-only, this returns false with id untouched, so the caller sees a
// failure rather than a held check. A negative replaces is the id of a held check, and dropHeld
// first turns it into a row id or drops it. Only Passing and Damaged failures hold the check, and
// any other failure returns false. Success writes the row id to id and tells the listeners.
bool CheckStore::save(const CheckEntry& entry, std::optional<qint64> replaces, qint64* id) {
    if (m_history.ensureOpen() && m_history.isReadOnly()) return false;
    if (replaces && *replaces < 0) replaces = dropHeld(*replaces);
    // Held checks go first, so that the history keeps the order they were made in.
    if (!saveHeld()) return hold(entry, replaces, id);
    qint64 newId = 0;
    const bool saved = m_history.write(QStringLiteral("The check"), [&](QSqlQuery& q) {
        return insertCheck(q, entry, replaces, &newId);
    });
    if (!saved) {
        const HistoryDatabase::Failure failure = m_history.failure();
        if (failure == HistoryDatabase::Failure::Passing ||
            failure == HistoryDatabase::Failure::Damaged) {
            return hold(entry, replaces, id);
        }
        return false;
    }
    if (id) *id = newId;
    tell(entry);
    return true;
}

// Always returns false, and the caller recognises a held check by the id written to id, taken from
// m_nextHeldId, which counts down with each hold. The random key identifies the check in the
// pending file across copies of the program. Adding it to the file is a read, an append and a
// write under the lock. If the lock cannot be had or the write fails, inSpool stays false and the
// check lives only in memory, which the note tells the learner.
bool CheckStore::hold(const CheckEntry& entry, std::optional<qint64> replaces, qint64* id) {
    OwnHeld own{m_nextHeldId--, false,
                HeldCheck{QUuid::createUuid().toString(QUuid::WithoutBraces), entry, replaces}};
    CheckSpool spool(m_history.path());
    if (const auto lock = spool.lock()) {
        std::vector<HeldCheck> all = spool.read();
        all.push_back(own.held);
        own.inSpool = spool.write(all);
    }
    if (id) *id = own.id;
    m_held.push_back(std::move(own));
    m_history.setNote(
        m_held.back().inSpool
            ? QStringLiteral("The check is not saved yet; it is kept in %1 and saved as soon as "
                             "the history can be written.")
                  .arg(spool.path())
            : QStringLiteral("The check is not saved yet, and it could not be kept in %1 "
                             "either: it is lost if Dravelkine quits before the history can be "
                             "written.")
                  .arg(spool.path()));
    // The timer keeps calling saveHeld() until it succeeds.
    m_retry.start();
    return false;
}

// Resolves a held id that a new check is to replace. If saveHeld already saved that check, the row
// id it got is returned, so the new check replaces that row. If it is still held, it is removed
// from memory and from the pending file, and what it replaced in turn is returned, so the new
// check takes over that replacement. When the lock or the write fails, the held check stays and
// nothing is replaced.
std::optional<qint64> CheckStore::dropHeld(qint64 heldId) {
    if (const auto saved = m_savedHeldIds.find(heldId); saved != m_savedHeldIds.end()) {
        return saved->second;
    }
    const auto own = std::find_if(m_held.begin(), m_held.end(),
                                  [&](const OwnHeld& h) { return h.id == heldId; });
    // Saved by another copy of the program, under an id this one does not know: the rare case
    // in which a record's earlier check stays beside its later one.
    if (own == m_held.end()) return std::nullopt;
    if (own->inSpool) {
        CheckSpool spool(m_history.path());
        const auto lock = spool.lock();
        if (!lock) return std::nullopt;
        std::vector<HeldCheck> all = spool.read();
        // Matched by key, since checks that other copies put in the file have no id of this copy.
        std::erase_if(all, [&](const HeldCheck& h) { return h.key == own->held.key; });
        if (!spool.write(all)) return std::nullopt;
    }
    const std::optional<qint64> earlier = own->held.replaces;
    m_held.erase(own);
    return earlier;
}

// Saves every pending check in one history write: the file's checks in file order, followed by
// this copy's checks that never reached the file. Returns true when nothing is pending or when all
// were written.
bool CheckStore::saveHeld() {
    CheckSpool spool(m_history.path());
    // Nothing is held here and there is no file, so the retry timer has nothing left to do.
    if (m_held.empty() && !QFile::exists(spool.path())) {
        m_retry.stop();
        return true;
    }
    if (m_history.ensureOpen() && m_history.isReadOnly()) return false;
    const auto lock = spool.lock();
    // Without the lock only a copy whose spool could not be made at all goes on.
    const bool ownOnly = !lock && !QFile::exists(spool.path());
    if (!lock && !ownOnly) return false;
    // Without the lock the file is not read, so only this copy's checks are written.
    std::vector<HeldCheck> batch = ownOnly ? std::vector<HeldCheck>() : spool.read();
    const auto inBatch = [&](const QString& key) {
        return std::any_of(batch.begin(), batch.end(),
                           [&](const HeldCheck& h) { return h.key == key; });
    };
    std::vector<CheckEntry> toTell;
    // Own checks that left the spool were saved by another copy of the program.
    std::erase_if(m_held, [&](const OwnHeld& own) {
        // A check that never reached the file stays held, and so does one still in the file.
        if (!own.inSpool || inBatch(own.held.key)) return false;
        toTell.push_back(own.held.entry);
        return true;
    });
    for (const OwnHeld& own : m_held) {
        // Checks held only in memory go after the file's checks, keeping the order they were held
        // in.
        if (!own.inSpool) batch.push_back(own.held);
    }
    std::vector<qint64> ids;
    const bool saved =
        batch.empty() || m_history.write(QStringLiteral("The held checks"), [&](QSqlQuery& q) {
            // ids is cleared at the start so that it lines up with batch, index for index, should
            // the callback run more than once.
            ids.clear();
            for (const HeldCheck& h : batch) {
                qint64 newId = 0;
                if (!insertCheck(q, h.entry, h.replaces, &newId)) return false;
                ids.push_back(newId);
            }
            return true;
        });
    if (saved) {
        // The file is emptied only when its lock is held. In the own-only case there is no file to
        // empty.
        if (!ownOnly) spool.write({});
        for (const OwnHeld& own : m_held) {
            // Maps each own held id to the row its check became, so that a later dropHeld() of
            // that id replaces the saved row. Checks held by other copies are saved here but are
            // not told to this copy's listeners.
            for (std::size_t i = 0; i < batch.size(); ++i) {
                if (batch[i].key == own.held.key) m_savedHeldIds[own.id] = ids[i];
            }
            toTell.push_back(own.held.entry);
        }
        m_held.clear();
        m_history.setNote({});
        m_retry.stop();
    }
    // Listeners are told last. This includes own checks that another copy saved, and it happens
    // even when this write failed.
    for (const CheckEntry& entry : toTell) tell(entry);
    return saved;
}

// Empty when nothing is held. Otherwise it says whether the held checks survive a quit, which
// depends on whether all of them are in the pending file.
QString CheckStore::quitWarning() const {
    if (m_held.empty()) return {};
    const bool allKept =
        std::all_of(m_held.begin(), m_held.end(), [](const OwnHeld& own) { return own.inSpool; });
    const bool one = m_held.size() == 1;
    const QString checks =
        one ? QStringLiteral("One check is") : QStringLiteral("%1 checks are").arg(m_held.size());
    const QString spool = CheckSpool(m_history.path()).path();
    if (allKept) {
        return QStringLiteral(
                   "%1 not saved in the history yet. %2 kept in %3 and saved the next "
                   "time Dravelkine can write %4.")
            .arg(checks, one ? QStringLiteral("It is") : QStringLiteral("They are"), spool,
                 m_history.path());
    }
    return QStringLiteral(
               "%1 not saved in the history yet, and could not be kept in %2: %3 "
               "lost if you quit now.")
        .arg(checks, spool, one ? QStringLiteral("it is") : QStringLiteral("they are"));
}

void CheckStore::tell(const CheckEntry& entry) {
    // A copy, as a listener may subscribe or drop its subscription while it is told.
    const auto listeners = m_listeners;
    for (const auto& weak : listeners) {
        if (const Subscription listener = weak.lock()) (*listener)(entry);
    }
    // Expired subscriptions are dropped after the round, once the copied list has been told.
    std::erase_if(m_listeners, [](const auto& weak) { return weak.expired(); });
}

// Only a weak reference is kept. The listener stays subscribed while the caller holds the returned
// pointer, and dropping that pointer unsubscribes it.
CheckStore::Subscription CheckStore::onSaved(SavedListener listener) {
    auto subscription = std::make_shared<const SavedListener>(std::move(listener));
    m_listeners.push_back(subscription);
    return subscription;
}

std::int32_t CheckStore::count() {
    auto q = m_history.read(QStringLiteral("SELECT COUNT(*) FROM checks"));
    // Also 0 when the history cannot be read.
    return q && q->next() ? q->value(0).toInt() : 0;
}

// Returns a condition that goes into a WHERE clause. "1" is true for every row, so All filters
// nothing. Clean and WithConditions rely on an empty condition being stored as NULL.
QString CheckStore::filterSql(ConditionsFilter filter) {
    switch (filter) {
        case ConditionsFilter::All:
            break;
        case ConditionsFilter::Clean:
            return QStringLiteral("conditions IS NULL");
        case ConditionsFilter::WithConditions:
            return QStringLiteral("conditions IS NOT NULL");
    }
    return QStringLiteral("1");
}

std::vector<AccuracyPoint> CheckStore::accuracyOverTime(ConditionsFilter filter) {
    std::vector<AccuracyPoint> points;
    // Checks with nothing sent are left out. The points run oldest first, with the time in
    // milliseconds since the epoch.
    auto q = m_history.read(
        QStringLiteral("SELECT checked_at, wpm, accuracy FROM checks WHERE sent_chars > 0 AND %1"
                       " ORDER BY checked_at, id")
            .arg(filterSql(filter)));
    while (q && q->next()) {
        const QDateTime t = QDateTime::fromString(q->value(0).toString(), Qt::ISODateWithMs);
        points.push_back({t.toMSecsSinceEpoch(), q->value(1).toInt(), q->value(2).toDouble()});
    }
    return points;
}

std::vector<CharErrorRate> CheckStore::errorRates(std::int32_t lastChecks,
                                                  ConditionsFilter filter) {
    std::vector<CharErrorRate> rates;
    // Takes the lastChecks most recent checks under the filter and sums, per character, how often
    // it was sent and how often it was copied wrong or missed. Extra copies are not counted, and
    // characters that were never sent drop out through HAVING.
    auto q = m_history.read(
        QStringLiteral(
            "SELECT ch, SUM(sent), SUM(wrong + missed) FROM check_chars WHERE check_id IN"
            " (SELECT id FROM checks WHERE %1 ORDER BY checked_at DESC, id DESC LIMIT ?)"
            " GROUP BY ch HAVING SUM(sent) > 0")
            .arg(filterSql(filter)),
        {lastChecks});
    while (q && q->next()) {
        rates.push_back(
            {characterCode(q->value(0).toString()), q->value(1).toInt(), q->value(2).toInt()});
    }
    // Sorted after converting the text back to a byte, since SQL orders ch as text and that order
    // need not follow the byte code.
    std::sort(rates.begin(), rates.end(),
              [](const CharErrorRate& x, const CharErrorRate& y) { return x.code < y.code; });
    return rates;
}

std::vector<CheckSummary> CheckStore::checks(ConditionsFilter filter) {
    std::vector<CheckSummary> list;
    auto q = m_history.read(
        QStringLiteral("SELECT checked_at, wpm, accuracy, conditions, class_name, device, kind"
                       " FROM checks"
                       " WHERE %1"
                       " ORDER BY checked_at DESC, id DESC")
            .arg(filterSql(filter)));
    // Newest first. A NULL conditions or class_name reads as an empty string.
    while (q && q->next()) {
        list.push_back(
            {QDateTime::fromString(q->value(0).toString(), Qt::ISODateWithMs), q->value(1).toInt(),
             q->value(2).toDouble(), q->value(3).toString(), q->value(4).toString(),
             deviceNamed(q->value(5).toString().toStdString()),
             // A name this version does not know reads as practice.
             kindNamed(q->value(6).toString().toStdString()).value_or(ExerciseKind::Practice)});
    }
    return list;
}

}  // namespace training
