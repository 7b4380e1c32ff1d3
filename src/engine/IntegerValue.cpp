/*
 * Converts a field's text to a signed 32-bit integer, taking leading blanks, a sign and decimal or
 * hexadecimal digits, and throws UserError for anything else.
 */
#include "engine/IntegerValue.h"

#include <cstdint>
#include <string>

#include "engine/UserError.h"

namespace engine {

namespace {

// Hex letters are refused in base 10 by the final test: 'a' gives 10, which is not below 10, so
// the result is -1.
int digitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value < base ? value : -1;
}

}  // namespace

std::int32_t integerValue(std::string_view text) {
    const auto fail = [text]() {
        return UserError("'" + std::string(text) + "' is not a valid integer value");
    };

    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    int base = 10;
    const std::string_view rest = text.substr(pos);
    // The prefix comes after the sign, so "-$1F" gives -31; "0x" cannot be caught by the first
    // test because it starts with '0'.
    if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X')) {
        base = 16;
        pos += 1;
    } else if (rest.starts_with("0x") || rest.starts_with("0X")) {
        base = 16;
        pos += 2;
    }
    // Empty text, blanks only, a lone sign or a lone prefix ends here with no digit.
    if (pos == text.size()) {
        throw fail();
    }

    // The magnitude may reach 2^31 for the most negative value; stopping there keeps the
    // accumulator from overflowing however many digits follow.
    constexpr std::int64_t limit = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = digitValue(text[pos], base);
        if (digit < 0) {
            throw fail();
        }
        magnitude = magnitude * base + digit;
        if (magnitude > limit) {
            throw fail();
        }
    }
    // "-2147483648" ends at magnitude 2^31 and passes; "2147483648" reaches the same magnitude and
    // is refused.
    if (!negative && magnitude == limit) {
        throw fail();
    }
    // Negating in 64 bits before narrowing keeps -2^31 representable.
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace engine
