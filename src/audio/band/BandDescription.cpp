/*
 * Turns band conditions into one line of text. describeBand() joins its parts with "; ". It starts
 * with the preset name when bandPresetName() finds a preset equal in everything but the seed. The
 * seed follows, then each part that is on, with numbers formatted by number() and units taken from
 * the band's field table through measure().
 */
#include "audio/band/BandDescription.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "audio/band/BandFields.h"

namespace audio {
namespace {

// Whole numbers without decimals, others with one; sign: "+" before positive values.
std::string number(double value, bool sign = false) {
    char text[32];
    // Within 1e-9 of an integer counts as whole: 15.0 gives "15", 2.5 gives "2.5", and with sign
    // 420 gives "+420".
    const bool whole = std::abs(value - std::round(value)) < 1e-9;
    std::snprintf(text, sizeof text, sign ? (whole ? "%+.0f" : "%+.1f") : (whole ? "%.0f" : "%.1f"),
                  value);
    return text;
}

// A number of the conditions with its unit, as the band's fields name it.
std::string measure(const BandConditions& c, double BandConditions::*member) {
    // bandNumberField() throws std::logic_error for a member outside its table, so only the seven
    // table members may be passed.
    return number(c.*member) + " " + std::string(bandNumberField(member).unit);
}

}  // namespace

std::string_view bandPresetName(const BandConditions& conditions) {
    for (const BandPreset& preset : bandPresets()) {
        // Giving the copy the caller's seed leaves the seed as the only setting the comparison
        // ignores.
        BandConditions seeded = preset.conditions;
        seeded.seed = conditions.seed;
        if (seeded == conditions) return preset.name;
    }
    return {};
}

std::string describeBand(const BandConditions& c) {
    std::string text;
    const auto part = [&text](const std::string& words) {
        if (!text.empty()) text += "; ";
        text += words;
    };
    if (const std::string_view preset = bandPresetName(c); !preset.empty()) {
        part(std::string(preset));
    }
    part("seed " + std::to_string(c.seed));
    // The filter only shapes what is added: the noise, the static and the other stations.
    if (c.noise || c.statics || c.stationCount > 0) {
        part("filter " + measure(c, &BandConditions::filterWidthHz));
    }
    if (c.noise) part("noise " + measure(c, &BandConditions::snrDb) + " SNR");
    if (c.fading) {
        part("fading " + measure(c, &BandConditions::fadingDepthDb) + " every " +
             measure(c, &BandConditions::fadingPeriodS) + ", " +
             (c.fadingShape == FadingShape::Sine ? "sine" : "random"));
    }
    if (c.flutter) part("flutter " + measure(c, &BandConditions::flutterHz));
    if (c.statics) {
        part("static " + measure(c, &BandConditions::crashesPerMinute) + " at " +
             measure(c, &BandConditions::crashStrengthDb));
    }
    if (c.stationCount > 0) {
        // A count of 1 gives "1 station: " and 2 gives "2 stations: ".
        std::string stations =
            std::to_string(c.stationCount) + (c.stationCount == 1 ? " station: " : " stations: ");
        for (int i = 0; i < c.stationCount; ++i) {
            const OtherStation& s = c.stations[static_cast<std::size_t>(i)];
            if (i > 0) stations += ", ";
            // Only the offset carries a forced sign, so -350 reads "-350" and 420 reads "+420". A
            // strength of +2 reads "2".
            stations += number(s.offsetHz, true) + " Hz " + number(s.wpm) + " wpm " +
                        number(s.strengthDb) + " dB";
        }
        part(stations);
    }
    return text;
}

}  // namespace audio
