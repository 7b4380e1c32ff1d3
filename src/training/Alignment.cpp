#include "training/Alignment.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>

namespace training {
namespace {

constexpr std::int32_t kUnreached = std::numeric_limits<std::int32_t>::min() / 2;

/// For one cost, the furthest row i reached on each diagonal k = j - i (kUnreached where none
/// is kept); i counts sent characters, j typed ones.
struct Wave {
    std::int32_t kLo = 0;
    std::vector<std::int32_t> rows;

    std::int32_t row(std::int32_t k) const {
        const std::int64_t t = std::int64_t{k} - kLo;
        return t >= 0 && t < static_cast<std::int64_t>(rows.size())
                   ? rows[static_cast<std::size_t>(t)]
                   : kUnreached;
    }
};

// A wrong character is one in place of another; a word gap against a character is not one.
bool substitutable(char sent, char copied) {
    return (sent == ' ') == (copied == ' ');
}

// Pieces of text of these lengths that occur nowhere in the other text bound the cost below.
// Shorter ones are nearly always present in a long text.
constexpr std::int32_t kShortestPiece = 3;
constexpr std::int32_t kLongestPiece = 7;

// For each place p of text: the most pieces of text[p..] that do not overlap and occur nowhere
// in other. Each costs at least one edit wherever the alignment puts it. The pieces of other are
// kept in a hashed bit table, where a piece may pass for present when it is not: that only
// lowers the count.
std::vector<std::int32_t> absentPieces(std::string_view text, std::string_view other) {
    const std::size_t entries = other.size() * (kLongestPiece - kShortestPiece + 1) + 1;
    const int bits = std::clamp(static_cast<int>(std::bit_width(8 * entries)), 10, 27);
    std::vector<std::uint64_t> present((std::size_t{1} << bits) / 64 + 1, 0);
    constexpr std::uint64_t kBase = 0x100000001b3ULL;
    const auto slot = [bits](std::uint64_t hash, std::int32_t length) {
        const std::uint64_t mixed =
            (hash + static_cast<std::uint64_t>(length) * 0xc2b2ae3d27d4eb4fULL) *
            0x9e3779b97f4a7c15ULL;
        return static_cast<std::size_t>(mixed >> (64 - bits));
    };
    const auto at = [](std::string_view s, std::size_t p) {
        return static_cast<std::uint64_t>(static_cast<std::uint8_t>(s[p]));
    };
    for (std::size_t p = 0; p < other.size(); ++p) {
        std::uint64_t hash = 0;
        for (std::int32_t length = 1; length <= kLongestPiece && p + length <= other.size();
             ++length) {
            hash = hash * kBase + at(other, p + length - 1);
            if (length < kShortestPiece) continue;
            const std::size_t s = slot(hash, length);
            present[s / 64] |= std::uint64_t{1} << (s % 64);
        }
    }
    // The shortest absent piece at each place, 0 for none. Pieces shorter than the one before
    // less one are part of its present prefix, so the search starts there.
    std::vector<std::int32_t> shortest(text.size(), 0);
    std::int32_t from = kShortestPiece;
    for (std::size_t p = 0; p < text.size(); ++p) {
        std::uint64_t hash = 0;
        for (std::int32_t length = 1; length <= kLongestPiece && p + length <= text.size();
             ++length) {
            hash = hash * kBase + at(text, p + length - 1);
            if (length < from) continue;
            const std::size_t s = slot(hash, length);
            if ((present[s / 64] >> (s % 64) & 1) == 0) {
                shortest[p] = length;
                break;
            }
        }
        from = shortest[p] == 0 ? kLongestPiece : std::max(kShortestPiece, shortest[p] - 1);
    }
    std::vector<std::int32_t> most(text.size() + 1, 0);
    for (std::size_t p = text.size(); p-- > 0;) {
        most[p] = most[p + 1];
        if (shortest[p] > 0) {
            most[p] = std::max(most[p], 1 + most[p + static_cast<std::size_t>(shortest[p])]);
        }
    }
    return most;
}

/// The minimum edit distance by furthest-reaching diagonals (the O(ND) method for a wrong
/// character costing 1), skipping every place whose cost so far plus a lower bound of what
/// remains exceeds the cost of an alignment already found. A place on a cheapest path is never
/// skipped, so the result and the choices of the trace-back are those of the full table.
class Aligner {
public:
    Aligner(std::string_view sent, std::string_view copied, std::int64_t keptCells)
        : m_keptCells(keptCells),
          m_sent(sent),
          m_copied(copied),
          m_n(static_cast<std::int32_t>(sent.size())),
          m_m(static_cast<std::int32_t>(copied.size())) {
        m_sentPieces = absentPieces(sent, copied);
        m_copiedPieces = absentPieces(copied, sent);
    }

