#pragma once

#include <span>
#include <string_view>

#include "audio/band/BandConditions.h"

namespace audio {

/// One number of the band conditions, named once for every place that shows or keeps it:
/// the "Band conditions" window, the settings file, the command line and the description.
struct BandNumberField {
    double BandConditions::*member;
    bool BandConditions::*part;  ///< the part it belongs to; nullptr: the receiver's
    std::string_view key;        ///< in the settings file's group "band"
    std::string_view control;    ///< the window's spin box (objectName)
    std::string_view label;      ///< the window's label for it
    std::string_view option;     ///< "render" option that sets it and switches its part on; or ""
    std::string_view unit;       ///< as messages and the description give it
    BandRange range;             ///< both ends included; what validate() holds it to
    int step;                    ///< the window's step
    std::string_view what;       ///< validate()'s name for it
};

/// A part of the band that can be switched on and off.
struct BandPartField {
    bool BandConditions::*member;
    std::string_view key;      ///< in the settings file
    std::string_view control;  ///< the window's group box (objectName)
    std::string_view title;    ///< the group box's title
};

/// One number of an other station.
struct StationField {
    double OtherStation::*member;
    std::string_view key;      ///< in the settings file's array "stations"
    std::string_view control;  ///< after "station<n>" in the spin box's objectName
    std::string_view label;    ///< after "Station <n> " in its accessible name
    std::string_view heading;  ///< the column's heading in the window
    BandRange range;           ///< the offset's by its size, either side of the tone
    std::string_view what;     ///< validate()'s name for it
};

/// Receiver filter width, signal-to-noise ratio, fading depth and period, flutter rate,
/// crashes per minute and crash strength, in the window's order.
std::span<const BandNumberField> bandNumberFields();
/// Noise, fading, flutter and static crashes.
std::span<const BandPartField> bandPartFields();
/// Offset, speed and strength.
std::span<const StationField> stationFields();

/// The field of that member. The member is one of the table's.
const BandNumberField& bandNumberField(double BandConditions::*member);

}  // namespace audio
