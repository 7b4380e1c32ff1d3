/*
 * Keeps the band settings to their ranges and holds the named presets. validate() walks the shared
 * number-field table, then the station count, then the fields of each station in use, and throws a
 * UserError at the first value out of range. The presets are built into a static table that
 * bandPresets() hands out and findBandPreset() searches by name. Each preset starts from default
 * conditions, which leave every part off, and sets only what it needs.
 */
#include "audio/band/BandConditions.h"

#include <string>
#include <string_view>

#include "audio/band/BandFields.h"
#include "engine/UserError.h"

namespace audio {

namespace {

void checkRange(std::string_view what, double value, BandRange range) {
    const double low = range.low;
    const double high = range.high;
    // Written so that NaN fails as well.
    if (!(value >= low && value <= high)) {
        // The bounds print as whole numbers, so kSnrDb gives "... must be between -10 and 40".
        throw engine::UserError(std::string(what) + " must be between " +
                                std::to_string(static_cast<int>(low)) + " and " +
                                std::to_string(static_cast<int>(high)));
    }
}

OtherStation station(double offsetHz, double wpm, double strengthDb) {
    return OtherStation{offsetHz, wpm, strengthDb};
}

BandConditions quietBand() {
    BandConditions c;
    c.noise = true;
    c.snrDb = 25.0;
    c.seed = 1;
    return c;
}

BandConditions weakSignal() {
    BandConditions c;
    c.noise = true;
    c.snrDb = 3.0;
    c.filterWidthHz = 400.0;
    c.fading = true;
    c.fadingDepthDb = 10.0;
    c.fadingPeriodS = 20.0;
    return c;
}

BandConditions summerStatic() {
    BandConditions c;
    c.noise = true;
    c.snrDb = 12.0;
    c.statics = true;
    c.crashesPerMinute = 40.0;
    c.crashStrengthDb = 10.0;
    return c;
}

// Only the first stationCount entries are used and validated, but operator== compares the whole
// array, so the unused entries keep OtherStation's defaults.
BandConditions busyBand() {
    BandConditions c;
    c.noise = true;
    c.snrDb = 15.0;
    c.filterWidthHz = 1000.0;
    c.fading = true;
    c.fadingDepthDb = 12.0;
    c.fadingPeriodS = 15.0;
    c.stationCount = 2;
    c.stations[0] = station(-350.0, 22.0, -4.0);
    c.stations[1] = station(420.0, 28.0, -8.0);
    return c;
}

BandConditions polarFlutter() {
    BandConditions c;
    c.noise = true;
    c.snrDb = 12.0;
    c.flutter = true;
    c.flutterHz = 12.0;
    c.fading = true;
    c.fadingDepthDb = 8.0;
    c.fadingPeriodS = 8.0;
    return c;
}

BandConditions contestPileUp() {
    BandConditions c;
    c.noise = true;
    c.snrDb = 10.0;
    c.filterWidthHz = 1500.0;
    c.stationCount = 5;
    c.stations[0] = station(-120.0, 32.0, 0.0);
    c.stations[1] = station(90.0, 28.0, -3.0);
    c.stations[2] = station(-450.0, 24.0, -6.0);
    c.stations[3] = station(300.0, 35.0, -2.0);
    c.stations[4] = station(650.0, 18.0, -10.0);
    c.statics = true;
    c.crashesPerMinute = 6.0;
    c.crashStrengthDb = 0.0;
    return c;
}

// Built during static initialization; findBandPreset() returns pointers into it that stay valid
// for the program's life.
const std::array<BandPreset, 6> kPresets{{
    {"Quiet band", quietBand()},
    {"Weak signal", weakSignal()},
    {"Summer static", summerStatic()},
    {"Busy band", busyBand()},
    {"Polar flutter", polarFlutter()},
    {"Contest pile-up", contestPileUp()},
}};

}  // namespace

bool BandConditions::anyPartOn() const {
    // The filter width is not a part: it only shapes what the parts add, so on its own it leaves
    // the signal as it is.
    return noise || fading || flutter || statics || stationCount > 0;
}

void BandConditions::validate() const {
    for (const BandNumberField& field : bandNumberFields())
        checkRange(field.what, this->*field.member, field.range);
    // Checked before the loop, so the loop never reads past stations; a count of 6 throws "...
    // must be between 0 and 5".
    checkRange("The number of other stations", stationCount, {0.0, kMaxStations});
    for (int i = 0; i < stationCount; ++i) {
        const OtherStation& s = stations[static_cast<std::size_t>(i)];
        for (const StationField& field : stationFields()) {
            const double value = s.*field.member;
            // The offset by its size: either side of the tone.
            const bool bySize = field.member == &OtherStation::offsetHz && value < 0.0;
            checkRange(field.what, bySize ? -value : value, field.range);
        }
    }
}

std::span<const BandPreset> bandPresets() {
    return kPresets;
}

const BandConditions* findBandPreset(std::string_view name) {
    for (const BandPreset& p : kPresets) {
        // Exact, case-sensitive match; the first preset of that name wins.
        if (p.name == name) return &p.conditions;
    }
    return nullptr;
}

}  // namespace audio