    std::vector<AlignedChar> run() {
        m_limit = beamCost();
        const std::int32_t cost = forward();
        return traceBack(cost);
    }

private:
    // Diagonals kept on each side of the leading one while looking for a first alignment.
    static constexpr std::int32_t kBeam = 16;

    std::int32_t slide(std::int32_t i, std::int32_t k) const {
        while (i < m_n && i + k < m_m && m_sent[i] == m_copied[i + k]) ++i;
        return i;
    }

    // At least the cost of aligning what follows (i, i + k): the difference of the remaining
    // lengths, and the pieces still ahead in either text that occur nowhere in the other.
    std::int32_t restBound(std::int32_t i, std::int32_t k) const {
        const std::int32_t lengths = std::abs(m_m - m_n - k);
        return std::max(lengths, std::max(m_sentPieces[static_cast<std::size_t>(i)],
                                          m_copiedPieces[static_cast<std::size_t>(i + k)]));
    }

    bool reachedEnd(const Wave& wave) const { return wave.row(m_m - m_n) == m_n; }

    // The wave of cost from that of cost - 1. Each place kept is one that the cost reaches
    // (a neighbour one step off, then matching characters), and every place of a cheapest
    // path stays reachable this way.
    Wave advance(const Wave& prev, std::int32_t cost) {
        // prev's rows with an unreached diagonal on either side: padded[k - prev.kLo + 2].
        const auto size = static_cast<std::int32_t>(prev.rows.size());
        m_padded.assign(static_cast<std::size_t>(size + 4), kUnreached);
        std::copy(prev.rows.begin(), prev.rows.end(), m_padded.begin() + 2);
        Wave next;
        next.kLo = std::max(prev.kLo - 1, -m_n);
        const std::int32_t kHi = std::min(prev.kLo + size, m_m);
        next.rows.assign(static_cast<std::size_t>(kHi - next.kLo + 1), kUnreached);
        const std::int32_t* around = m_padded.data() + 2;
        for (std::int32_t k = next.kLo; k <= kHi; ++k) {
            const std::int32_t t = k - prev.kLo;
            const std::int32_t same = around[t];
            const bool wrong = same >= 0 && same < m_n && same + k < m_m &&
                               substitutable(m_sent[same], m_copied[same + k]);
            // The same diagonal with one wrong character, one sent character missed after the
            // diagonal above, or one typed character extra after the one beside.
            const std::int32_t missed = std::min(around[t + 1] + 1, m_n);
            const std::int32_t extra = std::min(around[t - 1], m_m - k);
            std::int32_t best = std::max(same + wrong, std::max(missed, extra));
            if (best < 0) continue;
            best = slide(best, k);
            if (cost + restBound(best, k) <= m_limit) {
                next.rows[static_cast<std::size_t>(k - next.kLo)] = best;
            }
        }
        const auto first = std::find_if(next.rows.begin(), next.rows.end(),
                                        [](std::int32_t r) { return r != kUnreached; });
        const auto last = std::find_if(next.rows.rbegin(), next.rows.rend(), [](std::int32_t r) {
                              return r != kUnreached;
                          }).base();
        next.kLo += static_cast<std::int32_t>(first - next.rows.begin());
        next.rows.erase(last, next.rows.end());
        next.rows.erase(next.rows.begin(), first);
        return next;
    }

    Wave start() const { return {0, {slide(0, 0)}}; }

    // The cost of some alignment, following only the diagonals near the one that leads.
    std::int32_t beamCost() {
        m_limit = std::numeric_limits<std::int32_t>::max() / 2;
        const std::int32_t most = m_n + m_m;
        Wave wave = start();
        std::int32_t cost = 0;
        while (!reachedEnd(wave) && cost < most) {
            wave = advance(wave, ++cost);
            std::size_t lead = 0;
            for (std::size_t t = 1; t < wave.rows.size(); ++t) {
                if (2 * wave.rows[t] + static_cast<std::int32_t>(t) >
                    2 * wave.rows[lead] + static_cast<std::int32_t>(lead)) {
                    lead = t;
                }
            }
            const std::size_t from = lead > kBeam ? lead - kBeam : 0;
            const std::size_t to = std::min(wave.rows.size(), lead + kBeam + 1);
            wave.rows.erase(wave.rows.begin() + static_cast<std::ptrdiff_t>(to), wave.rows.end());
            wave.rows.erase(wave.rows.begin(),
                            wave.rows.begin() + static_cast<std::ptrdiff_t>(from));
            wave.kLo += static_cast<std::int32_t>(from);
        }
        return std::min(cost, most);
    }

