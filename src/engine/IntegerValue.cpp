#include "IntegerValue.h"

#include <cctype>
#include <cstdint>
#include <string>

#include "UserError.h"

namespace engine {

std::int32_t integerValue(std::string_view text) {
    const auto fail = [&]() { return UserError("'" + std::string(text) + "' is not a valid integer value"); };
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    }
    if (i == text.size()) throw fail();
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int digit = -1;
        if (std::isdigit(c)) digit = c - '0';
        else if (base == 16 && std::isxdigit(c)) digit = std::tolower(c) - 'a' + 10;
        if (digit < 0) throw fail();
        value = value * base + digit;
        if (value > (std::int64_t{1} << 32)) throw fail();
    }
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) throw fail();
    return static_cast<std::int32_t>(value);
}

}  // namespace engine
