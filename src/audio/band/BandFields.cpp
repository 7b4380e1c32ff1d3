/*
 * Holds the constant tables that name each band setting once: seven numbers of the conditions,
 * four on/off parts and three station numbers. Each entry carries its settings key, window
 * control, label and validation name, and the number and station entries also carry a range. The
 * accessors hand the tables out as spans over static storage. bandNumberField() finds a number's
 * entry by scanning for its member pointer.
 */
#include "audio/band/BandFields.h"

#include <array>
#include <stdexcept>

namespace audio {

namespace {

using C = BandConditions;

// Entries follow the window's order. The filter width's part is nullptr because no switch covers
// it, and an empty option means no render option sets that number.
constexpr std::array<BandNumberField, 7> kNumbers{{
    {&C::filterWidthHz, nullptr, "filterWidthHz", "filterWidth", "Receiver filter width (Hz):",
     "bandwidth", "Hz", C::kFilterWidthHz, 50, "The filter width (Hz)"},
    {&C::snrDb, &C::noise, "snrDb", "snr", "Signal-to-noise ratio (dB):", "snr", "dB", C::kSnrDb, 1,
     "The signal-to-noise ratio (dB)"},
    {&C::fadingDepthDb, &C::fading, "fadingDepthDb", "fadingDepth", "Fading depth (dB):", "", "dB",
     C::kFadingDepthDb, 1, "The fading depth (dB)"},
    {&C::fadingPeriodS, &C::fading, "fadingPeriodS", "fadingPeriod", "Fading period (s):", "", "s",
     C::kFadingPeriodS, 1, "The fading period (s)"},
    {&C::flutterHz, &C::flutter, "flutterHz", "flutterRate", "Flutter rate (Hz):", "flutter", "Hz",
     C::kFlutterHz, 1, "The flutter rate (Hz)"},
    {&C::crashesPerMinute, &C::statics, "crashesPerMinute", "crashRate", "Crashes per minute:", "",
     "per minute", C::kCrashesPerMinute, 1, "The static crashes per minute"},
    {&C::crashStrengthDb, &C::statics, "crashStrengthDb", "crashStrength",
     "Crash strength (dB):", "", "dB", C::kCrashStrengthDb, 1, "The static strength (dB)"},
}};

constexpr std::array<BandPartField, 4> kParts{{
    {&C::noise, "noise", "noise", "Noise"},
    {&C::fading, "fading", "fading", "Fading"},
    {&C::flutter, "flutter", "flutter", "Flutter"},
    {&C::statics, "static", "statics", "Static crashes"},
}};

// The offset's range is by size: validate() negates a negative offset before checking it.
constexpr std::array<StationField, 3> kStationFields{{
    {&OtherStation::offsetHz, "offsetHz", "Offset", "offset (Hz)", "Offset (Hz)",
     C::kStationOffsetHz, "A station's offset (Hz)"},
    {&OtherStation::wpm, "wpm", "Wpm", "speed (wpm)", "Speed (wpm)", C::kStationWpm,
     "A station's speed (wpm)"},
    {&OtherStation::strengthDb, "strengthDb", "Strength", "strength (dB)", "Strength (dB)",
     C::kStationStrengthDb, "A station's strength (dB)"},
}};

}  // namespace

std::span<const BandNumberField> bandNumberFields() {
    return kNumbers;
}

std::span<const BandPartField> bandPartFields() {
    return kParts;
}

std::span<const StationField> stationFields() {
    return kStationFields;
}

const BandNumberField& bandNumberField(double BandConditions::*member) {
    for (const BandNumberField& field : kNumbers)
        if (field.member == member) return field;
    // Reached only for a member that is not in kNumbers.
    throw std::logic_error("not a band number field");
}

}  // namespace audio
