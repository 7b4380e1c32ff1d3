/*
 * Tests the copy check. checkCopy aligns a sent text with its typed copy, marks each place
 * correct, wrong, missed or extra, counts them and turns them into findings; align must return
 * exactly the alignment of a full edit-distance table. marksOf and spelled turn alignments into
 * strings so they compare as text. fullTable fills the whole (n+1)×(m+1) table and traces it back
 * with fixed tie preferences. align is checked against it on long random copies with long runs cut
 * or inserted, on short tie-heavy texts for several kept-cell budgets, and for cost alone on two
 * byte strings.
 */
#include "training/CopyCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "training/CheckReport.h"

namespace training {
namespace {

using namespace std::string_view_literals;

// One letter per aligned place: c correct, w wrong, m missed, x extra.
std::string marksOf(const CheckResult& result) {
    std::string out;
    // Indexing the letters by the mark's value needs Mark's values to run Correct, Wrong, Missed,
    // Extra from 0.
    for (const AlignedChar& p : result.alignment) out += "cwmx"[static_cast<int>(p.mark)];
    return out;
}

struct Case {
    const char* name;
    std::string sent;
    std::string copied;
    const char* marks;
    // sentChars counts sent characters but not gaps, so it can be less than the number of places
    // marked, as in "identical" with 12 places and 11 characters.
    std::int32_t sentChars, correct, wrong, missed, extra;
    QStringList findings;
};

// Worked: in "spaces and line breaks" both sides come down to "ab cd", five places of which the
// gap is not counted, so sentChars is 4. In "a gap is never a character" the x cannot take the
// gap's place, so it is extra and the gap is missed without adding to missed. "repeated errors"
// gathers the three 5-to-4 places into one finding.
const Case kCases[] = {
    {"identical", "paris london", "paris london", "cccccccccccc", 11, 11, 0, 0, 0, {}},
    {"one missed", "abcd", "acd", "cmcc", 4, 3, 0, 1, 0, {"B missed 1 of 1"}},
    {"one extra", "abcd", "abxcd", "ccxcc", 4, 4, 0, 0, 1, {"Extra X once"}},
    {"one wrong", "abcd", "abxd", "ccwc", 4, 3, 1, 0, 0, {"C copied as X once"}},
    {"two swapped",
     "abcd",
     "acbd",
     "cwwc",
     4,
     2,
     2,
     0,
     0,
     {"B copied as C once", "C copied as B once"}},
    {"empty copy",
     "abc",
     "",
     "mmm",
     3,
     0,
     0,
     3,
     0,
     {"A missed 1 of 1", "B missed 1 of 1", "C missed 1 of 1"}},
    {"nothing sent", "", "ab", "xx", 0, 0, 0, 0, 2, {"Extra A once", "Extra B once"}},
    {"spaces and line breaks", "ab  cd ", "\r\nab\n\n cd \r\n", "ccccc", 4, 4, 0, 0, 0, {}},
    {"tabs and a lone space", " ab\tcd", "ab cd", "ccccc", 4, 4, 0, 0, 0, {}},
    {"capitals", "PaRis", "pArIS", "ccccc", 5, 5, 0, 0, 0, {}},
    {"jump back to the start, all heard", "abcab", "abcab", "ccccc", 5, 5, 0, 0, 0, {}},
    {"jump back to the start, copy stops",
     "abcab",
     "abc",
     "cccmm",
     5,
     3,
     0,
     2,
     0,
     {"A missed 1 of 2", "B missed 1 of 2"}},
    {"a gap is never a character", "ab cd", "abxcd", "ccxmcc", 4, 4, 0, 0, 1, {"Extra X once"}},
    {"worst character first",
     "qa qb qc 5",
     "a qeb c 4",
     "mcccxccmccw",
     7,
     4,
     1,
     2,
     1,
     {"Q missed 2 of 3", "5 copied as 4 once", "Extra E once"}},
    {"repeated errors", "5555", "4454", "wwcw", 4, 1, 3, 0, 0, {"5 copied as 4 3 times"}},
};

TEST(CheckCopy, CountsAndMarksEverySentAndTypedCharacter) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const CheckResult r = checkCopy(c.sent, c.copied);
        EXPECT_EQ(marksOf(r), c.marks);
        EXPECT_EQ(r.sentChars, c.sentChars);
        EXPECT_EQ(r.correct, c.correct);
        EXPECT_EQ(r.wrong, c.wrong);
        EXPECT_EQ(r.missed, c.missed);
        EXPECT_EQ(r.extra, c.extra);
        // Accuracy is correct over sentChars, and 0 when nothing was sent instead of a division by
        // zero.
        EXPECT_DOUBLE_EQ(r.accuracy(), c.sentChars ? double(c.correct) / c.sentChars : 0.0);
        EXPECT_EQ(findings(r), c.findings);
    }
}

