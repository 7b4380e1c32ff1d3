#pragma once

#include <vector>

#include "practice/Generators.h"
#include "training/CheckStore.h"

namespace training {

/// Drawing weights for "Practise weak characters": every character sent in the checks weighs
/// 1 plus 99 times its error rate, so a character missed half the time comes up about 50
/// times as often as a clean one. Empty when no character had an error.
std::vector<practice::WeightedCharacter> weakCharacterWeights(
    const std::vector<CharErrorRate>& rates);

}  // namespace training
