/*
 * Keeps the instructor's class view in two collections, both fed by applyPresence and applyResult.
 * Rows come in first-seen order and are found by learner id through m_index; each row holds the
 * learner's latest result. m_results holds one entry per learner and text id. classTally reads
 * only the results in the rows, while allTally sums every entry, and restore rebuilds the index.
 */
#include "net/classmode/ClassRoster.h"

#include <algorithm>

namespace net::classmode {

RosterRow& ClassRoster::row(const QString& learnerId, std::size_t* index) {
    // try_emplace inserts only a new id, mapped to the index its row gets from push_back, so
    // m_index and m_rows stay in step; with two rows, a third learner gets index 2.
    const auto [found, added] = m_index.try_emplace(learnerId, m_rows.size());
    if (added) {
        m_rows.push_back(RosterRow{learnerId, QString(), false, std::nullopt});
    }
    *index = found->second;
    return m_rows[found->second];
}

std::size_t ClassRoster::applyPresence(const QString& learnerId, const Presence& presence) {
    std::size_t index = 0;
    RosterRow& learner = row(learnerId, &index);
    learner.online = presence.online;
    // An offline presence may carry no name; skipping it keeps the row's last known name.
    if (!presence.name.isEmpty()) {
        learner.name = presence.name;
    }
    return index;
}

std::size_t ClassRoster::applyResult(const QString& learnerId, const LearnerResult& result) {
    std::size_t index = 0;
    RosterRow& learner = row(learnerId, &index);
    if (!result.name.isEmpty()) {
        learner.name = result.name;
    }
    learner.result = result;
    // A second result for the same text replaces the first where it stands, so allResults keeps
    // first-arrival order; a result for a new text is appended.
    const auto same = std::find_if(m_results.begin(), m_results.end(), [&](const Entry& e) {
        return e.learnerId == learnerId && e.result.textId == result.textId;
    });
    if (same == m_results.end()) {
        m_results.push_back({learnerId, result});
    } else {
        same->result = result;
    }
    return index;
}

void ClassRoster::restore(std::vector<RosterRow> rows, std::vector<Entry> results) {
    m_rows = std::move(rows);
    m_results = std::move(results);
    m_index.clear();
    // emplace keeps the first index of a repeated id, which is why the rows must hold distinct
    // ids.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        m_index.emplace(m_rows[i].learnerId, i);
    }
}

std::size_t ClassRoster::resultsFor(const QString& textId) const {
    std::size_t count = 0;
    for (const RosterRow& learner : m_rows) {
        count += learner.result && learner.result->textId == textId ? 1 : 0;
    }
    return count;
}

namespace {

void addUp(std::map<char32_t, CharacterTally>& tally, const LearnerResult& result) {
    for (const auto& [character, counts] : result.characters) {
        CharacterTally& sum = tally[character];
        sum.sent += counts.sent;
        sum.correct += counts.correct;
        sum.wrong += counts.wrong;
        sum.missed += counts.missed;
        sum.extra += counts.extra;
    }
}

}  // namespace

std::map<char32_t, CharacterTally> ClassRoster::classTally(const QString& textId) const {
    std::map<char32_t, CharacterTally> tally;
    for (const RosterRow& learner : m_rows) {
        if (learner.result && learner.result->textId == textId) {
            addUp(tally, *learner.result);
        }
    }
    return tally;
}

std::map<char32_t, CharacterTally> ClassRoster::allTally() const {
    std::map<char32_t, CharacterTally> tally;
    for (const Entry& entry : m_results) {
        addUp(tally, entry.result);
    }
    return tally;
}

}  // namespace net::classmode
