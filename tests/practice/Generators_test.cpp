/*
 * Tests the generators of practice text, each writing into a RecordingTarget that keeps the text,
 * the length given with each change notification, how often append() was used and, when asked,
 * each notified text. runRandomGenerator writes a fixed number of space-separated groups of drawn
 * characters; for the two mixes it then sets the text once more, lowered by the function it is
 * given. runFillIn draws groups from a given set, and runWeightedGroups draws fixed-size groups by
 * weight. Every run draws from a Random with a fixed seed, so the character sets reached and the
 * shares counted hold for that exact sequence.
 */
#include "practice/Generators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "support/RecordingTarget.h"

namespace practice {
namespace {

using test::RecordingTarget;

// The generators only ever produce A-Z as capitals, so ASCII lowercasing stands in for the
// engine's Windows-1252 mapping.
std::string asciiLower(std::string_view text) {
    // Shifts only A to Z; every other byte, those above 127 included, passes unchanged.
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The default seed is the one run() uses, so a test that calls runRandomGenerator directly with it
// draws the same text as run() does.
Random fixedRandom(std::uint64_t seed = 20240501) {
    return Random([seed] { return seed; });
}

// Both ends are included, and bytes are compared as unsigned so a range reaching above 127 does
// not wrap; e.g. range('0', '9') gives the ten digits.
std::string range(char first, char last) {
    std::string out;
    for (int c = static_cast<unsigned char>(first); c <= static_cast<unsigned char>(last); ++c) {
        out += static_cast<char>(c);
    }
    return out;
}

// Single bytes above 127 that the Aoa generators add to their alphabet.
const std::string kAring(1, static_cast<char>(229));
const std::string kAelig(1, static_cast<char>(230));
const std::string kOslash(1, static_cast<char>(248));

// One generator with the number of groups it writes, which fixes the text length at groups times
// (groupSize + 1).
struct GeneratorCase {
    const char* name;
    Generator generator;
    std::int32_t groups;
    std::string produced;  // every character the practice text may hold, after lowercasing
};

// Mix has 47 draw values: the 22 characters from '+' to '@' and the 25 letters from a to y,
// without z. MixOfAllWithAoa has 50: the same 22, all 26 letters and the first two extra bytes,
// but not the third.
const GeneratorCase kGenerators[] = {
    {"AToZ", Generator::AToZ, 500, range('a', 'z')},
    {"Digits", Generator::Digits, 500, range('0', '9')},
    {"AToZAndDigits", Generator::AToZAndDigits, 500, range('0', '9') + range('a', 'z')},
    {"Mix", Generator::Mix, 1500, range('+', '@') + range('a', 'y')},
    {"AToZWithAoa", Generator::AToZWithAoa, 400, range('a', 'z') + kAring + kAelig + kOslash},
    {"MixOfAllWithAoa", Generator::MixOfAllWithAoa, 500,
     range('+', '@') + range('a', 'z') + kAring + kAelig},
};

// The separating spaces are removed, so only drawn characters are compared.
std::set<char> charactersOf(const std::string& text) {
    std::set<char> out(text.begin(), text.end());
    out.erase(' ');
    return out;
}

// Each call starts from a fresh target and a Random of its own seed, so the text depends only on
// generator, group size and seed.
std::string run(const GeneratorCase& c, std::int32_t groupSize, std::uint64_t seed = 20240501) {
    RecordingTarget target;
    Random random = fixedRandom(seed);
    runRandomGenerator(c.generator, groupSize, target, asciiLower, random);
    return target.text();
}

// r is a draw index; e.g. for AToZAndDigits 0 to 9 give the digits and 10 to 35 the letters, and
// for the mixes the letters come out in capitals, which only the function passed to
// runRandomGenerator lowers.
TEST(CharacterFor, MapsEachEndOfEveryDrawRange) {
    struct Case {
        Generator generator;
        std::int32_t r;
        char expected;
    };
    const Case cases[] = {
        {Generator::AToZ, 0, 'a'},
        {Generator::AToZ, 25, 'z'},
        {Generator::Digits, 0, '0'},
        {Generator::Digits, 9, '9'},
        {Generator::AToZAndDigits, 0, '0'},
        {Generator::AToZAndDigits, 9, '9'},
        {Generator::AToZAndDigits, 10, 'a'},
        {Generator::AToZAndDigits, 35, 'z'},
        {Generator::Mix, 0, '+'},
        {Generator::Mix, 5, '0'},
        {Generator::Mix, 46, 'Y'},
        {Generator::AToZWithAoa, 25, 'z'},
        {Generator::AToZWithAoa, 26, static_cast<char>(229)},
        {Generator::AToZWithAoa, 27, static_cast<char>(230)},
        {Generator::AToZWithAoa, 28, static_cast<char>(248)},
        {Generator::MixOfAllWithAoa, 0, '+'},
        {Generator::MixOfAllWithAoa, 47, 'Z'},
        {Generator::MixOfAllWithAoa, 48, static_cast<char>(229)},
        {Generator::MixOfAllWithAoa, 49, static_cast<char>(230)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "generator " << static_cast<int>(c.generator) << ", r = " << c.r);
        EXPECT_EQ(characterFor(c.generator, c.r), c.expected);
    }
}

TEST(RandomGenerator, WritesGroupsOfExactlyGroupSizeEachFollowedByOneSpace) {
    for (const GeneratorCase& c : kGenerators) {
        for (std::int32_t groupSize : {1, 5, 99}) {
            SCOPED_TRACE(testing::Message() << c.name << ", group size " << groupSize);
            const std::string text = run(c, groupSize);
            // e.g. AToZ with group size 5 writes 500 groups of five characters and a space each:
            // 3000 bytes.
            ASSERT_EQ(text.size(), static_cast<std::size_t>(c.groups) * (groupSize + 1));
            for (std::size_t i = 0; i < text.size(); ++i) {
                // Every (groupSize + 1)-th position, counted from 1, is a separating space, so the
                // text also ends in one.
                const bool groupEnd = (i + 1) % (groupSize + 1) == 0;
                if (groupEnd) {
                    ASSERT_EQ(text[i], ' ') << "at " << i;
                } else {
                    ASSERT_NE(c.produced.find(text[i]), std::string::npos)
                        << "unexpected code "
                        << static_cast<int>(static_cast<unsigned char>(text[i])) << " at " << i;
                }
            }
        }
    }
}

TEST(RandomGenerator, WritesOnlySpaces_WhenGroupSizeIsZeroOrNegative) {
    for (const GeneratorCase& c : kGenerators) {
        for (std::int32_t groupSize : {0, -3, -9}) {
            SCOPED_TRACE(testing::Message() << c.name << ", group size " << groupSize);
            // A group size of zero or less writes only the spaces between groups, one per group:
            // 500 for AToZ.
            EXPECT_EQ(run(c, groupSize), std::string(static_cast<std::size_t>(c.groups), ' '));
        }
    }
}

// Catches a draw range or a character mapping that is off by one at either end.
TEST(RandomGenerator, ReachesEveryCharacterOfItsRangeAndNoOther_WithFixedSeed) {
    for (const GeneratorCase& c : kGenerators) {
        SCOPED_TRACE(c.name);
        const std::set<char> expected(c.produced.begin(), c.produced.end());
        // Group size 99 gives tens of thousands of draws per generator, e.g. 500 × 99 = 49500 for
        // AToZ, enough for this seed to reach every character.
        EXPECT_EQ(charactersOf(run(c, 99)), expected);
    }
}

TEST(RandomGenerator, RepeatsItsTextForTheSameSeedAndChangesWithTheSeed) {
    for (const GeneratorCase& c : kGenerators) {
        SCOPED_TRACE(c.name);
        RecordingTarget target;
        Random random = fixedRandom();
        runRandomGenerator(c.generator, 5, target, asciiLower, random);
        const std::string first = target.text();
        // Without a reseed at the start of each generation the second text would differ.
        runRandomGenerator(c.generator, 5, target, asciiLower, random);
        EXPECT_EQ(target.text(), first);
        // Seeds 1 and 2 must give different texts.
        EXPECT_NE(run(c, 5, 1), run(c, 5, 2));
    }
}

TEST(RandomGenerator, RaisesTheChangeNotificationAsTheTextIsDelivered) {
    struct Case {
        Generator generator;
        std::int32_t groupSize;
        std::size_t notifications;
    };
    // AToZWithAoa notifies once per appended character: 400 groups of five characters and a space
    // give 2400, and with no group size only the 400 spaces; the other generators set the whole
    // text at once.
    const Case cases[] = {
        {Generator::AToZ, 5, 1},
        {Generator::Digits, 5, 1},
        {Generator::AToZAndDigits, 99, 1},
        {Generator::Mix, 5, 2},  // the lowercasing changes the text once more
        {Generator::Mix, 0, 1},  // spaces only: lowercasing changes nothing
        {Generator::MixOfAllWithAoa, 5, 2},
        {Generator::MixOfAllWithAoa, -3, 1},
        {Generator::AToZWithAoa, 5, 400 * 6},
        {Generator::AToZWithAoa, 0, 400},
        {Generator::AToZWithAoa, -3, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "generator " << static_cast<int>(c.generator)
                                        << ", group size " << c.groupSize);
        // The previous text is replaced, and clearing it must stay silent.
        RecordingTarget target("previous text");
        Random random = fixedRandom();
        runRandomGenerator(c.generator, c.groupSize, target, asciiLower, random);
        EXPECT_EQ(target.notifiedLengths.size(), c.notifications);
        // The last notification gives the length of the final text.
        EXPECT_EQ(target.notifiedLengths.back(), target.text().size());
        // Nothing of the previous text is left.
        EXPECT_EQ(target.text().find("previous"), std::string::npos);
    }
}

TEST(RandomGenerator, AppendsOneCharacterPerNotification_ForAToZWithAoa) {
    RecordingTarget target("previous text");
    Random random = fixedRandom();
    runRandomGenerator(Generator::AToZWithAoa, 5, target, asciiLower, random);
    // Going through append() lets the window append in place instead of rewriting the text.
    EXPECT_EQ(target.appends, 400 * 6);
    for (std::size_t i = 0; i < target.notifiedLengths.size(); ++i) {
        // The lengths run 1, 2, 3 and on, so each notification follows one appended character, and
        // the text starts empty.
        ASSERT_EQ(target.notifiedLengths[i], i + 1);
    }
}

TEST(RandomGenerator, SetsTheDrawnTextThenItsLowercase_ForTheMixes) {
    for (Generator generator : {Generator::Mix, Generator::MixOfAllWithAoa}) {
        SCOPED_TRACE(static_cast<int>(generator));
        RecordingTarget target;
        target.keepTexts = true;
        Random random = fixedRandom();
        runRandomGenerator(generator, 5, target, asciiLower, random);
        // Exactly two texts: the one drawn and then its lowercase.
        ASSERT_EQ(target.notifiedTexts.size(), 2u);
        const std::string& drawn = target.notifiedTexts[0];
        // The first text holds at least one capital from A to Y, so it was set before the
        // lowering.
        EXPECT_NE(drawn.find_first_of(range('A', 'Y')), std::string::npos);
        EXPECT_EQ(target.notifiedTexts[1], asciiLower(drawn));
    }
}

TEST(FillIn, DrawsGroupsFromTheSet) {
    struct Case {
        const char* set;
        std::int32_t groupSize;
    };
    // Two letters in groups of 5 and of 1, a set holding a byte above 127 and a space, and a
    // single character in groups of 99.
    const Case cases[] = {{"ab", 5}, {"ab", 1}, {"\xE5 x", 4}, {"q", 99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "set \"" << c.set << "\", group size " << c.groupSize);
        const std::string set = c.set;
        RecordingTarget target("previous text");
        Random random = fixedRandom();
        runFillIn(set, c.groupSize, target, random);
        const std::string text = target.text();
        // kFillInGroups groups, each groupSize characters and one space.
        ASSERT_EQ(text.size(), static_cast<std::size_t>(kFillInGroups) * (c.groupSize + 1));
        // The whole text is set with one notification.
        EXPECT_EQ(target.notifiedLengths.size(), 1u);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if ((i + 1) % (c.groupSize + 1) == 0) {
                ASSERT_EQ(text[i], ' ') << "at " << i;
            } else {
                ASSERT_NE(set.find(text[i]), std::string::npos) << "at " << i;
            }
        }
        std::set<char> expected(set.begin(), set.end());
        expected.insert(' ');
        // Every member of the set appears, and the separators with them.
        EXPECT_EQ(std::set<char>(text.begin(), text.end()), expected);
    }
}

TEST(FillIn, WritesOnlySpaces_WhenGroupSizeIsZeroOrNegative) {
    for (std::int32_t groupSize : {0, -3}) {
        SCOPED_TRACE(groupSize);
        RecordingTarget target;
        Random random = fixedRandom();
        runFillIn("ab", groupSize, target, random);
        // Only kFillInGroups spaces, still set with one notification.
        EXPECT_EQ(target.text(), std::string(kFillInGroups, ' '));
        EXPECT_EQ(target.notifiedLengths.size(), 1u);
    }
}

TEST(FillIn, EmptiesTheTextSilently_WhenTheSetIsEmpty) {
    for (std::int32_t groupSize : {5, 0}) {
        SCOPED_TRACE(groupSize);
        RecordingTarget target("previous text");
        Random random = fixedRandom();
        // An empty set clears the previous text without any notification, whatever the group size.
        runFillIn("", groupSize, target, random);
        EXPECT_EQ(target.text(), "");
        EXPECT_TRUE(target.notifiedLengths.empty());
    }
}

TEST(FillIn, DrawsARepeatedCharacterAsOftenAsItOccurs_WithFixedSeed) {
    RecordingTarget target;
    Random random = fixedRandom();
    // a makes up three of the four characters of the set, so drawing by position gives it a chance
    // of 3/4.
    runFillIn("aaab", 5, target, random);
    const std::string text = target.text();
    const auto as = std::count(text.begin(), text.end(), 'a');
    const auto bs = std::count(text.begin(), text.end(), 'b');
    // Every drawn byte is a or b.
    ASSERT_EQ(as + bs, kFillInGroups * 5);
    // 2500 draws at p = 3/4: the share of a lies within 5 standard deviations (0.0087 each).
    EXPECT_NEAR(static_cast<double>(as) / (as + bs), 0.75, 0.045);
}

TEST(FillIn, RepeatsItsTextForTheSameSeed) {
    RecordingTarget target;
    Random random = fixedRandom();
    runFillIn("abcdefgh", 5, target, random);
    const std::string first = target.text();
    // A second run on the same Random gives the same text as the first.
    runFillIn("abcdefgh", 5, target, random);
    EXPECT_EQ(target.text(), first);
}

TEST(WeightedGroups, SetsOneTextOfFiveCharacterGroupsDrawnByWeight_WithFixedSeed) {
    RecordingTarget target("old text");
    Random random = fixedRandom();
    // Weights 30 and 10 give q a share of 30 / 40 = 3/4; x has weight 0 and must never be drawn.
    const WeightedCharacter weights[] = {{'q', 30}, {'e', 10}, {'x', 0}};
    runWeightedGroups(weights, target, random);
    // The whole text is set at once, with one notification, replacing the old text.
    ASSERT_EQ(target.notifiedLengths.size(), 1u);
    const std::string text = target.text();
    ASSERT_EQ(text.size(), static_cast<std::size_t>(kWeightedGroups * (kWeightedGroupSize + 1)));
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Position i is a gap exactly when it is the last byte of a group of kWeightedGroupSize +
        // 1.
        const bool gap = i % (kWeightedGroupSize + 1) == kWeightedGroupSize;
        ASSERT_EQ(text[i] == ' ', gap) << "at " << i;
    }
    const auto qs = std::count(text.begin(), text.end(), 'q');
    const auto es = std::count(text.begin(), text.end(), 'e');
    EXPECT_EQ(std::count(text.begin(), text.end(), 'x'), 0);
    // Every byte that is not a gap is q or e.
    ASSERT_EQ(qs + es, kWeightedGroups * kWeightedGroupSize);
    // 500 draws at p = 3/4: within 5 standard deviations (0.019 each).
    EXPECT_NEAR(static_cast<double>(qs) / (qs + es), 0.75, 0.1);
}

TEST(WeightedGroups, LeavesTheTextEmptyAndSilent_WhenNoWeightIsPositive) {
    RecordingTarget target;
    Random random = fixedRandom();
    // With no positive weight there is nothing to draw: the text stays empty and nothing is
    // notified.
    const WeightedCharacter weights[] = {{'q', 0}};
    runWeightedGroups(weights, target, random);
    EXPECT_EQ(target.text(), "");
    EXPECT_TRUE(target.notifiedLengths.empty());
}

}  // namespace
}  // namespace practice
