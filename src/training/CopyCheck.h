#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "training/Alignment.h"

namespace training {

/// Counts for one character (word gaps are never counted).
struct CharacterCounts {
    std::int32_t sent = 0;
    std::int32_t correct = 0;
    std::int32_t wrong = 0;
    std::int32_t missed = 0;
    std::int32_t extra = 0;                         ///< typed with nothing sent there
    std::map<std::uint8_t, std::int32_t> copiedAs;  ///< wrong ones, by what was typed instead
};

/// The outcome of checking a copy against the sent record.
struct CheckResult {
    std::string sent;    ///< the normalised sent record (Windows-1252)
    std::string copied;  ///< the normalised copy (Windows-1252)
    std::vector<AlignedChar> alignment;
    std::int32_t sentChars = 0;  ///< sent characters, word gaps not counted
    std::int32_t correct = 0;
    std::int32_t wrong = 0;
    std::int32_t missed = 0;
    std::int32_t extra = 0;
    std::map<std::uint8_t, CharacterCounts> perCharacter;  ///< by lowercase Windows-1252 code

    /// correct / sentChars, 0 when nothing was sent.
    double accuracy() const;
};

/// Lowercases (Windows-1252) and makes every run of spaces, tabs and line breaks one space,
/// with none at either end.
std::string normalise(std::string_view cp1252);

/// Checks copiedCp1252 (as typed) against the sent record (Windows-1252), case-insensitively.
/// Pure; any thread.
CheckResult checkCopy(std::string_view sentRecord, std::string_view copiedCp1252);

}  // namespace training