// A text of random groups and a copy of it with about rate scattered errors of each kind.
std::pair<std::string, std::string> scattered(std::size_t length, double rate, unsigned seed) {
    // A fixed seed gives every run of the test the same text and copy.
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> letter(0, 35);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const auto draw = [&] {
        const int r = letter(gen);
        // 0 to 9 give digits and 10 to 35 give a to z.
        return char(r < 10 ? '0' + r : 'a' + r - 10);
    };
    std::string sent, copy;
    for (std::size_t i = 0; i < length; ++i) {
        // Every sixth place is a gap, and gaps are always copied as they are.
        const char c = i % 6 == 5 ? ' ' : draw();
        sent += c;
        const double x = u(gen);
        // x falls below rate for about that share of the characters: its first third gives a wrong
        // one, its second a character with an extra after it, its last a missed one.
        if (c == ' ' || x >= rate) {
            copy += c;
        } else if (x < rate / 3) {
            copy += draw();  // wrong (or by chance right)
        } else if (x < 2 * rate / 3) {
            copy += c;  // extra after it
            copy += draw();
        }  // else missed
    }
    return {sent, copy};
}

// The whole table, traced back from the end with the same preferences: a matching or wrong
// character, then a missed one, then an extra one.
std::vector<AlignedChar> fullTable(std::string_view sent, std::string_view copied) {
    const std::size_t n = sent.size();
    const std::size_t m = copied.size();
    std::vector<std::int32_t> table((n + 1) * (m + 1));
    // cost(i, j) is the fewest edits turning the first i sent characters into the first j copied
    // ones.
    const auto cost = [&](std::size_t i, std::size_t j) -> std::int32_t& {
        return table[i * (m + 1) + j];
    };
    // Far above any reachable cost, since a cell is at most i + j, yet small enough that adding 1
    // to it cannot overflow.
    constexpr std::int32_t kNever = 1 << 20;
    const auto diagonal = [&](std::size_t i, std::size_t j) {
        const char s = sent[i - 1];
        const char c = copied[j - 1];
        if (s == c) return cost(i - 1, j - 1);
        // A match costs 0 and a wrong character 1, but a gap is never set against a character on
        // the diagonal, so that pair must be a missed plus an extra.
        return (s == ' ') == (c == ' ') ? cost(i - 1, j - 1) + 1 : kNever;
    };
    for (std::size_t i = 0; i <= n; ++i) {
        for (std::size_t j = 0; j <= m; ++j) {
            // Only the origin starts at 0; every other cell takes the cheapest of its up to three
            // moves.
            std::int32_t best = i + j == 0 ? 0 : kNever;
            if (i > 0) best = std::min(best, cost(i - 1, j) + 1);
            if (j > 0) best = std::min(best, cost(i, j - 1) + 1);
            if (i > 0 && j > 0) best = std::min(best, diagonal(i, j));
            cost(i, j) = best;
        }
    }
    std::vector<AlignedChar> out;
    for (std::size_t i = n, j = m; i > 0 || j > 0;) {
        // The checks run in preference order, so among equal costs the diagonal wins, then missed,
        // and extra is the fallback that must then hold.
        if (i > 0 && j > 0 && diagonal(i, j) == cost(i, j)) {
            const char s = sent[i - 1];
            const char c = copied[j - 1];
            out.push_back({s, c, s == c ? Mark::Correct : Mark::Wrong});
            --i;
            --j;
        } else if (i > 0 && cost(i - 1, j) + 1 == cost(i, j)) {
            out.push_back({sent[--i], 0, Mark::Missed});
        } else {
            out.push_back({0, copied[--j], Mark::Extra});
        }
    }
    // The trace walks from the end to the start, so the places were collected backwards.
    std::reverse(out.begin(), out.end());
    return out;
}

