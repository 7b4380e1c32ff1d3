#include "ClassRoster.h"

namespace net::classmode {

RosterRow& ClassRoster::row(const QString& learnerId, std::size_t* index) {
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
    return index;
}

std::size_t ClassRoster::resultsFor(const QString& textId) const {
    std::size_t count = 0;
    for (const RosterRow& learner : m_rows) {
        count += learner.result && learner.result->textId == textId ? 1 : 0;
    }
    return count;
}

std::map<char32_t, CharacterTally> ClassRoster::classTally(const QString& textId) const {
    std::map<char32_t, CharacterTally> tally;
    for (const RosterRow& learner : m_rows) {
        if (!learner.result || learner.result->textId != textId) {
            continue;
        }
        for (const auto& [character, counts] : learner.result->characters) {
            CharacterTally& sum = tally[character];
            sum.sent += counts.sent;
            sum.correct += counts.correct;
            sum.wrong += counts.wrong;
            sum.missed += counts.missed;
            sum.extra += counts.extra;
        }
    }
    return tally;
}

}  // namespace net::classmode
