/*
 * Keeps the band settings under the "band" group of the program's settings file, using the field
 * tables from the audio layer so that the parts, the numbers and each station's numbers are read
 * and written under the same keys. Loading starts from default-constructed settings and overrides
 * only what is kept and readable. It then validates the conditions as a whole, and falls back to
 * default conditions if they fail. Saving writes every field, every station slot and the seed.
 */
#include "ui/band/BandSettingsFile.h"

#include <QSettings>
#include <algorithm>
#include <string_view>

#include "audio/band/BandFields.h"
#include "engine/UserError.h"
#include "toolkit/ProgramSettings.h"

namespace ui {
namespace {

// A number kept as text; fallback when it is missing or is no number.
double readNumber(const QSettings& settings, const QString& key, double fallback) {
    // A missing key gives an empty QVariant, so ok stays false, as it does for text such as "abc".
    // The caller's fallback, which is the member's current default, is then kept.
    bool ok = false;
    const double value = settings.value(key).toDouble(&ok);
    return ok ? value : fallback;
}

// The table keys are string_views and need not end in a null, so the length is passed explicitly
// rather than read up to a terminator.
QString key(std::string_view name) {
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// A part that has never been saved reads as false and stays off.
bool readSwitch(const QSettings& settings, const QString& key) {
    return settings.value(key, false).toBool();
}

}  // namespace

audio::BandSettings loadBandSettings() {
    QSettings settings = toolkit::programSettings();
    settings.beginGroup(QStringLiteral("band"));
    audio::BandSettings band;
    audio::BandConditions& c = band.conditions;
    band.on = readSwitch(settings, QStringLiteral("on"));
    // A kept value out of range is pulled back: 100000 becomes kMaxSoftEdgesMs, and -5 becomes 0.
    // Text that is not a number reads as 0.
    band.softEdgesMs = std::clamp(settings.value(QStringLiteral("softEdgesMs"), 0).toInt(), 0,
                                  audio::BandSettings::kMaxSoftEdgesMs);
    for (const audio::BandPartField& part : audio::bandPartFields())
        c.*part.member = readSwitch(settings, key(part.key));
    for (const audio::BandNumberField& field : audio::bandNumberFields())
        c.*field.member = readNumber(settings, key(field.key), c.*field.member);
    c.fadingShape = settings.value(QStringLiteral("fadingShape")).toString() == "sine"
                        ? audio::FadingShape::Sine
                        : audio::FadingShape::Random;
    // The count is not clamped here; any check of it is left to validate() below.
    c.stationCount = settings.value(QStringLiteral("stationCount"), 0).toInt();
    // Only the first kMaxStations kept entries are read, so a larger kept array cannot index past
    // stations. Slots beyond the kept size keep their defaults.
    const int kept = settings.beginReadArray(QStringLiteral("stations"));
    for (int i = 0; i < std::min(kept, audio::BandConditions::kMaxStations); ++i) {
        settings.setArrayIndex(i);
        audio::OtherStation& s = c.stations[static_cast<std::size_t>(i)];
        for (const audio::StationField& field : audio::stationFields())
            s.*field.member = readNumber(settings, key(field.key), s.*field.member);
    }
    settings.endArray();
    bool seedRead = false;
    // The seed is kept as text, so it is parsed with an ok flag. If it is absent or unreadable,
    // the default seed stays.
    const qulonglong seed = settings.value(QStringLiteral("seed")).toULongLong(&seedRead);
    if (seedRead) c.seed = seed;
    try {
        c.validate();
    } catch (const engine::UserError&) {
        // A file edited by hand or by an older program: the switch stays, the band is clean.
        c = audio::BandConditions{};
    }
    return band;
}

void saveBandSettings(const audio::BandSettings& band) {
    QSettings settings = toolkit::programSettings();
    settings.beginGroup(QStringLiteral("band"));
    const audio::BandConditions& c = band.conditions;
    settings.setValue(QStringLiteral("on"), band.on);
    settings.setValue(QStringLiteral("softEdgesMs"), band.softEdgesMs);
    for (const audio::BandPartField& part : audio::bandPartFields())
        settings.setValue(key(part.key), c.*part.member);
    for (const audio::BandNumberField& field : audio::bandNumberFields())
        settings.setValue(key(field.key), c.*field.member);
    settings.setValue(QStringLiteral("fadingShape"), c.fadingShape == audio::FadingShape::Sine
                                                         ? QStringLiteral("sine")
                                                         : QStringLiteral("random"));
    settings.setValue(QStringLiteral("stationCount"), c.stationCount);
    // Every slot is written, not just the first stationCount. Rows beyond the count therefore keep
    // their values if the count is raised again later.
    settings.beginWriteArray(QStringLiteral("stations"), audio::BandConditions::kMaxStations);
    for (int i = 0; i < audio::BandConditions::kMaxStations; ++i) {
        settings.setArrayIndex(i);
        const audio::OtherStation& s = c.stations[static_cast<std::size_t>(i)];
        for (const audio::StationField& field : audio::stationFields())
            settings.setValue(key(field.key), s.*field.member);
    }
    settings.endArray();
    // As text: the settings file keeps 64-bit numbers whole that way.
    settings.setValue(QStringLiteral("seed"), QString::number(c.seed));
}

}  // namespace ui
