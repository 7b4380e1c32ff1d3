#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace engine {

enum class MorseKind { Pattern, WordSpace, NotListed };

/// What the keying engine sends for one character.
struct MorseCode {
    MorseKind kind = MorseKind::NotListed;
    std::string_view pattern;  ///< elements in sending order: '.' a dot, '-' a dash
};

/// One row of the table.
struct MorseEntry {
    std::uint8_t code;  ///< Windows-1252 code of the (lowercase) character
    MorseCode morse;
};

/// The constant Morse code table: 71 entries (the word space and 70 patterns).
class MorseTable {
public:
    /// The code for a Windows-1252 character; never fails, no side effects.
    static MorseCode Lookup(std::uint8_t code);
    /// Every entry in ascending order of code.
    static std::span<const MorseEntry> Entries();
};

}  // namespace engine
