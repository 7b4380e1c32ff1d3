#include "toolkit/TextBlocking.h"

#include <gtest/gtest.h>

#include <QString>
#include <vector>

namespace toolkit {
namespace {

// Blocks of 10 characters, laid out 4 past that: small enough to write the cases by hand.
constexpr TextBlocking kSmall(10, 4);

TEST(TextBlocking, WholeLines_GoInTogetherWhileEachBlockStaysWithinTheSplitSize) {
    struct Case {
        const char* text;
        qsizetype from, tail;
        qsizetype end;
    };
    const Case cases[] = {
        {"abc\ndef\n", 0, 0, 8},           // every line fits
        {"abc\ndef", 0, 0, 7},             // and the last needs no break
        {"abcdefghij", 0, 0, 10},          // exactly the split size
        {"abcdefghijk", 0, 0, 0},          // one past it: nothing goes in whole
        {"abc\n", 0, 8, 0},                // the tail counts for the first line
        {"abc\n0123456789\n", 0, 7, 15},   // and only for the first
        {"abc\n0123456789X\nz", 0, 0, 4},  // a long line stops the run before it
        {"abc\n0123456789X\nz", 4, 0, 4},  // from inside the text
        {"abc\ndefg\nhi", 4, 0, 11},
        {"", 0, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kSmall.wholeLinesEnd(QString::fromLatin1(c.text), c.from, c.tail), c.end);
    }
}

TEST(TextBlocking, APieceIsSplit_WhenItsBlockWouldPassTheSplitSize) {
    struct Case {
        qsizetype tail, piece;
        bool split;
        qsizetype probe;
    };
    const Case cases[] = {
        {0, 10, false, 10},  // fits
        {5, 5, false, 5},
        {5, 6, true, 6},      // one past: the whole piece is short enough to lay out
        {0, 100, true, 14},   // the split size and the lookahead
        {7, 100, true, 7},    // what is left of the split size, and the lookahead
        {20, 1, true, 1},     // a block at twice the split size still takes a split
        {21, 100, false, 4},  // past it, the block was typed that long: no split helps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tail << " + " << c.piece);
        EXPECT_EQ(kSmall.needsSplit(c.tail, c.piece), c.split);
        EXPECT_EQ(kSmall.probeLength(c.tail, c.piece), c.probe);
    }
}

TEST(TextBlocking, TheSplitIsTheLastLineStartWithinTheSizeInsideTheNewText) {
    struct Case {
        const char* name;
        std::vector<qsizetype> starts;  // of the laid out lines
        qsizetype tail;
        std::optional<std::size_t> line;
    };
    const Case cases[] = {
        {"last start within the size", {0, 5, 9, 12, 16}, 3, 2},
        {"a start at the size itself", {0, 4, 10, 13, 18}, 0, 2},
        {"none within: the first beyond", {0, 14, 20, 30}, 3, 1},
        {"starts inside the tail are not the new text's", {0, 2, 4, 8, 12}, 4, 3},
        {"only the tail's lines", {0, 2, 3, 20}, 5, std::nullopt},
        {"the last line may be cut off by the probe", {0, 8}, 0, std::nullopt},
        {"one line", {0}, 0, std::nullopt},
        {"nothing laid out", {}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kSmall.chooseSplit(c.starts, c.tail), c.line);
    }
}

}  // namespace
}  // namespace toolkit
