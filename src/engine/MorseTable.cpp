/*
 * Holds the constant Morse table: a list of 71 entries by Windows-1252 code, and a 256-slot index
 * built from it at compile time so that a lookup is one array read. Entries() hands out the list
 * itself, while Lookup answers for any byte, with NotListed for a code the list lacks.
 */
#include "engine/MorseTable.h"

#include <array>

namespace engine {

namespace {

// The view refers to a string literal, which has static storage, so the pattern stays valid for
// the program's life.
constexpr MorseEntry pattern(std::uint8_t code, std::string_view elements) {
    return {code, {MorseKind::Pattern, elements}};
}

// Letters appear only in lowercase: an uppercase code is NotListed, and step() lowercases the
// practice text before each character. Space is the one WordSpace entry, with an empty pattern.
// Some codes share a pattern (35 and 43, 228 and 230, 246 and 248), so the table maps codes to
// patterns and cannot be read backwards.
constexpr std::array<MorseEntry, 71> kEntries = {{
    {32, {MorseKind::WordSpace, {}}},
    pattern(33, "-.-.--"),    // !
    pattern(34, ".-..-."),    // "
    pattern(35, ".-.-."),     // #
    pattern(36, "...-..-"),   // $
    pattern(37, "-.-.-"),     // %
    pattern(39, ".----."),    // '
    pattern(40, "-.--."),     // (
    pattern(41, "-.--.-"),    // )
    pattern(42, "........"),  // *
    pattern(43, ".-.-."),     // +
    pattern(44, "--..--"),    // ,
    pattern(45, "-....-"),    // -
    pattern(46, ".-.-.-"),    // .
    pattern(47, "-..-."),     // /
    pattern(48, "-----"),
    pattern(49, ".----"),
    pattern(50, "..---"),
    pattern(51, "...--"),
    pattern(52, "....-"),
    pattern(53, "....."),
    pattern(54, "-...."),
    pattern(55, "--..."),
    pattern(56, "---.."),
    pattern(57, "----."),
    pattern(58, "---..."),  // :
    pattern(59, "-.-.-."),  // ;
    pattern(61, "-...-"),   // =
    pattern(63, "..--.."),  // ?
    pattern(64, ".--.-."),  // @
    pattern(91, "...-.-"),  // [
    pattern(92, ".-..."),   // backslash
    pattern(93, "...-."),   // ]
    pattern('a', ".-"),
    pattern('b', "-..."),
    pattern('c', "-.-."),
    pattern('d', "-.."),
    pattern('e', "."),
    pattern('f', "..-."),
    pattern('g', "--."),
    pattern('h', "...."),
    pattern('i', ".."),
    pattern('j', ".---"),
    pattern('k', "-.-"),
    pattern('l', ".-.."),
    pattern('m', "--"),
    pattern('n', "-."),
    pattern('o', "---"),
    pattern('p', ".--."),
    pattern('q', "--.-"),
    pattern('r', ".-."),
    pattern('s', "..."),
    pattern('t', "-"),
    pattern('u', "..-"),
    pattern('v', "...-"),
    pattern('w', ".--"),
    pattern('x', "-..-"),
    pattern('y', "-.--"),
    pattern('z', "--.."),
    pattern(228, ".-.-"),   // ä
    pattern(229, ".--.-"),  // å
    pattern(230, ".-.-"),   // æ
    pattern(231, "-.-.."),  // ç
    pattern(232, ".-..-"),  // è
    pattern(233, "..-.."),  // é
    pattern(240, "..--."),  // ð
    pattern(241, "--.--"),  // ñ
    pattern(246, "---."),   // ö
    pattern(248, "---."),   // ø
    pattern(252, "..--"),   // ü
    pattern(254, ".--.."),  // þ
}};

// Lookup runs once per sent character; a direct index keeps it trivially constant-time.
constexpr std::array<MorseCode, 256> kByCode = [] {
    std::array<MorseCode, 256> byCode;
    // Filled explicitly: GCC 12 zero-fills a braced array here and would make every
    // unlisted code a Pattern.
    byCode.fill(MorseCode{MorseKind::NotListed, {}});
    // Each code appears once in the list, so no entry overwrites another.
    for (const MorseEntry& entry : kEntries) {
        byCode[entry.code] = entry.morse;
    }
    return byCode;
}();

}  // namespace

// A uint8_t index is always within the 256 slots.
MorseCode MorseTable::Lookup(std::uint8_t code) {
    return kByCode[code];
}

// The span covers the static array and stays valid for the program's life.
std::span<const MorseEntry> MorseTable::Entries() {
    return kEntries;
}

}  // namespace engine
