#pragma once

#include <cstdint>

#include "audio/band/BandConditions.h"

namespace audio {

/// What the learner chose in "Band conditions": a plain value the main window owns and every
/// player of the program reads as its playback starts.
struct BandSettings {
    static constexpr std::int32_t kMaxSoftEdgesMs = 20;

    bool on = false;  ///< the switch: off, the conditions are not applied
    BandConditions conditions;
    std::int32_t softEdgesMs = 0;  ///< rise and fall of every live tone [ms]; 0: off

    /// True when the switch is on and some part would change the signal.
    bool conditionsApplied() const { return on && conditions.anyPartOn(); }

    friend bool operator==(const BandSettings&, const BandSettings&) = default;
};

}  // namespace audio
