#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "training/CheckStore.h"
#include "training/CopyCheck.h"
#include "training/CopyRecord.h"
#include "training/ExerciseContext.h"

namespace training {

/// What check() did with its result.
enum class CheckSaving {
    NotSaved,  ///< the playback still runs, or nothing has been sent
    Saved,
    Failed,  ///< it could not be written; the database's message() says why
    /// Not saved yet: the file is out of reach for a while; the check is kept and saved as
    /// soon as it can be written (see CheckStore::save); the database's message() says why.
    Held,
};

/// From a keying record to a saved check: records what a playback keys, checks a copy against
/// it and, once the playback has ended, saves the check with the exercise it belongs to; a later
/// check of the same record replaces that save. A window only shows the results. The store is
/// not owned and must outlive the session. Thread of the store.
class CheckSession {
public:
    explicit CheckSession(CheckStore& store) : m_store(store) {}

    /// What the following records belong to (its conditions aside: started() is given them).
    void setContext(ExerciseContext context) { m_context = std::move(context); }
    const ExerciseContext& context() const { return m_context; }

    /// A new playback from the first character: a new, empty record, heard under conditions
    /// (the band conditions in words; empty: a clean tone), which its check is saved with.
    void started(QString conditions = {});
    /// One character really keyed, with the settings it was keyed with.
    void keyed(std::uint8_t code, const KeyingSettings& settings);
    /// The playback ended: the next check is saved.
    void ended() { m_playing = false; }

    /// Checks copy (as typed) against what has been recorded so far; after the playback has
    /// ended, saves the result when something was sent.
    CheckSaving check(const QString& copy);

    const CopyRecord& record() const { return m_record; }
    /// The last result of check().
    const CheckResult& result() const { return m_result; }

private:
    CheckStore& m_store;
    CopyRecord m_record;
    CheckResult m_result;
    bool m_playing = false;
    std::optional<qint64> m_savedId;  ///< the current record's saved check
    QString m_conditions;             ///< what the current record was heard under
    ExerciseContext m_context;
};

}  // namespace training
