/*
 * Turns error rates into drawing weights, skipping unsent characters and spaces, and returns none
 * when no character had an error.
 */
#include "training/WeakCharacters.h"

#include <algorithm>
#include <cmath>

namespace training {

std::vector<practice::WeightedCharacter> weakCharacterWeights(
    const std::vector<CharErrorRate>& rates) {
    std::vector<practice::WeightedCharacter> weights;
    bool anyError = false;
    for (const CharErrorRate& r : rates) {
        if (r.sent <= 0 || r.code == ' ') continue;
        anyError = anyError || r.errors > 0;
        // A rate of 0.5 gives 1 + lround(49.5) = 51; capping the rate at 1 keeps weights within 1
        // to 100.
        const auto weight =
            static_cast<std::int32_t>(1 + std::lround(99.0 * std::min(r.rate(), 1.0)));
        weights.push_back({static_cast<char>(r.code), weight});
    }
    if (!anyError) weights.clear();
    return weights;
}

}  // namespace training
