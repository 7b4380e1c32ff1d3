/*
 * Tests LineBuffer, which collects appended chunks and hands out CR-LF-terminated lines through
 * takeLine, and the unterminated tail through takeRest. With a length limit, takeLine hands out
 * long lines in pieces, and lastCut reports whether the last piece was cut short. The feed helper
 * drains every complete line after each append, as ReceiveLine does, so each case checks that the
 * results do not depend on where the chunks break.
 */
#include "net/LineBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Split {
    const char* name;
    std::vector<std::string> chunks;
    // Only the line ends count: a lone CR or a lone LF stays inside the line.
    std::vector<std::string> lines;  ///< taken after all chunks arrived
    std::string rest;
};

// Feeds the chunks one by one, taking every line as soon as it is complete, like ReceiveLine.
void feed(net::LineBuffer& buffer, const std::vector<std::string>& chunks,
          std::vector<std::string>& lines) {
    for (const std::string& chunk : chunks) {
        buffer.append(chunk);
        while (auto line = buffer.takeLine()) lines.push_back(*line);
    }
}

TEST(LineBuffer, SplitsAtCrLf_WhateverTheChunking) {
    const Split cases[] = {
        {"two lines in one chunk", {"VVV\r\nTEST 1\r\n"}, {"VVV", "TEST 1"}, ""},
        {"CR LF split between chunks", {"AB\r", "\nCD\r", "\n"}, {"AB", "CD"}, ""},
        {"byte by byte", {"A", "\r", "\n", "\r", "\n"}, {"A", ""}, ""},
        {"empty lines kept", {"\r\n\r\nX\r\n"}, {"", "", "X"}, ""},
        {"lone CR and LF stay in the line", {"A\rB\nC\r\n"}, {"A\rB\nC"}, ""},
        {"CR CR LF", {"A\r\r\n"}, {"A\r"}, ""},
        {"no CR LF at the end", {"ABC"}, {}, "ABC"},
        {"trailing CR waits for its LF", {"AB\r"}, {}, "AB\r"},
        {"bytes after the last line stay", {"L1\r\nL2\r\nrest"}, {"L1", "L2"}, "rest"},
        {"NUL and high bytes", {std::string("a\0b\xE9\r\n", 6)}, {std::string("a\0b\xE9", 4)}, ""},
    };
    // A fresh buffer per case.
    for (const Split& c : cases) {
        SCOPED_TRACE(c.name);
        net::LineBuffer buffer;
        std::vector<std::string> lines;
        feed(buffer, c.chunks, lines);
        EXPECT_EQ(lines, c.lines);
        // takeRest returns whatever no CR LF has ended, including a trailing CR still waiting for
        // its LF.
        EXPECT_EQ(buffer.takeRest(), c.rest);
        // After takeRest the buffer holds nothing, so no line can appear.
        EXPECT_FALSE(buffer.takeLine());
    }
}

TEST(LineBuffer, KeepsLongLinesWhole_AcrossManySmallChunks) {
    const std::string longLine(300000, 'x');
    const std::string stream = longLine + "\r\n" + "tail\r\n";
    net::LineBuffer buffer;
    std::vector<std::string> lines;
    // 4093-byte chunks split the 300008-byte stream into 74 chunks. The long line spans all of
    // them, and "tail" sits in the last one.
    for (std::size_t at = 0; at < stream.size(); at += 4093) {
        feed(buffer, {stream.substr(at, 4093)}, lines);
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], longLine);
    EXPECT_EQ(lines[1], "tail");
}

// With a limit of 4, "abcde" comes out as "abcd" (cut) and then "e". In "abcdefgh" the CR LF right
// after "efgh" ends that piece as a line, so there is no empty extra piece, and the next "" is the
// real empty line. A CR at the cut is kept in the piece, because no LF follows it.
TEST(LineBuffer, HandsOutLinesLongerThanTheLimitInPieces_NeverAnEmptyOne) {
    const struct {
        const char* name;
        std::string stream;
        std::vector<std::string> pieces;  ///< each marked cut but the ends of lines
        std::vector<bool> cut;
    } cases[] = {
        {"line of the limit is whole", "abcd\r\n", {"abcd"}, {false}},
        {"one byte over", "abcde\r\n", {"abcd", "e"}, {true, false}},
        {"CR LF right after a piece",
         "abcdefgh\r\n\r\n",
         {"abcd", "efgh", ""},
         {true, false, false}},
        {"CR at the cut", "abc\rdefg\r\n", {"abc\r", "defg"}, {true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        net::LineBuffer buffer;
        std::vector<std::string> pieces;
        std::vector<bool> cut;
        // Byte by byte: a piece must not be handed out before it is sure to be one.
        for (const char byte : c.stream) {
            buffer.append(std::string_view(&byte, 1));
            while (auto piece = buffer.takeLine(4)) {
                pieces.push_back(*piece);
                // lastCut describes the piece just taken, so it is read before the next takeLine.
                cut.push_back(buffer.lastCut());
            }
        }
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_EQ(cut, c.cut);
    }
}

TEST(LineBuffer, FindsCrLfAcrossChunks_WhileTakenBytesAreDropped) {
    // Each chunk completes the line before it and leaves its own CR waiting for the LF.
    net::LineBuffer buffer;
    buffer.append("L0\r");
    EXPECT_FALSE(buffer.takeLine());
    // i runs from 1 to 2999. Round i supplies the LF that ends line i-1 and starts line i, so
    // exactly one line comes out per round.
    for (int i = 1; i < 3000; ++i) {
        buffer.append("\nL" + std::to_string(i) + "\r");
        ASSERT_EQ(buffer.takeLine(), "L" + std::to_string(i - 1));
        ASSERT_FALSE(buffer.takeLine());
    }
    // The last round's line and its CR are all that is left.
    EXPECT_EQ(buffer.takeRest(), "L2999\r");
}

}  // namespace
