#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace training {

/// What a speed drill sends, one item at a time.
enum class DrillMode {
    Callsigns,  ///< real or generated callsigns
    Words,      ///< common words, abbreviations and Q codes
    Characters  ///< single characters, with the learner's reaction time
};

inline constexpr std::int32_t kDrillMinWpm = 5;
inline constexpr std::int32_t kDrillMaxWpm = 99;

/// The items of a run by default: 100 for single characters, 50 otherwise.
std::int32_t defaultRunLength(DrillMode mode);

/// The choices a run starts with. Speeds and steps in wpm.
struct DrillSettings {
    DrillMode mode = DrillMode::Callsigns;
    std::int32_t startWpm = 20;    ///< clamped to kDrillMinWpm..kDrillMaxWpm
    std::int32_t runLength = 50;   ///< items; 0 or less ends the run at once
    std::int32_t stepUpWpm = 2;    ///< added after a right answer
    std::int32_t stepDownWpm = 3;  ///< taken off after a wrong one
};

/// The settings a run of mode starts with when the learner changes nothing.
DrillSettings defaultSettings(DrillMode mode);

/// wpm within kDrillMinWpm..kDrillMaxWpm.
std::int32_t clampDrillWpm(std::int32_t wpm);

/// The speed after an answer: up by stepUpWpm when right, down by stepDownWpm when wrong,
/// within kDrillMinWpm..kDrillMaxWpm.
std::int32_t nextDrillWpm(std::int32_t wpm, bool right, const DrillSettings& settings);

/// Whether typed is a right copy of sent, as a learner expects: letters compare without regard
/// to case (ASCII), blanks (space, tab, CR, LF) before and after either side are ignored, and
/// everything else, blanks inside included, must match exactly.
bool answerMatches(std::string_view sent, std::string_view typed);

/// The characters of an item that count for its points: sent without surrounding blanks.
std::int32_t itemLength(std::string_view sent);

/// The points of one item: its length in characters times its speed in wpm, halved (rounded
/// down) when it was replayed; nothing when wrong.
std::int64_t itemPoints(std::string_view sent, std::int32_t wpm, bool right, bool replayed);

/// One answered item.
struct DrillItemResult {
    std::string sent;                        ///< as sent
    std::string typed;                       ///< as typed
    std::int32_t wpm = 0;                    ///< speed it was keyed at
    bool right = false;                      ///< by answerMatches
    bool replayed = false;                   ///< the learner heard it twice
    std::int64_t points = 0;                 ///< by itemPoints
    std::optional<std::int64_t> reactionMs;  ///< from the end of keying to the first key press
};

/// The end of a run, as the window shows it.
struct DrillSummary {
    std::int64_t score = 0;     ///< sum of the items' points
    std::int32_t topWpm = 0;    ///< highest speed an item was keyed at (start speed if none)
    std::int32_t finalWpm = 0;  ///< speed the next item would have had
    std::int32_t answered = 0;  ///< items answered
    std::int32_t right = 0;     ///< of them, right ones
    double accuracy = 0;        ///< right / answered, 0 to 1; 0 when nothing was answered
    std::vector<DrillItemResult> missed;  ///< wrong items in the order they came
    /// Characters mode: the mean reaction time [ms] per character (uppercase), over every
    /// answer of it that came with a reaction time, right or wrong. Empty in the other modes.
    std::map<char, double> meanReactionMs;
};

/// The rules of one run: the speed of each item, one replay per item, the score and the
/// summary. Pure: the caller keys, draws the items, measures the reaction and shows results.
/// Not thread-safe; used from the UI thread.
class SpeedDrill {
public:
    explicit SpeedDrill(const DrillSettings& settings);

    const DrillSettings& settings() const { return m_settings; }

    /// The speed the current item is keyed at [wpm].
    std::int32_t currentWpm() const { return m_wpm; }

    /// Items answered so far.
    std::int32_t answered() const { return static_cast<std::int32_t>(m_results.size()); }

    /// True once runLength items are answered or the run was ended early.
    bool finished() const;

    /// Whether the current item may still be replayed: once per item, never after the end.
    bool canReplay() const { return !finished() && !m_replayed; }

    /// Takes the current item's one replay; false (and nothing changes) when it is used or the
    /// run is over.
    bool replay();

    /// Checks the answer to the current item, scores it, steps the speed and moves on to the
    /// next item. Throws std::logic_error once the run is finished.
    const DrillItemResult& answer(std::string_view sent, std::string_view typed,
                                  std::optional<std::int64_t> reactionMs = std::nullopt);

    /// Ends the run before its length (Escape); the current unanswered item does not count.
    void endEarly() { m_endedEarly = true; }

    /// Every answered item, in order.
    const std::vector<DrillItemResult>& results() const { return m_results; }

    /// The score so far and the rest of the summary; valid at any time.
    DrillSummary summary() const;

private:
    DrillSettings m_settings;
    std::int32_t m_wpm;
    bool m_replayed = false;
    bool m_endedEarly = false;
    std::vector<DrillItemResult> m_results;
};

/// The characters drawn in the Characters mode: those of a Koch lesson (clamped to kFirstLesson
/// to kLastLesson, lowercase Windows-1252), or every character of the course when lesson is empty.
std::string_view drillCharacterSet(std::optional<std::int32_t> lesson);

}  // namespace training
