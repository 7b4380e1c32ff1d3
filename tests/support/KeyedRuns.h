#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/MorseTable.h"

namespace testsupport {

/// A stretch of samples that sound (any sample not zero) or are silent.
struct KeyedRun {
    bool sound = false;
    std::int64_t first = 0;
    std::int64_t length = 0;
};

/// The runs of sound and silence in samples, read sample by sample. A silence shorter than
/// shortestGap inside a sound is a zero crossing of its carrier and counts as sound.
template <typename Sample>
std::vector<KeyedRun> keyedRuns(std::span<const Sample> samples, std::int64_t shortestGap) {
    std::vector<KeyedRun> runs;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const bool sound = samples[i] != Sample{};
        if (runs.empty() || runs.back().sound != sound)
            runs.push_back({sound, static_cast<std::int64_t>(i), 0});
        ++runs.back().length;
    }
    std::vector<KeyedRun> merged;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const KeyedRun& run = runs[i];
        const bool crossing =
            !run.sound && run.length < shortestGap && i > 0 && i + 1 < runs.size();
        if (!merged.empty() && (crossing || merged.back().sound == run.sound)) {
            merged.back().length += run.length;
            continue;
        }
        merged.push_back(run);
    }
    return merged;
}

/// The sounding runs only.
inline std::vector<KeyedRun> soundingRuns(const std::vector<KeyedRun>& runs) {
    std::vector<KeyedRun> out;
    for (const KeyedRun& run : runs)
        if (run.sound) out.push_back(run);
    return out;
}

/// One station's keying read from its runs, from its first sound to its last: '.' and '-' for
/// marks of exactly one and three units, ' ' for a gap of three spacing units, " / " for
/// seven, nothing for one unit, and "<n>" for any other length n. tail: the samples of the
/// falling edge that sound after each mark and are taken from the gap after it.
inline std::string readKeying(const std::vector<KeyedRun>& runs, std::int64_t unit,
                              std::int64_t spacingUnit, std::int64_t tail) {
    std::string heard;
    for (const KeyedRun& run : runs) {
        if (run.sound) {
            const std::int64_t mark = run.length - tail;
            if (mark == unit) {
                heard += '.';
            } else if (mark == 3 * unit) {
                heard += '-';
            } else {
                heard += '<';
                heard += std::to_string(mark);
                heard += '>';
            }
            continue;
        }
        const std::int64_t gap = run.length + tail;
        if (gap == 7 * spacingUnit) {
            heard += " / ";
        } else if (gap == 3 * spacingUnit) {
            heard += ' ';
        } else if (gap != unit) {
            heard += '<';
            heard += std::to_string(gap);
            heard += '>';
        }
    }
    return heard;
}

/// A text as readKeying reads its keying: its characters' patterns, one space between
/// characters, " / " between words. Small letters only.
inline std::string morsePatterns(std::string_view text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        const engine::MorseCode code = engine::MorseTable::Lookup(static_cast<std::uint8_t>(c));
        if (code.kind == engine::MorseKind::WordSpace) {
            space = true;
            continue;
        }
        if (code.kind != engine::MorseKind::Pattern) continue;
        if (!out.empty()) out += space ? " / " : " ";
        space = false;
        out += code.pattern;
    }
    return out;
}

}  // namespace testsupport
