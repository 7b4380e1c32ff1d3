#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/KeyingSettings.h"

namespace engine {

/// What a speed setting means in the units other trainers, keyers and contest programs use,
/// where a unit (a dot) lasts 1200 / wpm ms ("PARIS" speed).
struct SpeedFigures {
    double unitMs = 0;        ///< a dot of the setting [ms], before truncation
    double parisWpm = 0;      ///< the PARIS speed with that unit
    std::int32_t wordMs = 0;  ///< one "PARIS " among others as the playback keys it [ms]
    double effectiveWpm = 0;  ///< 60000 / wordMs: words of five letters and a space a minute
};

/// The figures of device (None counts as SoundCard) at wpm and spacingWpm, both 1 or more. The
/// word is timed as the playback keys it: the integer durations of elementTiming, each
/// character's gap before it, and the step timer's rest when a character (or the word gap)
/// takes less than half a character gap. Pure.
SpeedFigures speedFigures(OutputDevice device, std::int32_t wpm, std::int32_t spacingWpm);

/// The PARIS speed of wpm on device: x1.2 on the sound card, x1 on the PC speaker. Pure.
double parisWpm(OutputDevice device, std::int32_t wpm);

/// The PARIS speed of wpm on device rounded to a whole number, for a label: "24 PARIS". Pure.
std::string parisText(OutputDevice device, std::int32_t wpm);

/// A speed as the training windows show it, its PARIS speed beside it rounded to a whole
/// number: "20 wpm, 24 PARIS". Pure.
std::string speedText(OutputDevice device, std::int32_t wpm);

/// The same inside a sentence, where a comma would read as the next item: "20 wpm (24 PARIS)".
std::string speedAside(OutputDevice device, std::int32_t wpm);

/// A speed and spacing's PARIS speeds as "30/22 PARIS", for "at 25/18 wpm (30/22 PARIS)". Pure.
std::string parisPair(OutputDevice device, std::int32_t wpm, std::int32_t spacingWpm);

/// A stored speed in a table column headed "(wpm)": "31 (37 PARIS)", or "31" alone when the
/// device is None (not known), rather than a guess. Pure.
std::string speedCell(OutputDevice device, std::int32_t wpm);

}  // namespace engine
