/*
 * Tests the sources of drill items: the call-sign check, the call-list and word-list parsers and
 * readers, the call generator, the shuffled ItemDeck and the weights of AdaptiveCharacters. Every
 * draw goes through a Random whose seed function returns one fixed number, so each run draws the
 * same sequence, and the statistical bounds checked hold for that sequence.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <set>

#include "practice/DrillItems.h"
#include "practice/ItemDraw.h"

namespace practice {
namespace {

using Calls = std::vector<std::string>;

// The seed function returns the same number every time, so draws repeat from run to run.
Random seeded(std::uint64_t seed) {
    return Random([seed] { return seed; });
}

TEST(CallList, PlausibleCalls) {
    // Plausible: a letter prefix or one starting with a digit, a portable or region part on either
    // side of a slash, and a longer mark after it.
    for (const char* call : {"DL1ABC", "K1A", "W1AW/P", "VK2/G4XYZ", "1N7N", "2E0ACE", "9A1AA",
                             "DL1ABC/QRP", "JA1XXX/MM"}) {
        EXPECT_TRUE(isPlausibleCall(call)) << call;
    }
    // Refused: too short, no digit, only digits, lowercase, a slash at either end or doubled, a
    // hyphen, a space, 13 characters, and a non-ASCII letter.
    for (const char* call : {"", "K1", "DLABC", "12345", "dl1abc", "DL1ABC/", "/DL1ABC", "DL1//P",
                             "DL1-ABC", "DL1 ABC", "ABCDEFGHIJK12", "DL1ÄBC"}) {
        EXPECT_FALSE(isPlausibleCall(call)) << call;
    }
}

TEST(CallList, ParserSurvivesDamagedInput) {
    struct Case {
        const char* name;
        std::string text;
        Calls expected;
    };
    // Lines are trimmed, uppercased and kept once, in first-seen order; a line with any non-ASCII
    // or control byte is dropped whole, as is any line that is not plausible, a call followed by a
    // comment included. The explicit length of the control-character text keeps the bytes after
    // the NUL in G4X\0YZ.
    const Case cases[] = {
        {"empty", "", {}},
        {"only comments", "#\n# Release 2023\n#\n", {}},
        {"comments and blank lines", "# head\n\nW1AW\n   \n\t\nK1A\n", {"W1AW", "K1A"}},
        {"CR LF and no final newline", "W1AW\r\nK1A\r\nDL1ABC", {"W1AW", "K1A", "DL1ABC"}},
        {"lowercase", "dl1abc\nG4xyZ\n", {"DL1ABC", "G4XYZ"}},
        {"surrounding blanks", "  W1AW \t\n", {"W1AW"}},
        {"duplicates, also by case", "W1AW\nw1aw\nW1AW\r\n", {"W1AW"}},
        {"non-ASCII bytes drop the line",
         "DL1\xC3\x84"
         "BC\nK1A\n\xFF\xFE\n",
         {"K1A"}},
        {"control characters drop the line",
         std::string("W1\x01"
                     "AW\nK1A\nG4X\0YZ\nDL1\x1B"
                     "ABC\n",
                     26),
         {"K1A"}},
        {"implausible lines",
         "CQ\n73\nDL1-ABC\nDL1ABC/\n#K1A\nK1A # note\nVK2/G4XYZ\n",
         {"VK2/G4XYZ"}},
        {"lone CRs and newlines", "\r\r\n\n\r", {}},
        {"comment after blanks", "   # W1AW\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseCallList(c.text), c.expected);
    }
}

TEST(CallList, MissingOrEmptyFileGivesNoCalls_AFileIsReadWhole) {
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / "drill_items_call_list";
    std::filesystem::create_directories(dir);
    // A missing path, a directory and an empty file all give no calls, and none of them is treated
    // as a failure.
    EXPECT_TRUE(readCallList((dir / "missing.scp").string()).empty());
    EXPECT_TRUE(readCallList(dir.string()).empty()) << "a folder is not a list";
    { std::ofstream((dir / "empty.scp").string()); }
    EXPECT_TRUE(readCallList((dir / "empty.scp").string()).empty());
    { std::ofstream((dir / "list.scp").string(), std::ios::binary) << "#\r\nw1aw\r\nK1A\r\n"; }
    // The comment line goes and the CR LF endings are stripped, as in parseCallList.
    EXPECT_EQ(readCallList((dir / "list.scp").string()), (Calls{"W1AW", "K1A"}));
    std::filesystem::remove_all(dir);
}

TEST(CallList, RealContestList_AllPlausibleAndUnique) {
    // Runs against an installed contest call list only when it is present.
    const std::string path(kContestCallListPath);
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << path << " is missing: install Debian's hamradio-files";
    }
    const Calls calls = readCallList(path);
    // More than 50000 calls, each of them plausible and each one occurring once.
    EXPECT_GT(calls.size(), 50000u);
    EXPECT_EQ(std::set<std::string>(calls.begin(), calls.end()).size(), calls.size());
    for (const std::string& call : calls) ASSERT_TRUE(isPlausibleCall(call)) << call;
}

TEST(WordList, ProjectListIsReadWholeAndHoldsTheOnAirWords) {
    const std::string path = std::string(DRAVELKINE_DATA_DIR) + "/drill-words.txt";
    std::ifstream file(path);
    ASSERT_TRUE(file) << path;
    std::set<std::string> lines;
    // The expected set is built by hand from every non-empty line not starting with #, as it
    // stands, so each such line in the shipped file must already be a word the parser keeps.
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.front() != '#') lines.insert(line);
    }
    const Calls words = readWordList(path);
    EXPECT_EQ(std::set<std::string>(words.begin(), words.end()), lines)
        << "every line of the list is a word the drill keeps";
    for (const char* word : {"CQ", "DE", "RST", "QTH", "QSL", "73", "THE", "QRZ"}) {
        EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << word;
    }
    // Words are trimmed and uppercased; the comment, the word with a hyphen and the 15-letter word
    // are dropped.
    EXPECT_EQ(parseWordList("# note\ncq\n Qth\r\nQ-T\nTOOLONGWORDFORX\n73\n"),
              (Calls{"CQ", "QTH", "73"}));
}

TEST(CallGenerator, CallsArePlausible_WithEverySuffixLengthAndPortableMark) {
    Random random = seeded(73);
    std::set<std::size_t> suffixLengths;
    std::map<std::string, int> marks;
    // 5000 calls from one seed.
    for (int i = 0; i < 5000; ++i) {
        const std::string call = generateCall(random);
        ASSERT_TRUE(isPlausibleCall(call)) << call;
        const std::size_t slash = call.find('/');
        const std::string base = call.substr(0, slash);
        if (slash != std::string::npos) ++marks[call.substr(slash)];
        const std::size_t lastDigit = base.find_last_of("0123456789");
        // The suffix is what follows the last digit in the part before any slash; e.g. DL1ABC/P
        // has base DL1ABC and suffix ABC, length 3.
        suffixLengths.insert(base.size() - lastDigit - 1);
    }
    // Suffixes of one, two and three letters all appear, and no other length.
    EXPECT_EQ(suffixLengths, (std::set<std::size_t>{1, 2, 3}));
    // Exactly two marks occur after a slash, /P and /QRP.
    EXPECT_EQ(marks.size(), 2u);
    EXPECT_GT(marks["/P"], 0);
    EXPECT_GT(marks["/QRP"], 0);
    EXPECT_LT(marks["/P"] + marks["/QRP"], 1000) << "portable now and then, not mostly";

    // generateCalls gives exactly the count asked for, with no call twice.
    const Calls calls = generateCalls(500, random);
    EXPECT_EQ(calls.size(), 500u);
    EXPECT_EQ(std::set<std::string>(calls.begin(), calls.end()).size(), calls.size());
}

TEST(ItemDeck, EveryItemOnceThenNothing_SeededOrder) {
    // An empty deck, a single item and many items.
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{1000}}) {
        SCOPED_TRACE(count);
        Random random = seeded(count + 1);
        ItemDeck deck(count);
        std::vector<std::size_t> drawn;
        while (const auto index = deck.draw(random)) drawn.push_back(*index);
        EXPECT_EQ(deck.remaining(), 0u);
        EXPECT_FALSE(deck.draw(random));
        std::vector<std::size_t> sorted = drawn;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::size_t> all(count);
        std::iota(all.begin(), all.end(), std::size_t{0});
        // The sorted draws must be 0 to count-1, each exactly once.
        EXPECT_EQ(sorted, all);
        // restart puts every item back.
        deck.restart();
        EXPECT_EQ(deck.remaining(), count);
    }
    // Draws a whole deck of 50 from the given seed, so orders from different seeds can be
    // compared.
    const auto order = [](std::uint64_t seed) {
        Random random = seeded(seed);
        ItemDeck deck(50);
        std::vector<std::size_t> drawn;
        while (const auto index = deck.draw(random)) drawn.push_back(*index);
        return drawn;
    };
    EXPECT_EQ(order(7), order(7));
    EXPECT_NE(order(7), order(8));
    std::vector<std::size_t> identity(50);
    std::iota(identity.begin(), identity.end(), std::size_t{0});
    EXPECT_NE(order(7), identity) << "shuffled";
}

TEST(AdaptiveCharacters, WeightsFollowTheAnswers) {
    AdaptiveCharacters characters("kmrK", 1000);
    // With 1000 as the second argument, every character of the set starts at weight 1, and one
    // outside it has weight 0.
    EXPECT_EQ(characters.weight('k'), 1);
    EXPECT_EQ(characters.weight('x'), 0);
    // Worked: k starts at 1, a wrong answer on K takes it to 5, and a right one in 300 takes it
    // back to 4; a right answer on m in 1500 raises it from 1 to 2.
    characters.record('K', false, 300);
    EXPECT_EQ(characters.weight('k'), 5) << "wrong, case ignored";
    characters.record('k', true, 300);
    EXPECT_EQ(characters.weight('k'), 4) << "quick and right eases it";
    characters.record('m', true, 1500);
    EXPECT_EQ(characters.weight('m'), 2) << "slow";
    // Two more right answers on m, one without a time, bring it down to 1 and no further.
    characters.record('m', true, std::nullopt);
    characters.record('m', true, 100);
    EXPECT_EQ(characters.weight('m'), 1) << "never below the minimum";
    // Ten wrong answers on r stop at kMaxWeight.
    for (int i = 0; i < 10; ++i) characters.record('r', false, std::nullopt);
    EXPECT_EQ(characters.weight('r'), AdaptiveCharacters::kMaxWeight);
    // Recording a character outside the set leaves its weight at 0.
    characters.record('x', false, 100);
    EXPECT_EQ(characters.weight('x'), 0);
    Random random = seeded(1);
    // An empty set draws '\0'.
    EXPECT_EQ(AdaptiveCharacters("").draw(random), '\0');
}

TEST(AdaptiveCharacters, CharacterAnsweredWrongIsDrawnMoreOften) {
    const std::string set = "kmuresnapt";
    AdaptiveCharacters characters(set);
    // One wrong answer raises s above the other nine characters, which stay at their start.
    characters.record('s', false, 400);
    Random random = seeded(2026);
    std::map<char, int> counts;
    constexpr int kDraws = 20000;
    for (int i = 0; i < kDraws; ++i) ++counts[characters.draw(random)];
    // A character left out of the draws, or one from outside the set, changes the size of the map.
    ASSERT_EQ(counts.size(), set.size()) << "only and every character of the set";
    for (const char c : set) {
        if (c == 's') continue;
        SCOPED_TRACE(c);
        // s must come up more than three times as often as each other character; by weight it
        // should come up five times as often.
        EXPECT_GT(counts['s'], 3 * counts[c]);
    }
    // Weight 5 of 14: about 7140 draws.
    EXPECT_NEAR(counts['s'], kDraws * 5 / 14, 400);
}

}  // namespace
}  // namespace practice
