#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace audio {

/// How the wanted signal fades (QSB).
enum class FadingShape {
    Random,  ///< Rayleigh-like: the magnitude of low-pass filtered complex Gaussian noise
    Sine,    ///< a plain sine between full strength and the depth
};

/// One other station on the band (QRM).
struct OtherStation {
    double offsetHz = 300.0;   ///< from the wanted tone [Hz], 50..800 either side
    double wpm = 25.0;         ///< its speed [words per minute], 15..35
    double strengthDb = -6.0;  ///< its peak amplitude over the wanted tone's [dB], -30..+10

    friend bool operator==(const OtherStation&, const OtherStation&) = default;
};

/// The values a setting of the band model may take, both ends included.
struct BandRange {
    double low;
    double high;
};

/// The settings of the band model. Each part is off by default, so a default-constructed
/// value leaves the wanted signal untouched. A plain value; any thread.
struct BandConditions {
    static constexpr int kMaxStations = 5;

    /// The ranges validate() holds the settings to; a station's offset by its size, either side.
    static constexpr BandRange kFilterWidthHz{100.0, 3000.0};
    static constexpr BandRange kSnrDb{-10.0, 40.0};
    static constexpr BandRange kFadingDepthDb{0.0, 30.0};
    static constexpr BandRange kFadingPeriodS{2.0, 60.0};
    static constexpr BandRange kFlutterHz{5.0, 20.0};
    static constexpr BandRange kCrashesPerMinute{1.0, 120.0};
    static constexpr BandRange kCrashStrengthDb{-20.0, 20.0};
    static constexpr BandRange kStationOffsetHz{50.0, 800.0};
    static constexpr BandRange kStationWpm{15.0, 35.0};
    static constexpr BandRange kStationStrengthDb{-30.0, 10.0};

    double filterWidthHz = 500.0;  ///< receiver band-pass width [Hz], 100..3000, on the tone

    bool noise = false;
    double snrDb = 10.0;  ///< wanted tone power at key-down over the band noise [dB], -10..+40

    bool fading = false;
    double fadingDepthDb = 10.0;  ///< weakest over strongest [dB], 0..30
    double fadingPeriodS = 10.0;  ///< [s], 2..60: the sine's period, the random fades' mean
    FadingShape fadingShape = FadingShape::Random;

    bool flutter = false;
    double flutterHz = 10.0;  ///< rate of the fast fading [Hz], 5..20

    bool statics = false;
    double crashesPerMinute = 10.0;  ///< mean rate of static crashes [1/min], 1..120
    double crashStrengthDb = 6.0;    ///< a crash's peak over the wanted tone's peak [dB], -20..+20

    int stationCount = 0;  ///< other stations, 0..kMaxStations; the first that many are used
    std::array<OtherStation, kMaxStations> stations{};

    std::uint64_t seed = 1;  ///< every random choice comes from it

    /// True when any part would change the signal.
    bool anyPartOn() const;

    /// Throws engine::UserError naming the first setting out of its range.
    void validate() const;

    friend bool operator==(const BandConditions&, const BandConditions&) = default;
};

/// A named set of conditions for the window and the command line.
struct BandPreset {
    std::string_view name;
    BandConditions conditions;
};

/// The presets, in the order the window lists them: "Quiet band", "Weak signal",
/// "Summer static", "Busy band", "Polar flutter", "Contest pile-up".
std::span<const BandPreset> bandPresets();

/// The preset of that exact name, or nullptr.
const BandConditions* findBandPreset(std::string_view name);

}  // namespace audio
