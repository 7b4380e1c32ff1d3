/*
 * Checks integerValue, which converts a field's text into a 32-bit signed integer and either
 * returns the value or throws UserError. The first table fixes what is accepted: leading spaces
 * but not tabs or trailing blanks, one optional sign, and decimal digits or a hex prefix of $, x
 * or 0x in either case, for values inside the int32 range only. The second test fixes the failure
 * message, which quotes the text byte for byte.
 */
#include "engine/IntegerValue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "engine/UserError.h"

namespace engine {
namespace {

// The sign comes before the hex prefix, so "-$10" is -16 while "$-10" fails. Hex digits without a
// prefix, as in "1F", fail. The range is checked on the signed value, so "-$80000000" gives
// INT32_MIN, but "$80000000" and "$FFFFFFFF" fail rather than wrap.
TEST(IntegerValue, ConvertsOrRejects_FieldTexts) {
    const struct {
        std::string text;
        std::optional<std::int32_t> value;  // nullopt: the conversion fails
    } cases[] = {
        {"12", 12},
        {" 12", 12},
        {"   -12", -12},
        {"+7", 7},
        {"-3", -3},
        {"-0", 0},
        {"000000000000000000000042", 42},
        {"$F", 15},
        {"$ff", 255},
        {"x1f", 31},
        {"X1F", 31},
        {"0X1F", 31},
        {"0x1f", 31},
        {"-$10", -16},
        {"+x10", 16},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$7FFFFFFF", 2147483647},
        {"-$80000000", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"$80000000", std::nullopt},
        {"$FFFFFFFF", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"12 ", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"1001x", std::nullopt},
        {"1 2", std::nullopt},
        {"\t12", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-3", std::nullopt},
        {"- 3", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"x", std::nullopt},
        {"$-10", std::nullopt},
        {"$G", std::nullopt},
        {"1F", std::nullopt},
        {"0b1", std::nullopt},
        {"12.0", std::nullopt},
        {"\xd9\xa3", std::nullopt},  // ARABIC-INDIC DIGIT THREE is no digit here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text: '" + c.text + "'");
        if (c.value) {
            // A text that converts must give exactly the listed value, not merely avoid throwing.
            EXPECT_EQ(integerValue(c.text), *c.value);
        } else {
            EXPECT_THROW(integerValue(c.text), UserError);
        }
    }
}

// The empty text and non-ASCII bytes appear in the message as given, with no trimming or escaping.
TEST(IntegerValue, FailureMessage_QuotesTheFieldTextUnchanged) {
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "'' is not a valid integer value"},
        {"12 ", "'12 ' is not a valid integer value"},
        {"1001x", "'1001x' is not a valid integer value"},
        {"caf\xc3\xa9", "'caf\xc3\xa9' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            integerValue(c.text);
            ADD_FAILURE() << "no exception";
        } catch (const UserError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace engine
