#include "engine/PracticeText.h"

#include <array>
#include <cstdint>

namespace engine {

namespace {

// Unicode of the bytes 0x80-0x9F. The five bytes Windows-1252 leaves undefined stand for the
// C1 controls of the same number, as Windows itself maps them, so every byte round-trips.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char kUnmappable = '?';

char encodeUnit(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
        return static_cast<char>(unit);
    }
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == unit) {
            return static_cast<char>(0x80 + i);
        }
    }
    return kUnmappable;
}

bool isLineBreak(char16_t unit) {
    return unit == u'\n' || unit == u'\r' || unit == QChar::ParagraphSeparator ||
           unit == QChar::LineSeparator;
}

}  // namespace

std::string toCp1252(const QString& widgetText) {
    std::string out;
    out.reserve(static_cast<std::size_t>(widgetText.size()) + 16);
    const qsizetype size = widgetText.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = widgetText[i].unicode();
        if (isLineBreak(unit)) {
            if (unit == u'\r' && i + 1 < size && widgetText[i + 1] == u'\n') {
                ++i;
            }
            out += "\r\n";
        } else {
            // Each UTF-16 unit is one position (a character beyond the BMP gives "??"), so the
            // length follows from the text box's own counts without a scan.
            out += encodeUnit(unit);
        }
    }
    return out;
}

QString fromCp1252(std::string_view cp1252) {
    QString out;
    out.reserve(static_cast<qsizetype>(cp1252.size()));
    for (std::size_t i = 0; i < cp1252.size(); ++i) {
        const auto byte = static_cast<unsigned char>(cp1252[i]);
        if (byte == '\r' || byte == '\n') {
            if (byte == '\r' && i + 1 < cp1252.size() && cp1252[i + 1] == '\n') {
                ++i;
            }
            out += QChar(u'\n');
        } else if (byte >= 0x80 && byte < 0xA0) {
            out += QChar(kHighControls[byte - 0x80]);
        } else {
            out += QChar(static_cast<char16_t>(byte));
        }
    }
    return out;
}

char lowerCp1252(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7)) {
        return static_cast<char>(byte + 0x20);
    }
    switch (byte) {
        case 0x8A:  // Š
        case 0x8C:  // Œ
        case 0x8E:  // Ž
            return static_cast<char>(byte + 0x10);
        case 0x9F:  // Ÿ
            return static_cast<char>(0xFF);
        default:
            return c;
    }
}

std::string lowerCp1252(std::string_view cp1252) {
    std::string out(cp1252);
    for (char& c : out) {
        c = lowerCp1252(c);
    }
    return out;
}

}  // namespace engine
