/*
 * Fills the practice text with random groups of characters from a fixed generator, a typed set or
 * weighted characters. Each run entry point empties the target and reseeds the random source
 * before drawing, then hands the text over in one setText, except for the generator that appends
 * character by character. generatorInfo and characterFor together define a generator: how many
 * groups it writes, its draw range, whether it is lowercased afterwards, and which byte each drawn
 * value becomes.
 */
#include "practice/Generators.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace practice {
namespace {

constexpr char kAring = static_cast<char>(229);   // å
constexpr char kAelig = static_cast<char>(230);   // æ
constexpr char kOslash = static_cast<char>(248);  // ø

// Calls emit for every character of the generator's text, spaces included, in order.
template <typename Emit>
void drawGroups(Generator generator, std::int32_t groupSize, Random& random, Emit&& emit) {
    const GeneratorInfo info = generatorInfo(generator);
    for (std::int32_t group = 0; group < info.groups; ++group) {
        for (std::int32_t i = 0; i < groupSize; ++i) {
            // Range and mapping come from the same generator, so every drawn r is one that
            // characterFor handles.
            emit(characterFor(generator, random.draw(info.drawRange)));
        }
        // A space closes every group even when groupSize is 0 or less, which then gives a text of
        // spaces only.
        emit(' ');
    }
}

// The exact length of such a text: 500 groups of 5 give 500 * 6 = 3000 bytes; a negative groupSize
// counts as 0.
std::size_t textLength(std::int32_t groups, std::int32_t groupSize) {
    return static_cast<std::size_t>(groups) *
           (static_cast<std::size_t>(std::max(groupSize, 0)) + 1);
}

}  // namespace

GeneratorInfo generatorInfo(Generator generator) {
    switch (generator) {
        case Generator::AToZ:
            return {500, 26, false, false};
        case Generator::Digits:
            return {500, 10, false, false};
        case Generator::AToZAndDigits:
            return {500, 36, false, false};
        case Generator::Mix:
            return {1500, 47, true, false};
        case Generator::AToZWithAoa:
            return {400, 29, false, true};
        case Generator::MixOfAllWithAoa:
            return {500, 50, true, false};
    }
    // Reached only with a value outside the enumeration; a range of 1 keeps any draw valid.
    return {0, 1, false, false};
}

char characterFor(Generator generator, std::int32_t r) {
    switch (generator) {
        case Generator::AToZ:
            return static_cast<char>(97 + r);
        case Generator::Digits:
            return static_cast<char>('0' + r);
        case Generator::AToZAndDigits:
            // Digits take r from 0 to 9, giving 48 to 57; from r = 10 the offset 87 continues at
            // 97, the value AToZ gives for r = 0, so the letters follow the digits.
            return static_cast<char>(r <= 9 ? 48 + r : 87 + r);
        case Generator::Mix:
            return static_cast<char>(43 + r);
        case Generator::AToZWithAoa: {
            const std::int32_t v = 97 + r;
            if (v <= 122) return static_cast<char>(v);
            // r from 26 to 28 gives values 123 to 125, which are mapped to the three extra letters
            // in that order.
            return v == 123 ? kAring : v == 124 ? kAelig : kOslash;
        }
        case Generator::MixOfAllWithAoa: {
            const std::int32_t v = 43 + r;
            if (v <= 90) return static_cast<char>(v);
            // drawRange 50 gives values 43 to 92; 91 and 92 map to the two extra letters, so this
            // mix has no third one.
            return v == 91 ? kAring : kAelig;
        }
    }
    return ' ';
}

std::string buildRandomText(Generator generator, std::int32_t groupSize, Random& random) {
    std::string text;
    text.reserve(textLength(generatorInfo(generator).groups, groupSize));
    drawGroups(generator, groupSize, random, [&text](char c) { text += c; });
    return text;
}

void runRandomGenerator(Generator generator, std::int32_t groupSize, PracticeTextTarget& target,
                        Lowercase lowercase, Random& random) {
    const GeneratorInfo info = generatorInfo(generator);
    target.clear();
    // Reseeding on every run starts each run from a fresh seed instead of continuing the previous
    // run's sequence.
    random.reseed();
    // Only AToZWithAoa delivers per character; every other generator builds its whole text first
    // and sets it once.
    if (info.perCharacter) {
        drawGroups(generator, groupSize, random, [&target](char c) { target.append(c); });
    } else {
        target.setText(buildRandomText(generator, groupSize, random));
    }
    // The text is read back before lowercasing, so whatever was appended is covered; setText
    // raises no second notification when lowercasing changed nothing.
    if (info.lowercased) {
        target.setText(lowercase(target.text()));
    }
}

void runFillIn(std::string_view set, std::int32_t groupSize, PracticeTextTarget& target,
               Random& random) {
    target.clear();
    std::string result;
    random.reseed();
    // Only the first 2^31 - 1 characters of a larger set can be drawn; no one types that many.
    const auto setLength = static_cast<std::int32_t>(
        std::min<std::size_t>(set.size(), std::numeric_limits<std::int32_t>::max()));
    if (setLength > 0) {
        result.reserve(textLength(kFillInGroups, groupSize));
        for (std::int32_t group = 0; group < kFillInGroups; ++group) {
            for (std::int32_t i = 0; i < groupSize; ++i) {
                // Each position of set is equally likely, so a character typed three times in set
                // comes three times as often as one typed once.
                result += set[static_cast<std::size_t>(random.draw(setLength))];
            }
            result += ' ';
        }
    }
    // With an empty set this sets an empty text onto the emptied target, which raises no
    // notification.
    target.setText(result);
}

std::string buildWeightedGroups(std::span<const WeightedCharacter> characters, std::int32_t groups,
                                std::int32_t groupSize, Random& random) {
    std::vector<std::int32_t> upTo;  // running sums of the weights
    std::int32_t total = 0;
    for (const WeightedCharacter& w : characters) {
        // Negative weights count as 0; weights 2, 0, 3 give running sums 2, 2, 5 and a total of 5.
        total += std::max(w.weight, 0);
        upTo.push_back(total);
    }
    std::string result;
    // With no positive weight there is nothing to draw from, and draw is never called with 0.
    if (total == 0) return result;
    result.reserve(textLength(groups, groupSize));
    for (std::int32_t group = 0; group < groups; ++group) {
        for (std::int32_t i = 0; i < groupSize; ++i) {
            const std::int32_t r = random.draw(total);
            // upper_bound finds the first sum greater than r: with sums 2, 2, 5, r of 0 or 1 picks
            // index 0 and r from 2 to 4 picks index 2; a zero weight is never picked since its sum
            // equals the one before.
            const auto at = std::upper_bound(upTo.begin(), upTo.end(), r) - upTo.begin();
            result += characters[static_cast<std::size_t>(at)].character;
        }
        result += ' ';
    }
    return result;
}

void runWeightedGroups(std::span<const WeightedCharacter> characters, PracticeTextTarget& target,
                       Random& random) {
    target.clear();
    random.reseed();
    target.setText(buildWeightedGroups(characters, kWeightedGroups, kWeightedGroupSize, random));
}

}  // namespace practice
