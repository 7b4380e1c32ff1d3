// The copy check over any sent record and any typed copy: the alignment spells out both
// normalised texts, the counts add up to their characters (word gaps are not counted), and for
// texts short enough it is the alignment that a plain quadratic table traces back.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "training/CopyCheck.h"

namespace {

// Texts of this length or more skip the quadratic reference, so one input stays quick.
constexpr std::size_t kReferenceLength = 300;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::int32_t nonBlank(std::string_view text) {
    return static_cast<std::int32_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !isBlank(c); }));
}

// Missed and extra characters cost 1, a wrong one 1, and a word gap only ever meets a gap. The
// whole table, traced back from the end: a matching or wrong character first, then a missed
// one, then an extra one. One letter per place: c correct, w wrong, m missed, x extra.
std::string referenceMarks(std::string_view sent, std::string_view copied) {
    const std::size_t n = sent.size();
    const std::size_t m = copied.size();
    constexpr std::int32_t kNever = 1 << 20;
    std::vector<std::int32_t> table((n + 1) * (m + 1));
    const auto cost = [&](std::size_t i, std::size_t j) -> std::int32_t& {
        return table[i * (m + 1) + j];
    };
    const auto diagonal = [&](std::size_t i, std::size_t j) {
        const char s = sent[i - 1];
        const char c = copied[j - 1];
        if (s == c) return cost(i - 1, j - 1);
        return (s == ' ') == (c == ' ') ? cost(i - 1, j - 1) + 1 : kNever;
    };
    for (std::size_t j = 0; j <= m; ++j) cost(0, j) = static_cast<std::int32_t>(j);
    for (std::size_t i = 1; i <= n; ++i) {
        cost(i, 0) = static_cast<std::int32_t>(i);
        for (std::size_t j = 1; j <= m; ++j) {
            cost(i, j) = std::min(std::min(cost(i - 1, j), cost(i, j - 1)) + 1, diagonal(i, j));
        }
    }
    std::string marks;
    for (std::size_t i = n, j = m; i > 0 || j > 0;) {
        if (i > 0 && j > 0 && diagonal(i, j) == cost(i, j)) {
            marks += sent[--i] == copied[--j] ? 'c' : 'w';
        } else if (i > 0 && cost(i - 1, j) + 1 == cost(i, j)) {
            marks += 'm';
            --i;
        } else {
            marks += 'x';
            --j;
        }
    }
    return {marks.rbegin(), marks.rend()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string sentRecord = input.ConsumeRandomLengthString();
    const std::string typed = input.ConsumeRemainingBytesAsString();
    const training::CheckResult r = training::checkCopy(sentRecord, typed);

    std::string sent, copied;
    for (const training::AlignedChar& p : r.alignment) {
        const bool gapMeetsCharacter = p.mark != training::Mark::Missed &&
                                       p.mark != training::Mark::Extra &&
                                       (p.sent == ' ') != (p.copied == ' ');
        const bool markFits = p.mark != training::Mark::Correct || p.sent == p.copied;
        if (gapMeetsCharacter || !markFits) std::abort();
        if (p.mark == training::Mark::Wrong && p.sent == p.copied) std::abort();
        if (p.mark != training::Mark::Extra) sent += p.sent;
        if (p.mark != training::Mark::Missed) copied += p.copied;
    }
    if (sent != r.sent || copied != r.copied) std::abort();
    if (r.sent != training::normalise(r.sent) || r.copied != training::normalise(r.copied))
        std::abort();

    if (r.sentChars != nonBlank(sentRecord)) std::abort();
    if (r.correct + r.wrong + r.missed != r.sentChars) std::abort();
    if (r.correct + r.wrong + r.extra != nonBlank(typed)) std::abort();
    training::CharacterCounts sum;
    for (const auto& [code, counts] : r.perCharacter) {
        if (counts.correct + counts.wrong + counts.missed != counts.sent) std::abort();
        sum.sent += counts.sent;
        sum.correct += counts.correct;
        sum.wrong += counts.wrong;
        sum.missed += counts.missed;
        sum.extra += counts.extra;
    }
    if (sum.sent != r.sentChars || sum.correct != r.correct || sum.wrong != r.wrong ||
        sum.missed != r.missed || sum.extra != r.extra)
        std::abort();
    const double accuracy = r.accuracy();
    if (!(accuracy >= 0.0 && accuracy <= 1.0)) std::abort();

    if (r.sent.size() < kReferenceLength && r.copied.size() < kReferenceLength) {
        std::string marks;
        for (const training::AlignedChar& p : r.alignment) {
            marks += "cwmx"[static_cast<int>(p.mark)];
        }
        if (marks != referenceMarks(r.sent, r.copied)) std::abort();
    }
    return 0;
}
