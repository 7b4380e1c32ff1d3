/*
 * Checks MorseTable against a transcribed table of 71 rows keyed by byte code, where each pattern
 * is a string of '.' and '-' and its element count is given separately. Entries must list exactly
 * the table's codes in ascending order. For all 256 byte values, Lookup must give NotListed for
 * codes outside the table, WordSpace for the space, and the exact pattern for every other code.
 * Two smaller tests pin unlisted characters and codes that share a pattern.
 */
#include "engine/MorseTable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace engine {
namespace {

// One row per listed code. The elements field repeats the pattern's length, so a mistyped pattern
// fails twice.
struct Row {
    int code;
    std::string pattern;
    std::size_t elements;
};

// The published table, transcribed row by row (the space row holds no pattern).
const Row kPublished[] = {
    {32, "", 0},       {33, "-.-.--", 6}, {34, ".-..-.", 6}, {35, ".-.-.", 5},  {36, "...-..-", 7},
    {37, "-.-.-", 5},  {39, ".----.", 6}, {40, "-.--.", 5},  {41, "-.--.-", 6}, {42, "........", 8},
    {43, ".-.-.", 5},  {44, "--..--", 6}, {45, "-....-", 6}, {46, ".-.-.-", 6}, {47, "-..-.", 5},
    {48, "-----", 5},  {49, ".----", 5},  {50, "..---", 5},  {51, "...--", 5},  {52, "....-", 5},
    {53, ".....", 5},  {54, "-....", 5},  {55, "--...", 5},  {56, "---..", 5},  {57, "----.", 5},
    {58, "---...", 6}, {59, "-.-.-.", 6}, {61, "-...-", 5},  {63, "..--..", 6}, {64, ".--.-.", 6},
    {91, "...-.-", 6}, {92, ".-...", 5},  {93, "...-.", 5},  {97, ".-", 2},     {98, "-...", 4},
    {99, "-.-.", 4},   {100, "-..", 3},   {101, ".", 1},     {102, "..-.", 4},  {103, "--.", 3},
    {104, "....", 4},  {105, "..", 2},    {106, ".---", 4},  {107, "-.-", 3},   {108, ".-..", 4},
    {109, "--", 2},    {110, "-.", 2},    {111, "---", 3},   {112, ".--.", 4},  {113, "--.-", 4},
    {114, ".-.", 3},   {115, "...", 3},   {116, "-", 1},     {117, "..-", 3},   {118, "...-", 4},
    {119, ".--", 3},   {120, "-..-", 4},  {121, "-.--", 4},  {122, "--..", 4},  {228, ".-.-", 4},
    {229, ".--.-", 5}, {230, ".-.-", 4},  {231, "-.-..", 5}, {232, ".-..-", 5}, {233, "..-..", 5},
    {240, "..--.", 5}, {241, "--.--", 5}, {246, "---.", 4},  {248, "---.", 4},  {252, "..--", 4},
    {254, ".--..", 5},
};

TEST(MorseTable, MatchesPublishedTable_ForEveryCode) {
    // The std::map catches duplicate codes, since a repeat would shrink it below 71, and it
    // iterates in ascending code order for the comparison with Entries.
    std::map<int, const Row*> published;
    for (const Row& row : kPublished) {
        published[row.code] = &row;
    }
    ASSERT_EQ(published.size(), 71u);

    const auto entries = MorseTable::Entries();
    // Both sizes are asserted first, so the expected iterator never runs past the map's end in the
    // loop below.
    ASSERT_EQ(entries.size(), 71u);
    auto expected = published.begin();
    for (const MorseEntry& entry : entries) {
        SCOPED_TRACE(static_cast<int>(entry.code));
        EXPECT_EQ(entry.code, expected->first);  // same rows, ascending
        ++expected;
    }

    // Covers every byte value, not only the listed ones, so a stray entry for an unlisted code
    // also fails.
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        const MorseCode morse = MorseTable::Lookup(static_cast<std::uint8_t>(code));
        const auto row = published.find(code);
        if (row == published.end()) {
            EXPECT_EQ(morse.kind, MorseKind::NotListed);
            EXPECT_TRUE(morse.pattern.empty());
        } else if (code == ' ') {
            EXPECT_EQ(morse.kind, MorseKind::WordSpace);
            EXPECT_TRUE(morse.pattern.empty());
        } else {
            EXPECT_EQ(morse.kind, MorseKind::Pattern);
            EXPECT_EQ(morse.pattern, row->second->pattern);
            EXPECT_EQ(morse.pattern.size(), row->second->elements);
        }
    }
}

TEST(MorseTable, Lookup_GivesNotListed_ForUppercaseControlAndUnlistedPunctuation) {
    // Capital letters are not in the table, so a lookup of 'A' gives NotListed, as do CR, LF and
    // the punctuation the table leaves out.
    for (const char c : std::string("<>&A^_`{|}~\r\n")) {
        SCOPED_TRACE(static_cast<int>(c));
        EXPECT_EQ(MorseTable::Lookup(static_cast<std::uint8_t>(c)).kind, MorseKind::NotListed);
    }
}

TEST(MorseTable, Lookup_GivesShortestLongestAndSharedPatterns) {
    // 'e' and 't' have one element and '*' has eight, the shortest and longest patterns in the
    // table. Distinct codes may share one pattern, as each pair below shows.
    EXPECT_EQ(MorseTable::Lookup('e').pattern, ".");
    EXPECT_EQ(MorseTable::Lookup('t').pattern, "-");
    EXPECT_EQ(MorseTable::Lookup('*').pattern, "........");
    EXPECT_EQ(MorseTable::Lookup('#').pattern, MorseTable::Lookup('+').pattern);
    EXPECT_EQ(MorseTable::Lookup(0xE4).pattern, MorseTable::Lookup(0xE6).pattern);  // ä æ
    EXPECT_EQ(MorseTable::Lookup(0xF6).pattern, MorseTable::Lookup(0xF8).pattern);  // ö ø
}

}  // namespace
}  // namespace engine
