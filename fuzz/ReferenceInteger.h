// The fields' integer rule read plainly, written apart from engine::integerValue so that the
// fuzzers can hold the real routine against it.

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fuzz {

// Blanks, a sign, "$" / "x" / "0x" for hexadecimal, digits and nothing else. Leading zeros are
// dropped first so that twelve significant digits bound every value that can still fit.
inline std::optional<std::int32_t> referenceValue(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    text.remove_prefix(first);
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::string_view digits = "0123456789";
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        digits = "0123456789abcdef";
    } else if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) {
        text.remove_prefix(1);
        digits = "0123456789abcdef";
    }
    if (text.empty()) return std::nullopt;
    std::string lower;
    for (const char c : text) {
        lower += (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (lower.find_first_not_of(digits) != std::string::npos) return std::nullopt;
    const std::size_t significant = lower.find_first_not_of('0');
    if (significant == std::string::npos) return 0;
    if (lower.size() - significant > 12) return std::nullopt;
    std::int64_t magnitude = 0;
    for (std::size_t i = significant; i < lower.size(); ++i) {
        magnitude = magnitude * static_cast<std::int64_t>(digits.size()) +
                    static_cast<std::int64_t>(digits.find(lower[i]));
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace fuzz
