#pragma once

#include <QString>
#include <cstddef>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "net/classmode/ClassMessage.h"

namespace net::classmode {

/// One learner as the instructor sees him.
struct RosterRow {
    QString learnerId;
    QString name;
    bool online = false;
    std::optional<LearnerResult> result;  ///< his latest
};

/// The instructor's view of the class: a row per learner in the order they first appeared,
/// and the class's counts per character for one text. UI thread (pure data, no I/O).
class ClassRoster {
public:
    /// Returns the row's index.
    std::size_t applyPresence(const QString& learnerId, const Presence& presence);
    std::size_t applyResult(const QString& learnerId, const LearnerResult& result);

    const std::vector<RosterRow>& rows() const { return m_rows; }
    /// Learners whose latest result is for textId.
    std::size_t resultsFor(const QString& textId) const;
    /// Every learner's counts for textId added up, by character.
    std::map<char32_t, CharacterTally> classTally(const QString& textId) const;

    /// A learner's result of one text (his latest of it).
    struct Entry {
        QString learnerId;
        LearnerResult result;
    };
    /// Every text's results, one per learner and text, in the order they first came.
    const std::vector<Entry>& allResults() const { return m_results; }
    /// The counts of allResults() added up, by character: the class's weak characters.
    std::map<char32_t, CharacterTally> allTally() const;

    /// Replaces everything with a roster as it was kept (rows with distinct learner ids).
    void restore(std::vector<RosterRow> rows, std::vector<Entry> results);

private:
    RosterRow& row(const QString& learnerId, std::size_t* index);

    std::vector<RosterRow> m_rows;
    std::unordered_map<QString, std::size_t> m_index;
    std::vector<Entry> m_results;
};

}  // namespace net::classmode
