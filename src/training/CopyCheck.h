#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "CopyRecord.h"

namespace training {

/// How one place of the alignment was copied.
enum class Mark : std::uint8_t {
    Correct,  ///< the sent character was typed
    Wrong,    ///< another character was typed in its place
    Missed,   ///< nothing was typed for the sent character
    Extra,    ///< a typed character with nothing sent there
};

/// One place of the alignment of the copy with the sent record.
struct AlignedChar {
    char sent;    ///< sent character (' ' for a word gap), 0 for an extra one
    char copied;  ///< typed character (' ' for a word gap), 0 for a missed one
    Mark mark;
};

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

/// Diagonal places that the alignment keeps for its trace-back before it thins them out (64 MiB).
inline constexpr std::int64_t kKeptCells = std::int64_t{1} << 24;

/// Aligns copied with sent (both normalised) by a minimum edit distance: a wrong, missed or
/// extra character costs 1 and a word gap is never matched with a character. Among equally
/// cheap alignments, read from the end, a matching or wrong character is preferred to a missed
/// one and a missed one to an extra one. Time: (n + m) * D for D edits at worst, about D^2 for
/// a copy unrelated to the text, close to n + m when the errors are scattered (only places that
/// may lie on a cheapest path are computed). The trace-back keeps the furthest place reached on
/// each diagonal for every cost while they fit in keptCells (4 bytes each), then only every
/// second, fourth ... cost, and computes the others again.
std::vector<AlignedChar> align(std::string_view sent, std::string_view copied,
                               std::int64_t keptCells = kKeptCells);

/// The edit distance of an alignment.
std::int32_t editDistance(const std::vector<AlignedChar>& alignment);

/// Checks copiedCp1252 (as typed) against the sent record (Windows-1252), case-insensitively.
CheckResult checkCopy(std::string_view sentRecord, std::string_view copiedCp1252);

/// How a character is shown to the learner: capitals, so "q" is "Q".
QString displayCharacter(std::uint8_t code);

/// Per-character findings, the characters with the most errors first: "Q missed 2 of 3",
/// "5 copied as 4 once", "Extra E twice".
QStringList findings(const CheckResult& result);

/// "92.0 %": an accuracy (0 to 1) as a percentage.
QString percent(double accuracy);

/// The whole result as plain lines for a screen reader: accuracy, speed and spacing, counts,
/// findings, then the sent and the copied text.
QString plainText(const CheckResult& result, const KeyingSettings& settings);

}  // namespace training
