#include "training/KochCourse.h"

#include <algorithm>

#include "engine/MorseTable.h"
#include "engine/Timing.h"

namespace training {
namespace {

std::int32_t clampLesson(std::int32_t lesson) {
    return std::clamp(lesson, kFirstLesson, kLastLesson);
}

// From the start of a step to the start of the next; last: the step ends the text, so no
// timer follows and it ends with its elements.
std::int64_t stepMs(std::uint8_t code, const engine::ElementTiming& timing, bool last) {
    const engine::MorseCode morse = engine::MorseTable::Lookup(code);
    const std::int64_t interval = last ? 0 : engine::StepInterval(timing);
    if (morse.kind == engine::MorseKind::WordSpace) return timing.wordGapMs + interval;
    std::int64_t elements = 0;
    for (std::size_t i = 0; i < morse.pattern.size(); ++i) {
        if (i > 0) elements += timing.elementGapMs;
        elements += morse.pattern[i] == '.' ? timing.dotMs : timing.dashMs;
    }
    return timing.charGapMs + std::max(elements, interval);
}

}  // namespace

std::string_view lessonCharacters(std::int32_t lesson) {
    return kKochOrder.substr(0, static_cast<std::size_t>(clampLesson(lesson)) + 1);
}

char newestCharacter(std::int32_t lesson) {
    return lessonCharacters(lesson).back();
}

std::vector<practice::WeightedCharacter> lessonWeights(std::int32_t lesson) {
    std::vector<practice::WeightedCharacter> weights;
    const std::string_view characters = lessonCharacters(lesson);
    for (const char c : characters) weights.push_back({c, c == characters.back() ? 2 : 1});
    return weights;
}

std::int64_t keyingMs(std::string_view text, const engine::ElementTiming& timing) {
    std::int64_t total = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        total += stepMs(static_cast<std::uint8_t>(text[i]), timing, i + 1 == text.size());
    }
    return total;
}

std::string buildLessonText(std::int32_t lesson, std::int64_t lengthMs,
                            const engine::ElementTiming& timing, practice::Random& random) {
    const std::vector<practice::WeightedCharacter> weights = lessonWeights(lesson);
    std::string text;
    std::int64_t total = 0;  // as if another step followed the text
    // The text ends with a space, whose step has no timer after it.
    while (text.empty() || total - engine::StepInterval(timing) < lengthMs) {
        const std::string group =
            practice::buildWeightedGroups(weights, 1, kLessonGroupSize, random);
        for (const char c : group) total += stepMs(static_cast<std::uint8_t>(c), timing, false);
        text += group;
    }
    return text;
}

bool passes(double accuracy, double passMark) {
    // Accuracies are ratios of counts; a tolerance keeps 90 % from failing a 0.9 mark.
    return accuracy + 1e-9 >= passMark;
}

std::int32_t highestUnlocked(const CourseProgress& progress) {
    if (progress.chooseAny) return kLastLesson;
    return clampLesson(progress.highestPassed + 1);
}

std::int32_t currentLesson(const CourseProgress& progress) {
    const std::int32_t chosen = progress.chosenLesson.value_or(highestUnlocked(progress));
    return std::clamp(chosen, kFirstLesson, highestUnlocked(progress));
}

}  // namespace training
