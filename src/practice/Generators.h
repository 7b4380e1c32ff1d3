#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "practice/PracticeTextTarget.h"
#include "practice/Random.h"

namespace practice {

/// The six random generators, by the caption of their button or menu item.
enum class Generator {
    AToZ,            ///< "a - z"
    Digits,          ///< "1 - 9" (0 to 9)
    AToZAndDigits,   ///< "a - z and 1-9"
    Mix,             ///< "Mix"
    AToZWithAoa,     ///< "a-z with aoa"
    MixOfAllWithAoa  ///< "Mix of all + aoa"
};

/// How a generator fills the practice text.
struct GeneratorInfo {
    std::int32_t groups;     ///< groups written, each followed by one space
    std::int32_t drawRange;  ///< draws are 0 <= r < drawRange
    bool lowercased;         ///< the text is lowercased after delivery
    bool perCharacter;       ///< delivered one append per character and space, not at once
};

GeneratorInfo generatorInfo(Generator generator);

/// The Windows-1252 character a generator writes for the drawn value r (0 <= r < drawRange),
/// before any lowercasing.
char characterFor(Generator generator, std::int32_t r);

/// The text of a generator that delivers at once, before lowercasing: groups of groupSize
/// drawn characters, each followed by one space. groupSize <= 0 gives empty groups.
std::string buildRandomText(Generator generator, std::int32_t groupSize, Random& random);

/// Lowercases Windows-1252 text (the engine's lowerCp1252 in the program).
using Lowercase = std::string (*)(std::string_view cp1252);

/// Replaces the practice text with a generator's groups: empties it, reseeds random, then
/// delivers the text at once (one change notification) or, for "a-z with aoa", one append per
/// character and space; the two mixes are then read back, lowercased and set again (a second
/// notification when that changed the text). UI thread only.
void runRandomGenerator(Generator generator, std::int32_t groupSize, PracticeTextTarget& target,
                        Lowercase lowercase, Random& random = processRandom());

/// Groups drawn in "Fill in".
inline constexpr std::int32_t kFillInGroups = 500;

/// "Fill in": empties the practice text, reseeds random, and sets the text once to 500 groups
/// of groupSize characters drawn from set (Windows-1252, used as typed: a character that occurs
/// k times is drawn k times as often), each group followed by one space. An empty set leaves
/// the text empty and raises no notification. UI thread only.
void runFillIn(std::string_view set, std::int32_t groupSize, PracticeTextTarget& target,
               Random& random = processRandom());

/// A character and how often it is drawn relative to the others.
struct WeightedCharacter {
    char character;       ///< Windows-1252
    std::int32_t weight;  ///< 0 or more; the chance is weight / sum of all weights
};

/// Groups of "Practise weak characters".
inline constexpr std::int32_t kWeightedGroups = 100;
inline constexpr std::int32_t kWeightedGroupSize = 5;

/// groups groups of groupSize characters drawn by weight, each followed by one space. Empty
/// when no weight is positive.
std::string buildWeightedGroups(std::span<const WeightedCharacter> characters, std::int32_t groups,
                                std::int32_t groupSize, Random& random);

/// "Practise weak characters": empties the practice text, reseeds random, and sets it once to
/// 100 groups of 5 characters drawn by weight, as "Fill in" does. UI thread only.
void runWeightedGroups(std::span<const WeightedCharacter> characters, PracticeTextTarget& target,
                       Random& random = processRandom());

}  // namespace practice
