#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Timing.h"
#include "practice/Generators.h"
#include "practice/Random.h"

namespace training {

/// The order in which the course introduces characters (lowercase Windows-1252).
inline constexpr std::string_view kKochOrder = "kmuresnaptlwi.jz=foy,vg5/q92h38b?47c1d60x";

inline constexpr std::int32_t kFirstLesson = 1;
inline constexpr std::int32_t kLastLesson = static_cast<std::int32_t>(kKochOrder.size()) - 1;
inline constexpr std::int32_t kLessonGroupSize = 5;

/// The characters of lesson (kFirstLesson to kLastLesson): the first lesson + 1 of the order.
std::string_view lessonCharacters(std::int32_t lesson);

/// The character lesson adds to the one before it: the last of lessonCharacters(lesson).
char newestCharacter(std::int32_t lesson);

/// Drawing weights of a lesson: the newest character twice as often as each of the others.
std::vector<practice::WeightedCharacter> lessonWeights(std::int32_t lesson);

/// How long the keying engine takes to send text (Windows-1252) from the first character to
/// the end of the last [ms], with the durations in timing (engine::elementTiming). Each step
/// waits its gap, arms the step timer (StepInterval) and keys its elements; the next step
/// starts when the timer is due or, if keying took longer, right after it.
std::int64_t keyingMs(std::string_view text, const engine::ElementTiming& timing);

/// The practice text of a lesson: 5-character groups drawn by lessonWeights, each followed by
/// one space, as few as last at least lengthMs when keyed with timing (at least one group).
std::string buildLessonText(std::int32_t lesson, std::int64_t lengthMs,
                            const engine::ElementTiming& timing, practice::Random& random);

/// What the history holds about the course.
struct CourseProgress {
    std::map<std::int32_t, double> bestAccuracy;  ///< per lesson, 0 to 1
    std::int32_t highestPassed = 0;               ///< 0 when no lesson has been passed
    std::optional<std::int32_t> chosenLesson;     ///< the lesson last chosen or reached
    bool chooseAny = false;                       ///< "Let me choose any lesson"
};

/// A check passes at or above the pass mark (both 0 to 1).
bool passes(double accuracy, double passMark);

/// The highest lesson the learner may choose.
std::int32_t highestUnlocked(const CourseProgress& progress);

/// The lesson the window opens with: the one chosen last, within what is unlocked.
std::int32_t currentLesson(const CourseProgress& progress);

}  // namespace training
