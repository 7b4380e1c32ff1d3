/*
 * Checks errorBoxText, which adds a closing period to a message only when its last byte, read as
 * unsigned, sorts after '.'. Blanks, quotes and '-' sort below it and leave the text alone, while
 * letters, digits, '/' and bytes above 127 get the period. An empty message stays empty.
 */
#include "engine/UserError.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(ErrorBoxText, AppendsPeriod_OnlyWhenLastByteSortsAfterPeriod) {
    const struct {
        std::string message;
        std::string shown;
    } cases[] = {
        {"Division by zero", "Division by zero."},
        {"'' is not a valid integer value", "'' is not a valid integer value."},
        {"Code 9", "Code 9."},
        {"Ends with slash/", "Ends with slash/."},  // '/' is the byte right after '.'
        {"Already a sentence.", "Already a sentence."},
        {"ProgID: \"SAPI.SpVoice\"", "ProgID: \"SAPI.SpVoice\""},
        {"Trailing blank ", "Trailing blank "},
        {"Ends with dash-", "Ends with dash-"},
        {"caf\xc3\xa9", "caf\xc3\xa9."},  // a byte above 127 sorts after '.' as unsigned
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(errorBoxText(c.message), c.shown);
    }
}

}  // namespace
}  // namespace engine
