#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

/// The one conversion of a field's text to an integer: leading blanks, an optional sign, then
/// decimal digits, or hexadecimal digits after "$", "x" or "0x" (either case); nothing may
/// follow and the value must fit in 32 signed bits.
/// Throws UserError("'<text>' is not a valid integer value") otherwise. text is UTF-8.
std::int32_t integerValue(std::string_view text);

}  // namespace engine
