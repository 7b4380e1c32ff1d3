/*
 * Keeps the rules of one speed-drill run: free functions compare an answer with what was sent,
 * score it and step the speed, and SpeedDrill applies them item by item. Each answer records a
 * DrillItemResult at the current speed and replay state, then steps m_wpm and clears the replay
 * flag, so a replay taken before answering lowers only that item's points. summary() recomputes
 * every total from the stored results each time it is called.
 */
#include "training/SpeedDrill.h"

#include <algorithm>
#include <stdexcept>

#include "training/KochCourse.h"

namespace training {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::int32_t defaultRunLength(DrillMode mode) {
    return mode == DrillMode::Characters ? 100 : 50;
}

DrillSettings defaultSettings(DrillMode mode) {
    DrillSettings settings;
    settings.mode = mode;
    settings.runLength = defaultRunLength(mode);
    return settings;
}

std::int32_t clampDrillWpm(std::int32_t wpm) {
    return std::clamp(wpm, kDrillMinWpm, kDrillMaxWpm);
}

// Example: 98 wpm right with stepUpWpm 2 gives 100, clamped to 99; 6 wpm wrong with stepDownWpm 3
// gives 3, clamped to 5.
std::int32_t nextDrillWpm(std::int32_t wpm, bool right, const DrillSettings& settings) {
    // In 64 bits, so that a step near the int limits cannot wrap before the clamp.
    const std::int64_t next = static_cast<std::int64_t>(wpm) +
                              (right ? settings.stepUpWpm : -std::int64_t{settings.stepDownWpm});
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(next, kDrillMinWpm, kDrillMaxWpm));
}

// The four-iterator std::equal also demands equal lengths, so CQ against CQX fails, while k1abc
// with a leading space and a trailing newline matches K1ABC; two all-blank sides both trim to
// empty and match.
bool answerMatches(std::string_view sent, std::string_view typed) {
    sent = trimmed(sent);
    typed = trimmed(typed);
    return std::equal(sent.begin(), sent.end(), typed.begin(), typed.end(),
                      [](char a, char b) { return upper(a) == upper(b); });
}

std::int32_t itemLength(std::string_view sent) {
    return static_cast<std::int32_t>(trimmed(sent).size());
}

// Example: K1ABC right at 20 wpm earns 5 × 20 = 100 points, or 50 if replayed; a replayed
// 3-character item at 21 wpm earns 63 / 2 = 31.
std::int64_t itemPoints(std::string_view sent, std::int32_t wpm, bool right, bool replayed) {
    if (!right) return 0;
    const std::int64_t points = std::int64_t{itemLength(sent)} * wpm;
    return replayed ? points / 2 : points;
}

SpeedDrill::SpeedDrill(const DrillSettings& settings)
    : m_settings(settings), m_wpm(clampDrillWpm(settings.startWpm)) {}

bool SpeedDrill::finished() const {
    return m_endedEarly || answered() >= m_settings.runLength;
}

// Only sets the flag; the caller plays the item again, and answer() reads and clears the flag.
bool SpeedDrill::replay() {
    if (!canReplay()) return false;
    m_replayed = true;
    return true;
}

// The result's speed and replay state are read before m_wpm steps and m_replayed clears, so they
// describe the item as it was heard. The returned reference points into m_results and stays valid
// only until the next answer adds to it.
const DrillItemResult& SpeedDrill::answer(std::string_view sent, std::string_view typed,
                                          std::optional<std::int64_t> reactionMs) {
    if (finished()) throw std::logic_error("SpeedDrill::answer after the end of the run");
    DrillItemResult& result = m_results.emplace_back();
    result.sent = sent;
    result.typed = typed;
    result.wpm = m_wpm;
    result.right = answerMatches(sent, typed);
    result.replayed = m_replayed;
    result.points = itemPoints(sent, m_wpm, result.right, m_replayed);
    result.reactionMs = reactionMs;
    m_wpm = nextDrillWpm(m_wpm, result.right, m_settings);
    m_replayed = false;
    return result;
}

DrillSummary SpeedDrill::summary() const {
    DrillSummary summary;
    summary.topWpm = clampDrillWpm(m_settings.startWpm);
    summary.finalWpm = m_wpm;
    summary.answered = answered();
    std::map<char, std::pair<double, std::int32_t>> reactions;
    for (const DrillItemResult& result : m_results) {
        summary.score += result.points;
        summary.topWpm = std::max(summary.topWpm, result.wpm);
        if (result.right) {
            ++summary.right;
        } else {
            summary.missed.push_back(result);
        }
        const std::string_view sent = trimmed(result.sent);
        // A reaction counts only in Characters mode, with a measured time and exactly one
        // character left after trimming; the key is uppercased, so k and K share one mean.
        if (m_settings.mode == DrillMode::Characters && result.reactionMs && sent.size() == 1) {
            auto& [sumMs, count] = reactions[upper(sent.front())];
            sumMs += static_cast<double>(*result.reactionMs);
            ++count;
        }
    }
    if (summary.answered > 0) {
        summary.accuracy = static_cast<double>(summary.right) / summary.answered;
    }
    for (const auto& [character, sumAndCount] : reactions) {
        summary.meanReactionMs[character] = sumAndCount.first / sumAndCount.second;
    }
    return summary;
}

std::string_view drillCharacterSet(std::optional<std::int32_t> lesson) {
    return lesson ? lessonCharacters(*lesson) : kKochOrder;
}

}  // namespace training
