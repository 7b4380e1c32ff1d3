#pragma once

#include <QStringView>
#include <cstddef>
#include <optional>
#include <span>

namespace toolkit {

/// Where the practice text's blocks begin and end, as TextArea keeps them: Qt lays out a
/// whole block at a time, so a long paragraph is held in blocks of about splitCharacters,
/// each ending where the view wraps a line, while short lines go in together. Pure: the
/// widget does the layout and the inserting.
class TextBlocking {
public:
    /// splitCharacters: the longest block made without a split; lookahead: characters laid
    /// out past it, so that the line starting there is whole.
    constexpr explicit TextBlocking(qsizetype splitCharacters = 4096, qsizetype lookahead = 1024)
        : m_split(splitCharacters), m_lookahead(lookahead) {}

    qsizetype splitCharacters() const { return m_split; }

    /// The end of the whole lines of text ("\n" breaks) from from that go in with one
    /// insertion, the first after a block that holds tail characters: after the last line
    /// break taken, or text's end when the rest fits; from itself when the first line would
    /// make its block longer than splitCharacters.
    qsizetype wholeLinesEnd(QStringView text, qsizetype from, qsizetype tail) const;

    /// Whether a piece of a paragraph is split on its way into a block that holds tail
    /// characters: when both together pass splitCharacters, unless the block is past twice
    /// that already (it was typed so; splitting it now would not help).
    bool needsSplit(qsizetype tail, qsizetype piece) const;

    /// How much of a piece to lay out after the tail to find the split.
    qsizetype probeLength(qsizetype tail, qsizetype piece) const;

    /// The split among lineStarts, the starts of the lines of the tail and the probe laid out
    /// as the view lays them out: a start inside the new text (past tail) that a whole line
    /// follows, the last within splitCharacters or else the first. Its index in lineStarts;
    /// nullopt when there is none.
    std::optional<std::size_t> chooseSplit(std::span<const qsizetype> lineStarts,
                                           qsizetype tail) const;

private:
    qsizetype m_split;
    qsizetype m_lookahead;
};

}  // namespace toolkit
