#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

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

/// Diagonal places that the alignment keeps for its trace-back before it thins them out (64 MiB).
inline constexpr std::int64_t kKeptCells = std::int64_t{1} << 24;

/// Aligns copied with sent (both normalised) by a minimum edit distance: a wrong, missed or
/// extra character costs 1 and a word gap is never matched with a character. Among equally
/// cheap alignments, read from the end, a matching or wrong character is preferred to a missed
/// one and a missed one to an extra one. Time: (n + m) * D for D edits at worst, about D^2 for
/// a copy unrelated to the text, close to n + m when the errors are scattered (only places that
/// may lie on a cheapest path are computed). The trace-back keeps the furthest place reached on
/// each diagonal for every cost while they fit in keptCells (4 bytes each), then only every
/// second, fourth ... cost, and computes the others again. Pure; any thread.
std::vector<AlignedChar> align(std::string_view sent, std::string_view copied,
                               std::int64_t keptCells = kKeptCells);

/// The edit distance of an alignment.
std::int32_t editDistance(const std::vector<AlignedChar>& alignment);

}  // namespace training
