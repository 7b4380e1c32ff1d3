/*
 * Grades a learner's copy against the sent record. Both are normalised, aligned character by
 * character, and each aligned pair is tallied into overall and per-character counts, from which
 * accuracy is correct over sent characters.
 */
#include "training/CopyCheck.h"

#include <algorithm>

#include "engine/PracticeText.h"

namespace training {
namespace {

bool isGap(char c) {
    return c == ' ' || c == '\r' || c == '\n' || c == '\t';
}

}  // namespace

double CheckResult::accuracy() const {
    return sentChars > 0 ? static_cast<double>(correct) / sentChars : 0.0;
}

std::string normalise(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size());
    bool gap = false;
    for (const char c : cp1252) {
        if (isGap(c)) {
            gap = true;
            continue;
        }
        // A space goes out only before the next non-gap character and only once something has been
        // written, so leading and trailing gaps vanish: "  A\tb \n" becomes "a b".
        if (gap && !out.empty()) out += ' ';
        gap = false;
        out += engine::lowerCp1252(c);
    }
    return out;
}

CheckResult checkCopy(std::string_view sentRecord, std::string_view copiedCp1252) {
    CheckResult result;
    result.sent = normalise(sentRecord);
    result.copied = normalise(copiedCp1252);
    result.alignment = align(result.sent, result.copied);
    for (const AlignedChar& p : result.alignment) {
        if (p.mark == Mark::Extra) {
            // A space typed where none was sent costs nothing and is not counted as extra.
            if (p.copied == ' ') continue;
            ++result.extra;
            ++result.perCharacter[static_cast<std::uint8_t>(p.copied)].extra;
            continue;
        }
        // Sent word gaps are neither counted in sentChars nor graded, so a missed or wrong space
        // never lowers accuracy.
        if (p.sent == ' ') continue;
        CharacterCounts& counts = result.perCharacter[static_cast<std::uint8_t>(p.sent)];
        ++counts.sent;
        ++result.sentChars;
        switch (p.mark) {
            case Mark::Correct:
                ++counts.correct;
                ++result.correct;
                break;
            case Mark::Wrong:
                ++counts.wrong;
                ++result.wrong;
                ++counts.copiedAs[static_cast<std::uint8_t>(p.copied)];
                break;
            case Mark::Missed:
                ++counts.missed;
                ++result.missed;
                break;
            case Mark::Extra:
                break;
        }
    }
    return result;
}

}  // namespace training
