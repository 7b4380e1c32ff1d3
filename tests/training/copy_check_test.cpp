/*
 * Tests checkCopy against sent and copied texts containing every kind of error, along with the
 * findings and the plain-text report built from its result. It also tests the alignment
 * underneath. A table of cases gives the expected mark string, counts and findings for each. A
 * generator of long random texts, with scattered and clustered errors, checks that the default
 * banded align reaches the same edit distance as an effectively unbanded one.
 */
#include "CopyCheck.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace training {
namespace {

// One letter per aligned place: c correct, w wrong, m missed, x extra.
std::string marksOf(const CheckResult& result) {
    std::string out;
    // The index relies on the mark enum keeping the order correct, wrong, missed, extra.
    for (const AlignedChar& p : result.alignment) out += "cwmx"[static_cast<int>(p.mark)];
    return out;
}

// marks has one letter per aligned place, including the place each gap between words takes, while
// the counts leave gaps out.
struct Case {
    const char* name;
    std::string sent;
    std::string copied;
    const char* marks;
    std::int32_t sentChars, correct, wrong, missed, extra;
    QStringList findings;
};

// Runs of whitespace, leading and trailing whitespace, and case are folded before aligning, so "ab
// cd " against "\r\nab\n\n cd \r\n" gives five places. Findings list the worst character first, in
// capitals, and give missed characters out of how often each was sent, as in "A missed 1 of 2". In
// "a gap is never a character", the gap takes a missed mark but the missed count stays 0.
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
        // Accuracy is correct over sentChars, and 0 rather than a division by zero when nothing
        // was sent.
        EXPECT_DOUBLE_EQ(r.accuracy(), c.sentChars ? double(c.correct) / c.sentChars : 0.0);
        EXPECT_EQ(findings(r), c.findings);
    }
}

TEST(CheckCopy, WritesThePlainTextResult) {
    // Here 4 correct of 7 gives 57.142…, shown with one decimal as 57.1 %, and both texts are
    // echoed in lower case.
    const CheckResult r = checkCopy("qa qb qc 5", "A QEB C 4");
    const QString text = plainText(r, {20, 15, 700, engine::OutputDevice::SoundCard});
    EXPECT_EQ(text,
              "Accuracy: 57.1 % (4 of 7 characters correct)\n"
              "Speed: 20 wpm, spacing: 15 wpm\n"
              "Wrong: 1, missed: 2, extra: 1\n"
              "Q missed 2 of 3\n5 copied as 4 once\nExtra E once\n"
              "Sent: qa qb qc 5\nCopied: a qeb c 4");
    // With nothing sent, the report opens with a notice instead of an accuracy line.
    EXPECT_TRUE(plainText(checkCopy("", "x"), {}).startsWith("Nothing has been sent yet."));
    EXPECT_TRUE(plainText(checkCopy("ab", "ab"), {}).contains("\nNo errors.\n"));
}

// A text of random groups and a copy of it with about rate scattered errors of each kind.
std::pair<std::string, std::string> scattered(std::size_t length, double rate, unsigned seed) {
    // Each position is a digit or a lower-case letter, with a space at every sixth; spaces are
    // always copied. When x falls below rate, its first third gives a wrong character, its second
    // third an extra one after the right one, and its last third a missed one.
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> letter(0, 35);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const auto draw = [&] {
        const int r = letter(gen);
        return char(r < 10 ? '0' + r : 'a' + r - 10);
    };
    std::string sent, copy;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = i % 6 == 5 ? ' ' : draw();
        sent += c;
        const double x = u(gen);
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

// The shapes add long runs of missed or extra characters, which push the best path far from the
// diagonal. align with a width of 1 << 30 is in effect the full table, and the default banded call
// must reach the same edit distance.
TEST(Align, BandFindsTheMinimumOfTheFullTable) {
    struct Shape {
        const char* name;
        std::size_t cutAt, cutLength;        // a run of the copy dropped (missed) ...
        std::size_t insertAt, insertLength;  // ... and a run of extra characters
    };
    const Shape shapes[] = {
        {"scattered only", 0, 0, 0, 0},
        {"120 missed in a row", 900, 120, 0, 0},
        {"400 missed in a row", 900, 400, 0, 0},
        {"100 extra in a row", 0, 0, 1500, 100},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        // Every shape uses the same seed, so only the cut or the insert differs between them.
        auto [sent, copy] = scattered(3000, 0.05, 7);
        copy.erase(s.cutAt, s.cutLength);
        copy.insert(s.insertAt, std::string(s.insertLength, 'e'));
        const auto banded = align(sent, copy);
        const auto full = align(sent, copy, 1 << 30);
        EXPECT_EQ(editDistance(banded), editDistance(full));
        // Every character of both texts appears once, in order.
        std::string sentBack, copyBack;
        for (const AlignedChar& p : banded) {
            if (p.sent) sentBack += p.sent;
            if (p.copied) copyBack += p.copied;
        }
        EXPECT_EQ(sentBack, sent);
        EXPECT_EQ(copyBack, copy);
    }
}

}  // namespace
}  // namespace training
