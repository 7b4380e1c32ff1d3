/*
 * Checks the conversions between widget text, held as a QString, and the Windows-1252 bytes the
 * engine works on, plus lowerCp1252, the byte-wise lowercasing. toCp1252 turns every line-break
 * form into CR LF and writes one byte per UTF-16 unit, so positions after an unmappable character
 * stay aligned. fromCp1252 turns each break back into a single newline. Round-trip and per-byte
 * tests cover all 256 byte values except CR and LF, which both directions rewrite.
 */
#include "engine/PracticeText.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

using namespace Qt::StringLiterals;

// Each break form counts once: a lone CR, a lone LF, CR LF, U+2028 and U+2029 each become one CR
// LF. So "\r\r\n" is a lone CR followed by a CR LF and gives two breaks, and "\n\r" likewise gives
// two.
TEST(ToCp1252, ConvertsWidgetText_WithCrLfBreaksAndOneBytePerCodePoint) {
    const struct {
        QString widget;
        std::string cp1252;
    } cases[] = {
        {u"ab\nc"_s, "ab\r\nc"},
        {u"ab\r\nc"_s, "ab\r\nc"},
        {u"ab\rc"_s, "ab\r\nc"},
        {u"ab\u2029c"_s, "ab\r\nc"},
        {u"ab\u2028c"_s, "ab\r\nc"},
        {u"\n\n"_s, "\r\n\r\n"},
        {u"\r\r\n"_s, "\r\n\r\n"},
        {u"\n\r"_s, "\r\n\r\n"},
        {u"caf\u00e9 \u00ff\u00a0"_s, "caf\xe9 \xff\xa0"},
        {u"\u20ac\u0160\u0152\u017d\u0178\u2019\u2122"_s, "\x80\x8a\x8c\x8e\x9f\x92\x99"},
        // The five bytes Windows-1252 leaves undefined come back from their C1 controls.
        {u"\u0081\u008d\u008f\u0090\u009d"_s, "\x81\x8d\x8f\x90\x9d"},
        // Not in Windows-1252: one '?' per UTF-16 unit, so what follows keeps its position.
        {u"a\u4e2db"_s, "a?b"},
        {u"\u0080\u0100\u03a9"_s, "???"},
        {u"a\U0001F600b"_s, "a??b"},
        {u"a"_s + QChar(0xD800) + u"b"_s, "a?b"},
        {u"a"_s + QChar(0xDC00), "a?"},
        {QString(QChar(0)) + u"x"_s, std::string("\0x", 2)},
        {u""_s, ""},
    };
    // The NUL case builds its expected string with an explicit length of 2, so the NUL is kept as
    // a byte and not taken as the end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.widget.toStdString());
        EXPECT_EQ(toCp1252(c.widget), c.cp1252);
    }
}

// fromCp1252 folds CR LF, a lone CR and a lone LF alike into one '\n'.
TEST(FromCp1252, GivesWidgetText_WithNewlineBreaks) {
    const struct {
        std::string cp1252;
        QString widget;
    } cases[] = {
        {"ab\r\nc", u"ab\nc"_s},
        {"ab\rc\nd", u"ab\nc\nd"_s},
        {"\r\n\r\n", u"\n\n"_s},
        {"\x80\x8a\x9f\xe9\xff", u"\u20ac\u0160\u0178\u00e9\u00ff"_s},
        {"", u""_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cp1252);
        EXPECT_EQ(fromCp1252(c.cp1252), c.widget);
    }
}

// CR and LF are left out because a lone CR would come back as CR LF. Every other byte maps to one
// UTF-16 unit and back to itself, which the size check confirms.
TEST(FromCp1252, RoundTripsEveryByteExceptLineBreaks) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        if (byte != '\r' && byte != '\n') {
            all += static_cast<char>(byte);
        }
    }
    const QString widget = fromCp1252(all);
    EXPECT_EQ(widget.size(), static_cast<qsizetype>(all.size()));
    EXPECT_EQ(toCp1252(widget), all);
}

TEST(LowerCp1252, LowersExactlyTheCapitalsUnicodeLowers) {
    // Unicode's own case mapping, through the conversions, is the reference for every byte.
    for (int byte = 0; byte < 256; ++byte) {
        if (byte == '\r' || byte == '\n') {
            continue;
        }
        SCOPED_TRACE(byte);
        const std::string one(1, static_cast<char>(byte));
        // QString::toLower is the reference. A byte whose Unicode lowercase is itself comes back
        // unchanged, so lowerCp1252 must lower exactly the bytes Unicode lowers.
        const std::string unicodeLower = toCp1252(fromCp1252(one).toLower());
        EXPECT_EQ(std::string(1, lowerCp1252(static_cast<char>(byte))), unicodeLower);
    }
}

TEST(LowerCp1252, LowersWholeText_LeavingOtherBytesAlone) {
    // Letters and bytes above 127 are lowered where Unicode lowers them; digits, punctuation,
    // spaces and CR LF pass through.
    EXPECT_EQ(lowerCp1252("HeLLo \x8a\x8c\x8e\x9f\xc0\xd7\xde\xdf 9!\r\n"),
              "hello \x9a\x9c\x9e\xff\xe0\xd7\xfe\xdf 9!\r\n");
}

}  // namespace
}  // namespace engine
