/*
 * Tests weakCharacterWeights on a small list of per-character error figures.
 */
#include "training/WeakCharacters.h"

#include <gtest/gtest.h>

namespace training {
namespace {

TEST(WeakCharacters, WeighsCharactersByErrorRate_AndNothingWithoutErrors) {
    // The space and 'z' are left out, 'a' gets weight 1 and 'q' gets 51; a list without errors
    // gives no weights.
    const std::vector<CharErrorRate> rates = {{'a', 10, 0}, {'q', 4, 2}, {' ', 5, 5}, {'z', 0, 0}};
    const auto weights = weakCharacterWeights(rates);
    ASSERT_EQ(weights.size(), 2u);
    EXPECT_EQ(weights[0].character, 'a');
    EXPECT_EQ(weights[0].weight, 1);
    EXPECT_EQ(weights[1].character, 'q');
    EXPECT_EQ(weights[1].weight, 51);
    EXPECT_TRUE(weakCharacterWeights({{'a', 10, 0}}).empty());
}

}  // namespace
}  // namespace training
