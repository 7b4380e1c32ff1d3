/*
 * Drives one record through its life. started() clears the record and the id of its last save,
 * keyed() adds characters, ended() opens saving, and check() compares the copy and hands the entry
 * to the CheckStore. The id that a save returns is kept, so checking the same record again
 * replaces the earlier save.
 */
#include "training/CheckSession.h"

#include "engine/PracticeText.h"

namespace training {

void CheckSession::started(QString conditions) {
    m_record.begin();
    m_conditions = std::move(conditions);
    m_playing = true;
    m_savedId.reset();
}

void CheckSession::keyed(std::uint8_t code, const KeyingSettings& settings) {
    m_record.keyed(code);
    // The settings are overwritten on each key, so the record carries those of the last keyed
    // character.
    m_record.setSettings(settings);
}

CheckSaving CheckSession::check(const QString& copy) {
    m_result = checkCopy(m_record.text(), engine::toCp1252(copy));
    if (m_playing || m_result.sentChars == 0) return CheckSaving::NotSaved;
    CheckEntry entry;
    entry.checkedAt = QDateTime::currentDateTimeUtc();
    entry.settings = m_record.settings();
    entry.sentRecord = m_record.text();
    entry.copy = copy;
    entry.result = m_result;
    entry.conditions = m_conditions;
    entry.className = m_context.className;
    entry.kind = m_context.kind;
    entry.lesson = m_context.lesson;
    if (m_context.lesson) entry.passMark = m_context.passMark.value_or(0.0);
    qint64 id = 0;
    if (!m_store.save(entry, m_savedId, &id)) {
        // A negative id marks a check the store holds for later. A failure that leaves id at 0
        // counts as Failed.
        if (id >= 0) return CheckSaving::Failed;
        // A check of the same record again replaces the held one.
        m_savedId = id;
        return CheckSaving::Held;
    }
    m_savedId = id;
    return CheckSaving::Saved;
}

}  // namespace training
