#include "CopyCheck.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "PracticeText.h"

namespace training {
namespace {

constexpr std::int32_t kInfinite = std::numeric_limits<std::int32_t>::max() / 4;

enum Step : std::uint8_t { kDiagonal, kUp, kLeft };

bool isGap(char c) {
    return c == ' ' || c == '\r' || c == '\n' || c == '\t';
}

// A word gap against a character would read as a wrong character that is not one.
std::int32_t substitutionCost(char sent, char copied) {
    const std::int32_t differs = sent != copied;
    const std::int32_t gapAgainstCharacter = (sent == ' ') != (copied == ' ');
    return differs + gapAgainstCharacter * kInfinite;
}

QString times(std::int32_t n) {
    if (n == 1) return QStringLiteral("once");
    if (n == 2) return QStringLiteral("twice");
    return QStringLiteral("%1 times").arg(n);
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
        if (gap && !out.empty()) out += ' ';
        gap = false;
        out += engine::lowerCp1252(c);
    }
    return out;
}

namespace {

/// One run of the banded alignment.
struct BandRun {
    std::vector<AlignedChar> alignment;
    bool full = false;             ///< the band covered the whole table
    std::int64_t width = 0;        ///< cells per antidiagonal
    std::vector<std::int64_t> lo;  ///< the first row of each antidiagonal's band
};

BandRun bandedAlign(std::string_view sent, std::string_view copied, std::int32_t bandCells) {
    const auto n = static_cast<std::int64_t>(sent.size());
    const auto m = static_cast<std::int64_t>(copied.size());
    // Antidiagonal a holds the cells (i, j) with i + j == a; i counts sent characters, j typed
    // ones. Each antidiagonal keeps `width` cells starting at row lo[a].
    BandRun run;
    const bool full = bandCells >= std::min(n, m) + 1;
    const std::int64_t width = full ? std::min(n, m) + 1 : std::max<std::int32_t>(bandCells, 2);
    const std::int64_t last = n + m;
    run.full = full;
    run.width = width;
    run.lo.resize(static_cast<std::size_t>(last + 1));
    std::vector<std::int64_t>& lo = run.lo;
    // Left uninitialised: every cell that the trace-back reads is written first.
    const std::unique_ptr<std::uint8_t[]> steps(
        new std::uint8_t[static_cast<std::size_t>((last + 1) * width)]);
    // One padding cell at each end, so neighbours outside the band read as unreachable.
    std::vector<std::int32_t> current(static_cast<std::size_t>(width + 2), kInfinite);
    std::vector<std::int32_t> previous(current), beforePrevious(current);
    // The copy reversed, so that along an antidiagonal both texts are read forwards.
    const std::string reversed(copied.rbegin(), copied.rend());

    std::int64_t start = 0;
    for (std::int64_t a = 0; a <= last; ++a) {
        if (full) {
            start = std::max<std::int64_t>(0, a - m);
        } else if (a > 0) {
            // Move towards the cheaper end; keep the band inside the matrix and able to reach
            // the last cell.
            const bool down = previous[static_cast<std::size_t>(width)] < previous[1];
            const std::int64_t lower = std::max<std::int64_t>(0, a - m - (width - 1));
            const std::int64_t upper = std::min(a, n);
            start = std::clamp(start + (down ? 1 : 0), lower, upper);
        }
        lo[static_cast<std::size_t>(a)] = start;
        const std::int64_t first = std::max<std::int64_t>(0, a - m - start);
        const std::int64_t end = std::min(width, std::min(a, n) - start + 1);
        std::fill(current.begin(), current.begin() + first + 1, kInfinite);
        std::fill(current.begin() + end + 1, current.end(), kInfinite);
        const std::int64_t shift1 = a >= 1 ? start - lo[static_cast<std::size_t>(a - 1)] : 0;
        const std::int64_t shift2 = a >= 2 ? start - lo[static_cast<std::size_t>(a - 2)] : 0;
        std::uint8_t* stepRow = steps.get() + a * width;
        std::int32_t* out = current.data() + 1;
        const std::int32_t* up = previous.data() + shift1;        // (i - 1, j)
        const std::int32_t* left = previous.data() + shift1 + 1;  // (i, j - 1)
        const std::int32_t* diagonal = beforePrevious.data() + shift2;
        if (a == 0) {
            out[0] = 0;
        } else {
            // Cells on the first row or column have no diagonal neighbour.
            const std::int64_t inFirst = std::max(first, 1 - start);
            const std::int64_t inEnd = std::min(end, a - start);
            const auto edge = [&](std::int64_t t) {
                const bool fromUp = up[t] <= left[t];
                out[t] = (fromUp ? up[t] : left[t]) + 1;
                stepRow[t] = fromUp ? kUp : kLeft;
            };
            for (std::int64_t t = first; t < std::min(end, inFirst); ++t) edge(t);
            // i - 1 == start + t - 1 in sent; j - 1 == a - start - t - 1 is m - j in reversed.
            const char* s = sent.data() + start - 1;
            const char* r = reversed.data() + (m - a + start);
            for (std::int64_t t = std::max(first, inFirst); t < std::min(end, inEnd); ++t) {
                const std::int32_t d = diagonal[t] + substitutionCost(s[t], r[t]);
                const std::int32_t u = up[t] + 1;
                const std::int32_t l = left[t] + 1;
                const std::int32_t ul = u <= l ? u : l;
                const bool takeDiagonal = d <= ul;
                out[t] = takeDiagonal ? d : ul;
                stepRow[t] = takeDiagonal ? kDiagonal : (u <= l ? kUp : kLeft);
            }
            for (std::int64_t t = std::max(first, inEnd); t < end; ++t) edge(t);
        }
        std::swap(beforePrevious, previous);
        std::swap(previous, current);
    }

    std::vector<AlignedChar>& out = run.alignment;
    out.reserve(static_cast<std::size_t>(std::max(n, m)));
    std::int64_t i = n;
    std::int64_t j = m;
    while (i > 0 || j > 0) {
        const std::int64_t a = i + j;
        const std::uint8_t how =
            steps[static_cast<std::size_t>(a * width + i - lo[static_cast<std::size_t>(a)])];
        if (how == kDiagonal && i > 0 && j > 0) {
            const char s = sent[static_cast<std::size_t>(i - 1)];
            const char c = copied[static_cast<std::size_t>(j - 1)];
            out.push_back({s, c, s == c ? Mark::Correct : Mark::Wrong});
            --i;
            --j;
        } else if (how == kUp || j == 0) {
            out.push_back({sent[static_cast<std::size_t>(i - 1)], 0, Mark::Missed});
            --i;
        } else {
            out.push_back({0, copied[static_cast<std::size_t>(j - 1)], Mark::Extra});
            --j;
        }
    }
    std::reverse(out.begin(), out.end());
    return run;
}

/// True when the path of run passes a cell with a neighbour outside the band: a cheaper
/// path may then run outside it (a long run of missed or extra characters that the band did
/// not follow). A path clear of the edges is taken as the minimum.
bool touchesEdge(const BandRun& run, std::int64_t n, std::int64_t m) {
    if (run.full) return false;
    const std::int64_t last = n + m;
    const auto inBand = [&](std::int64_t a, std::int64_t i) {
        if (a < 0 || a > last) return false;
        const std::int64_t start = run.lo[static_cast<std::size_t>(a)];
        return i >= start && i < start + run.width;
    };
    const auto outside = [&](std::int64_t i, std::int64_t j) {
        return i >= 0 && i <= n && j >= 0 && j <= m && !inBand(i + j, i);
    };
    std::int64_t i = 0;
    std::int64_t j = 0;
    const auto atEdge = [&] {
        for (const std::int64_t di : {-1, 0, 1}) {
            for (const std::int64_t dj : {-1, 0, 1}) {
                if ((di != 0 || dj != 0) && di * dj >= 0 && outside(i + di, j + dj)) return true;
            }
        }
        return false;
    };
    if (atEdge()) return true;
    for (const AlignedChar& p : run.alignment) {
        if (p.mark != Mark::Extra) ++i;
        if (p.mark != Mark::Missed) ++j;
        if (atEdge()) return true;
    }
    return false;
}

}  // namespace

std::vector<AlignedChar> align(std::string_view sent, std::string_view copied,
                               std::int32_t bandCells) {
    // Twice the band while its path runs along an edge. The trace-back needs a byte per cell:
    // past kMaxBandBytes the widest band's result stands.
    constexpr std::int64_t kMaxBandBytes = std::int64_t{1} << 28;
    const auto n = static_cast<std::int64_t>(sent.size());
    const auto m = static_cast<std::int64_t>(copied.size());
    const std::int64_t widest = std::min(n, m) + 1;
    std::int64_t cells = std::min<std::int64_t>(std::max<std::int32_t>(bandCells, 2), widest);
    for (;;) {
        BandRun run = bandedAlign(sent, copied, static_cast<std::int32_t>(cells));
        const std::int64_t next = std::min(cells * 2, widest);
        if (next * (n + m + 1) > kMaxBandBytes || !touchesEdge(run, n, m)) {
            return std::move(run.alignment);
        }
        cells = next;
    }
}

std::int32_t editDistance(const std::vector<AlignedChar>& alignment) {
    return static_cast<std::int32_t>(
        std::count_if(alignment.begin(), alignment.end(),
                      [](const AlignedChar& p) { return p.mark != Mark::Correct; }));
}

CheckResult checkCopy(std::string_view sentRecord, std::string_view copiedCp1252) {
    CheckResult result;
    result.sent = normalise(sentRecord);
    result.copied = normalise(copiedCp1252);
    result.alignment = align(result.sent, result.copied);
    for (const AlignedChar& p : result.alignment) {
        if (p.mark == Mark::Extra) {
            if (p.copied == ' ') continue;
            ++result.extra;
            ++result.perCharacter[static_cast<std::uint8_t>(p.copied)].extra;
            continue;
        }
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

QString displayCharacter(std::uint8_t code) {
    const char c = static_cast<char>(code);
    return engine::fromCp1252(std::string_view(&c, 1)).toUpper();
}

QStringList findings(const CheckResult& result) {
    std::vector<std::pair<std::uint8_t, const CharacterCounts*>> order;
    for (const auto& [code, counts] : result.perCharacter) {
        if (counts.wrong + counts.missed > 0) order.emplace_back(code, &counts);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& x, const auto& y) {
        return x.second->wrong + x.second->missed > y.second->wrong + y.second->missed;
    });
    QStringList lines;
    for (const auto& [code, counts] : order) {
        const QString c = displayCharacter(code);
        if (counts->missed > 0) {
            lines << QStringLiteral("%1 missed %2 of %3")
                         .arg(c)
                         .arg(counts->missed)
                         .arg(counts->sent);
        }
        for (const auto& [as, n] : counts->copiedAs) {
            lines << QStringLiteral("%1 copied as %2 %3").arg(c, displayCharacter(as), times(n));
        }
    }
    for (const auto& [code, counts] : result.perCharacter) {
        if (counts.extra > 0) {
            lines << QStringLiteral("Extra %1 %2").arg(displayCharacter(code), times(counts.extra));
        }
    }
    return lines;
}

QString percent(double accuracy) {
    return QStringLiteral("%1 %").arg(accuracy * 100.0, 0, 'f', 1);
}

QString plainText(const CheckResult& result, const KeyingSettings& settings) {
    QStringList lines;
    if (result.sentChars == 0) {
        lines << QStringLiteral("Nothing has been sent yet.");
    } else {
        lines << QStringLiteral("Accuracy: %1 (%2 of %3 characters correct)")
                     .arg(percent(result.accuracy()))
                     .arg(result.correct)
                     .arg(result.sentChars);
    }
    lines << QStringLiteral("Speed: %1 wpm, spacing: %2 wpm")
                 .arg(settings.wpm)
                 .arg(settings.spacingWpm);
    lines << QStringLiteral("Wrong: %1, missed: %2, extra: %3")
                 .arg(result.wrong)
                 .arg(result.missed)
                 .arg(result.extra);
    const QStringList found = findings(result);
    if (found.isEmpty() && result.sentChars > 0) lines << QStringLiteral("No errors.");
    lines << found;
    lines << QStringLiteral("Sent: ") + engine::fromCp1252(result.sent);
    lines << QStringLiteral("Copied: ") + engine::fromCp1252(result.copied);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace training
