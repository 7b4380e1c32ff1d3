#include "audio/band/BandDescription.h"

#include <cmath>
#include <cstdio>

namespace audio {
namespace {

// Whole numbers without decimals, others with one; sign: "+" before positive values.
std::string number(double value, bool sign = false) {
    char text[32];
    const bool whole = std::abs(value - std::round(value)) < 1e-9;
    std::snprintf(text, sizeof text, sign ? (whole ? "%+.0f" : "%+.1f") : (whole ? "%.0f" : "%.1f"),
                  value);
    return text;
}

}  // namespace

std::string_view bandPresetName(const BandConditions& conditions) {
    for (const BandPreset& preset : bandPresets()) {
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
        part("filter " + number(c.filterWidthHz) + " Hz");
    }
    if (c.noise) part("noise " + number(c.snrDb) + " dB SNR");
    if (c.fading) {
        part("fading " + number(c.fadingDepthDb) + " dB every " + number(c.fadingPeriodS) + " s, " +
             (c.fadingShape == FadingShape::Sine ? "sine" : "random"));
    }
    if (c.flutter) part("flutter " + number(c.flutterHz) + " Hz");
    if (c.statics) {
        part("static " + number(c.crashesPerMinute) + " per minute at " +
             number(c.crashStrengthDb) + " dB");
    }
    if (c.stationCount > 0) {
        std::string stations =
            std::to_string(c.stationCount) + (c.stationCount == 1 ? " station: " : " stations: ");
        for (int i = 0; i < c.stationCount; ++i) {
            const OtherStation& s = c.stations[static_cast<std::size_t>(i)];
            if (i > 0) stations += ", ";
            stations += number(s.offsetHz, true) + " Hz " + number(s.wpm) + " wpm " +
                        number(s.strengthDb) + " dB";
        }
        part(stations);
    }
    return text;
}

}  // namespace audio
