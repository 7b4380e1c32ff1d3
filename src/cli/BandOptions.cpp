/*
 * Turns the band options of "render" into an audio::BandConditions, one option at a time, in
 * command-line order. applyBandOption picks a handler by name: "conditions" copies a preset in but
 * keeps the seed, options found in the number-field table set their member and switch their part
 * on, and qsb, qsb-sine, qrn, qrm and seed have handlers of their own. Every number is first
 * checked by decimal and then against a range taken from the field table. A bad value throws
 * engine::UserError naming the option.
 */
#include "cli/BandOptions.h"

#include <QRegularExpression>
#include <QStringList>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "audio/band/BandFields.h"
#include "engine/UserError.h"

namespace cli {

namespace {

// The help lists these in this order; a nullptr value name marks a flag that takes no value.
constexpr std::array<BandOption, 9> kOptions{{
    {"conditions", "NAME"},
    {"snr", "DB"},
    {"bandwidth", "HZ"},
    {"qsb", "DEPTH_DB[:PERIOD_S]"},
    {"qsb-sine", nullptr},
    {"flutter", "HZ"},
    {"qrn", "PER_MINUTE"},
    {"qrm", "N"},
    {"seed", "N"},
}};

// Nearest first: the default 500 Hz filter lets the first two through, a wider one the rest.
constexpr std::array<audio::OtherStation, audio::BandConditions::kMaxStations> kStations{{
    {180.0, 22.0, -6.0},
    {-220.0, 28.0, -10.0},
    {400.0, 17.0, -3.0},
    {-550.0, 33.0, -12.0},
    {760.0, 25.0, -8.0},
}};

// Every refusal comes through here, so each bad option becomes a UserError carrying a one-line
// message.
[[noreturn]] void refuse(const QString& message) {
    throw engine::UserError(message.toStdString());
}

// Plain decimals only ("-3", "+12.5", ".5"): no exponent, no blanks, no hexadecimal.
double decimal(const QString& option, const QString& text) {
    // Anchored to the whole text: "$" alone would let a trailing line break through.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)")));
    if (!pattern.match(text).hasMatch()) {
        refuse(QStringLiteral("--%1: '%2' is not a number").arg(option, text));
    }
    return text.toDouble();
}

QString words(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

double inRange(const QString& option, const QString& text, double low, double high,
               const char* unit) {
    const double value = decimal(option, text);
    // The bounds are inclusive. For example, with a range of 0 to 30, "30" passes and "30.5" is
    // refused with both bounds, the unit and the text as typed.
    if (!(value >= low && value <= high)) {
        refuse(QStringLiteral("--%1 must be %2 to %3 %4, not %5")
                   .arg(option)
                   .arg(low)
                   .arg(high)
                   .arg(QString::fromLatin1(unit), text));
    }
    return value;
}

int wholeInRange(const QString& option, const QString& text, int low, int high, const char* unit) {
    const double value = inRange(option, text, low, high, unit);
    // This runs after the range check, so "2.5" inside the range is refused as not whole, while
    // "3.0" passes and becomes 3.
    if (value != std::floor(value)) {
        refuse(QStringLiteral("--%1 must be a whole number, not %2").arg(option, text));
    }
    return static_cast<int>(value);
}

// Only A–Z are folded, so preset names match regardless of case without depending on locale rules.
QString asciiLower(QString text) {
    for (QChar& c : text) {
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return text;
}

void applyPreset(audio::BandConditions& conditions, const QString& name) {
    QStringList names;
    for (const audio::BandPreset& preset : audio::bandPresets()) {
        const QString presetName = QString::fromUtf8(preset.name.data(), preset.name.size());
        if (asciiLower(presetName) == asciiLower(name)) {
            // The seed is saved and put back, so a --seed given before --conditions survives the
            // preset. A --seed given after it applies as usual.
            const std::uint64_t seed = conditions.seed;
            conditions = preset.conditions;
            conditions.seed = seed;
            return;
        }
        // The names are gathered only for the message; it is reached only when no preset matched,
        // so it lists every preset.
        names << "'" + presetName + "'";
    }
    refuse(QStringLiteral("--conditions must be one of %1, not '%2'").arg(names.join(", "), name));
}

// The number of field from text, within the field's range.
double fieldValue(const QString& option, const QString& text, const audio::BandNumberField& field) {
    return inRange(option, text, field.range.low, field.range.high,
                   std::string(field.unit).c_str());
}

void applyFading(audio::BandConditions& conditions, const QString& value) {
    // With no colon, colon is -1 and left(-1) gives the whole text. So "12" sets only the depth
    // and keeps the period, and "12:8" sets depth 12 and period 8.
    const qsizetype colon = value.indexOf(':');
    conditions.fadingDepthDb = fieldValue(
        "qsb", value.left(colon), audio::bandNumberField(&audio::BandConditions::fadingDepthDb));
    if (colon >= 0) {
        const audio::BandNumberField& field =
            audio::bandNumberField(&audio::BandConditions::fadingPeriodS);
        const QString period = value.mid(colon + 1);
        const double periodS = decimal("qsb", period);
        // The period is checked here rather than through fieldValue, so that the message names the
        // period instead of the whole --qsb value.
        if (!(periodS >= field.range.low && periodS <= field.range.high)) {
            refuse(QStringLiteral("--qsb: the period must be %1 to %2 %3, not %4")
                       .arg(field.range.low)
                       .arg(field.range.high)
                       .arg(words(field.unit), period));
        }
        conditions.fadingPeriodS = periodS;
    }
    // Fading is switched on even when only the depth is given.
    conditions.fading = true;
}

// An option that sets one number of the table and switches its part on.
const audio::BandNumberField* numberOption(const QString& name) {
    for (const audio::BandNumberField& field : audio::bandNumberFields()) {
        // Fields with an empty option name cannot be reached from the command line.
        if (!field.option.empty() && words(field.option) == name) return &field;
    }
    return nullptr;
}

}  // namespace

std::span<const BandOption> bandOptions() {
    return kOptions;
}

std::span<const audio::OtherStation> qrmStations() {
    return kStations;
}

void applyBandOption(audio::BandConditions& conditions, const QString& name, const QString& value) {
    audio::BandConditions& c = conditions;
    if (name == "conditions") {
        applyPreset(c, value);
    } else if (const audio::BandNumberField* field = numberOption(name)) {
        c.*field->member = fieldValue(name, value, *field);
        // A field without a part pointer sets its number and switches nothing on.
        if (field->part != nullptr) c.*field->part = true;
    } else if (name == "qsb") {
        applyFading(c, value);
    } else if (name == "qsb-sine") {
        c.fadingShape = audio::FadingShape::Sine;
        c.fading = true;
    } else if (name == "qrn") {
        // 0 takes the static off, as --qrm 0 takes the stations off.
        const audio::BandRange range =
            audio::bandNumberField(&audio::BandConditions::crashesPerMinute).range;
        const double perMinute = decimal(name, value);
        // 0 is accepted even when it lies below the range. It turns the static off and leaves
        // crashesPerMinute as it was.
        if (!(perMinute == 0 || (perMinute >= range.low && perMinute <= range.high))) {
            refuse(QStringLiteral("--qrn must be 0 (none) or %1 to %2 crashes a minute, not %3")
                       .arg(range.low)
                       .arg(range.high)
                       .arg(value));
        }
        c.statics = perMinute > 0;
        if (c.statics) c.crashesPerMinute = perMinute;
    } else if (name == "qrm") {
        // N must be a whole number from 0 to kMaxStations. The first N rows of kStations are
        // copied in; rows past N are not touched, and stationCount bounds which ones count.
        c.stationCount =
            wholeInRange(name, value, 0, audio::BandConditions::kMaxStations, "stations");
        for (int i = 0; i < c.stationCount; ++i) {
            c.stations[static_cast<std::size_t>(i)] = kStations[static_cast<std::size_t>(i)];
        }
    } else if (name == "seed") {
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        bool ok = false;
        // When the text is not digits only, ok stays false and the seed is refused. Digits that
        // overflow 64 bits also leave ok false.
        const qulonglong seed = digits.match(value).hasMatch() ? value.toULongLong(&ok) : 0;
        if (!ok) {
            refuse(QStringLiteral("--seed must be a whole number from 0 to %1, not '%2'")
                       .arg(std::numeric_limits<std::uint64_t>::max())
                       .arg(value));
        }
        c.seed = seed;
    }
}

}  // namespace cli
