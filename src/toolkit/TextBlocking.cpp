/*
 * Computes, from character counts alone, where TextArea's blocks end: wholeLinesEnd groups short
 * lines into one insertion, while needsSplit, probeLength and chooseSplit decide whether and where
 * a long paragraph is split at a wrap.
 */
#include "toolkit/TextBlocking.h"

#include <algorithm>

namespace toolkit {

qsizetype TextBlocking::wholeLinesEnd(QStringView text, qsizetype from, qsizetype tail) const {
    qsizetype end = from;
    while (end < text.size()) {
        const qsizetype lineEnd = text.indexOf(u'\n', end);
        const qsizetype stop = lineEnd < 0 ? text.size() : lineEnd;
        // The first line is checked against the existing tail; every later line starts from an
        // empty block.
        if (tail + (stop - end) > m_split) break;
        end = lineEnd < 0 ? text.size() : lineEnd + 1;
        tail = 0;
    }
    return end;
}

bool TextBlocking::needsSplit(qsizetype tail, qsizetype piece) const {
    return tail + piece > m_split && tail <= 2 * m_split;
}

qsizetype TextBlocking::probeLength(qsizetype tail, qsizetype piece) const {
    // With the defaults and tail 3000: min(piece, 1096 + 1024 = 2120).
    return std::min(piece, std::max<qsizetype>(m_split - tail, 0) + m_lookahead);
}

std::optional<std::size_t> TextBlocking::chooseSplit(std::span<const qsizetype> lineStarts,
                                                     qsizetype tail) const {
    // The first line starts the block and the last may be cut off by the probe's end.
    std::optional<std::size_t> split;
    for (std::size_t i = 1; i + 1 < lineStarts.size(); ++i) {
        if (lineStarts[i] <= tail) continue;
        // The first start past tail is kept even beyond m_split; later ones replace it only within
        // m_split.
        if (!split || lineStarts[i] <= m_split) split = i;
        if (lineStarts[i] >= m_split) break;
    }
    return split;
}

}  // namespace toolkit