// Each place as its mark and both characters, so that two alignments compare as text.
std::string spelled(const std::vector<AlignedChar>& alignment) {
    std::string out;
    for (const AlignedChar& p : alignment) {
        out += "cwmx"[static_cast<int>(p.mark)];
        // A missing side is the character 0, which std::string keeps, so each place takes exactly
        // three characters of the text.
        out += p.sent;
        out += p.copied;
    }
    return out;
}

TEST(Align, GivesTheFullTablesAlignment_OnLongCopiesWithRunsMissedOrExtra) {
    struct Shape {
        const char* name;
        std::size_t cutAt, cutLength;        // a run of the copy dropped (missed) ...
        std::size_t insertAt, insertLength;  // ... and a run of extra characters
    };
    const Shape shapes[] = {
        {"scattered only", 0, 0, 0, 0},
        {"120 missed in a row", 500, 120, 0, 0},
        {"400 missed in a row", 500, 400, 0, 0},
        {"100 extra in a row", 0, 0, 800, 100},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        // Same seed for every shape: each alters the same 1500-character text and copy with about
        // 5% errors.
        auto [sent, copy] = scattered(1500, 0.05, 7);
        // With zero lengths erase and insert do nothing; otherwise a run at 500 is cut out as
        // missed characters, or a run of e's at 800 is added as extra ones.
        copy.erase(s.cutAt, s.cutLength);
        copy.insert(s.insertAt, std::string(s.insertLength, 'e'));
        EXPECT_EQ(spelled(align(sent, copy)), spelled(fullTable(sent, copy)));
    }
}

// Short texts over a few letters and gaps have many equally cheap alignments; the choice among
// them must not depend on how many waves the trace-back keeps.
TEST(Align, GivesTheFullTablesAlignment_OnShortTextsWithManyTies) {
    std::mt19937 gen(13);
    // Alphabets with a space produce gaps, and those with few letters make many equally cheap
    // alignments.
    const std::string alphabets[] = {"ab", "ab ", "e t", "abcdefgh "};
    for (const std::string& letters : alphabets) {
        std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
        std::uniform_int_distribution<int> length(0, 30);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const auto text = [&] {
            std::string t(static_cast<std::size_t>(length(gen)), ' ');
            for (char& c : t) c = letters[pick(gen)];
            return normalise(t);
        };
        // A third of the characters copied wrong, missed or with an extra one after them.
        const auto copyOf = [&](const std::string& sent) {
            std::string copy;
            for (const char c : sent) {
                const double x = u(gen);
                // x below 0.1 types a random letter, which may by chance be right; 0.1 to 0.2
                // drops the character; 0.2 to 0.3 types it and a random extra after it; the rest
                // copy it.
                if (x >= 0.3 || x < 0.1) copy += x < 0.1 ? letters[pick(gen)] : c;
                if (x >= 0.2 && x < 0.3) copy += {c, letters[pick(gen)]};
            }
            return normalise(copy);
        };
        for (int round = 0; round < 300; ++round) {
            const std::string sent = text();
            // Odd rounds pair the text with an unrelated one, so the copy is mostly wrong, missed
            // and extra places.
            const std::string copy = round % 2 ? text() : copyOf(sent);
            const std::string expected = spelled(fullTable(sent, copy));
            // The default budget, no kept cells and a small budget must all give the same
            // alignment as the full table.
            for (const std::int64_t kept : {kKeptCells, std::int64_t{0}, std::int64_t{7}}) {
                SCOPED_TRACE(letters + " | " + sent + " | " + copy + " | kept " +
                             std::to_string(kept));
                ASSERT_EQ(spelled(align(sent, copy, kept)), expected);
            }
        }
    }
}

