#pragma once

#include <string>
#include <string_view>

#include "audio/band/BandConditions.h"

namespace audio {

/// The name of the preset that conditions equal in everything but the seed; empty when none.
std::string_view bandPresetName(const BandConditions& conditions);

/// The conditions in one line, for the history of checks and for people: the preset's name
/// when they are one, the seed, then each part that is on, e.g. "Busy band; seed 7; filter
/// 1000 Hz; noise 15 dB SNR; fading 12 dB every 15 s, random; 2 stations: -350 Hz 22 wpm
/// -4 dB, +420 Hz 28 wpm -8 dB". Any thread.
std::string describeBand(const BandConditions& conditions);

}  // namespace audio
