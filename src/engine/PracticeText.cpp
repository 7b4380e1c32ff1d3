#include "PracticeText.h"

namespace engine {

std::string toCp1252(const QString& widgetText) {
    std::string out;
    for (QChar c : widgetText) {
        if (c == u'\n' || c == QChar(0x2029)) out += "\r\n";
        else if (c.unicode() < 0x100) out += static_cast<char>(c.unicode());
        else out += '?';
    }
    return out;
}

QString fromCp1252(std::string_view cp1252) {
    QString out;
    for (std::size_t i = 0; i < cp1252.size(); ++i) {
        if (cp1252[i] == '\r' && i + 1 < cp1252.size() && cp1252[i + 1] == '\n') {
            out += u'\n';
            ++i;
        } else {
            out += QChar(static_cast<unsigned char>(cp1252[i]));
        }
    }
    return out;
}

char lowerCp1252(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerCp1252(std::string_view cp1252) {
    std::string out(cp1252);
    for (char& c : out) c = lowerCp1252(c);
    return out;
}

}  // namespace engine