// Two copies whose earlier banded alignment came out one edit above the minimum.
TEST(Align, CostsTheMinimum_OnCopiesThatABandMissed) {
    const std::pair<std::string_view, std::string_view> copies[] = {
        {"\000\000\000\000\000\0001\000\000\000\000\000\000\000\000\000\000\000\000\000\000p"
         "\036\010\226\373\243\217\341\000\226\377\377`\020\000\231\000\000a@\000\006\377\350"
         "\026\026\026\026\370\370\370\370\370\370\370\370\370\371\370\370''''''''''''''''''''"
         "'''''''''''''''''''''''''''''''''''''cg \371\370\370\373\340\370\370\370&\370\370"
         "\370\370\370\370\370\270\370\370"sv,
         "\377\377\377\377\377=\377\377\377aab \376\377\377_!\000 1@ s \001\000` &&&&&&&&&&&&&"
         "&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&r,sr&&&&& x&&\372\371\371\371\371\371\371\202\255"
         "\000\0000`\000\000&&&&&&\000``\000 \206\205\340o$\\5p\001\000\177\374\252\366\2360ar"
         "is \365kpa ''''''\003\000\000\000\000\000\000\000\377\000\000\000z\377\377\036[\377n"
         "d\000&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&r,"
         "sr&&&&& x&&\372\371\371\371\371\371\371\000\000\000\000\000\000\000\352\352\352\352"
         "\352\352\352\352\352\352\352\352\352\352\352\352\352\352\234\352\234"sv},
        {"\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000"
         "\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\340\340\340"
         "\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340"
         "\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340"
         "\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340"
         "\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340"
         "\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\340\000\000\000"
         "\000p\036\377i\000\177\377\377_\260\000\346\375\357\374\252\366\236\000\000\000\000"
         "\000\000\000k\0000ar\377r\377\375\036\377\000\000\000\000\000\000\000\000\000\000"
         "\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000"
         "\000p\036\377i\000\177\377\377_\260\000\346\375\357\374\252\366\236\000\000\000\000"
         "\000\000\000k\000\366\366\366\366\366\366\366\366\366\366\366\366\366\366\366\366"
         "\366\366\366\366\3660ar\377r\377\375\036\377\377ndo$\000\000\000\000\000\000\000\004"
         "\000\000\000\000"sv,
         "\036\377i\377r\377\377\024\377ndo$\000\000\000\000\000\000\000\004\000\000\000\000\\"
         "p\036\377i\377r\377\377\024\024\024\024\024\024\024\024\001\000\000\000\000\000\000"
         "\000\024\024\024\024\024\024\024\024\024\024\024\024\024\024\024\024\024\024\024\024"
         "\024\024\024\024\024\024\024\024\024\024\024\024\024\024\024\024\024\024\024\024\024"
         "\024\024\024\024\024\024\024\024\024\024\024\024\024\024\024\024\024\024\024\024\024"
         "\024\024\024\024\024\024\024\024\024\024\024\036\377\377ndo$\\0p\001\000\177\374\252"
         "\366\2360aris l0p\001\000\177\374\252\366\236"sv},
    };
    for (const auto& [sent, copy] : copies) {
        // Only the cost is compared, so align may choose a different one of the equally cheap
        // alignments here.
        EXPECT_EQ(editDistance(align(sent, copy)), editDistance(fullTable(sent, copy)));
    }
}

}  // namespace
}  // namespace training