    std::int32_t forward() {
        m_waves.clear();
        m_waves.push_back(start());
        m_stride = 1;
        std::int64_t cells = 1;
        Wave wave = m_waves.back();
        std::int32_t cost = 0;
        while (!reachedEnd(wave)) {
            wave = advance(wave, ++cost);
            if (cost % m_stride == 0) {
                cells += static_cast<std::int64_t>(wave.rows.size());
                m_waves.push_back(wave);
            } else {
                m_waves.emplace_back();
            }
            if (cells > m_keptCells && m_stride <= cost) {
                m_stride *= 2;
                cells = 0;
                for (std::size_t s = 0; s < m_waves.size(); ++s) {
                    if (s % static_cast<std::size_t>(m_stride) != 0) {
                        m_waves[s] = Wave{};
                    } else {
                        cells += static_cast<std::int64_t>(m_waves[s].rows.size());
                    }
                }
            }
        }
        return cost;
    }

    // The wave of cost, computed again from the last kept one where it was not kept.
    const Wave& wave(std::int32_t cost) {
        const auto s = static_cast<std::size_t>(cost);
        if (!m_waves[s].rows.empty()) return m_waves[s];
        if (cost < m_segmentFrom ||
            cost >= m_segmentFrom + static_cast<std::int32_t>(m_segment.size())) {
            const std::int32_t kept = cost - cost % m_stride;
            m_segment.clear();
            m_segment.reserve(static_cast<std::size_t>(cost - kept));
            m_segmentFrom = kept + 1;
            const Wave* prev = &m_waves[static_cast<std::size_t>(kept)];
            for (std::int32_t c = kept + 1; c <= cost; ++c) {
                m_segment.push_back(advance(*prev, c));
                prev = &m_segment.back();
            }
        }
        return m_segment[static_cast<std::size_t>(cost - m_segmentFrom)];
    }

    // From the end back to the start, a matching character first, then a wrong one, a missed
    // one and an extra one, whichever is on a cheapest path.
    std::vector<AlignedChar> traceBack(std::int32_t cost) {
        std::vector<AlignedChar> out;
        out.reserve(static_cast<std::size_t>(std::max(m_n, m_m)));
        std::int32_t i = m_n;
        std::int32_t j = m_m;
        while (i > 0 || j > 0) {
            if (i > 0 && j > 0 && m_sent[i - 1] == m_copied[j - 1]) {
                out.push_back({m_sent[i - 1], m_copied[j - 1], Mark::Correct});
                --i;
                --j;
                continue;
            }
            const Wave& before = wave(cost - 1);
            const std::int32_t k = j - i;
            if (i > 0 && j > 0 && substitutable(m_sent[i - 1], m_copied[j - 1]) &&
                before.row(k) >= i - 1) {
                out.push_back({m_sent[i - 1], m_copied[j - 1], Mark::Wrong});
                --i;
                --j;
            } else if (i > 0 && before.row(k + 1) >= i - 1) {
                out.push_back({m_sent[i - 1], 0, Mark::Missed});
                --i;
            } else {
                out.push_back({0, m_copied[j - 1], Mark::Extra});
                --j;
            }
            --cost;
        }
        std::reverse(out.begin(), out.end());
        return out;
    }

    // Waves kept for the trace-back: every one while they fit, then every stride-th.
    std::int64_t m_keptCells;
    std::string_view m_sent;
    std::string_view m_copied;
    std::int32_t m_n;
    std::int32_t m_m;
    std::vector<std::int32_t> m_sentPieces;
    std::vector<std::int32_t> m_copiedPieces;
    std::int32_t m_limit = 0;
    std::vector<Wave> m_waves;
    std::int32_t m_stride = 1;
    std::vector<Wave> m_segment;
    std::vector<std::int32_t> m_padded;
    std::int32_t m_segmentFrom = 0;
};

}  // namespace

std::vector<AlignedChar> align(std::string_view sent, std::string_view copied,
                               std::int64_t keptCells) {
    return Aligner(sent, copied, keptCells).run();
}

std::int32_t editDistance(const std::vector<AlignedChar>& alignment) {
    return static_cast<std::int32_t>(
        std::count_if(alignment.begin(), alignment.end(),
                      [](const AlignedChar& p) { return p.mark != Mark::Correct; }));
}

}  // namespace training
