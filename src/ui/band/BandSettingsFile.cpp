#include "ui/band/BandSettingsFile.h"

#include <QSettings>
#include <algorithm>

#include "engine/UserError.h"
#include "toolkit/ProgramSettings.h"

namespace ui {
namespace {

// A number kept as text; fallback when it is missing or is no number.
double readNumber(const QSettings& settings, const QString& key, double fallback) {
    bool ok = false;
    const double value = settings.value(key).toDouble(&ok);
    return ok ? value : fallback;
}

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
    band.softEdgesMs = std::clamp(settings.value(QStringLiteral("softEdgesMs"), 0).toInt(), 0,
                                  audio::BandSettings::kMaxSoftEdgesMs);
    c.filterWidthHz = readNumber(settings, QStringLiteral("filterWidthHz"), c.filterWidthHz);
    c.noise = readSwitch(settings, QStringLiteral("noise"));
    c.snrDb = readNumber(settings, QStringLiteral("snrDb"), c.snrDb);
    c.fading = readSwitch(settings, QStringLiteral("fading"));
    c.fadingDepthDb = readNumber(settings, QStringLiteral("fadingDepthDb"), c.fadingDepthDb);
    c.fadingPeriodS = readNumber(settings, QStringLiteral("fadingPeriodS"), c.fadingPeriodS);
    c.fadingShape = settings.value(QStringLiteral("fadingShape")).toString() == "sine"
                        ? audio::FadingShape::Sine
                        : audio::FadingShape::Random;
    c.flutter = readSwitch(settings, QStringLiteral("flutter"));
    c.flutterHz = readNumber(settings, QStringLiteral("flutterHz"), c.flutterHz);
    c.statics = readSwitch(settings, QStringLiteral("static"));
    c.crashesPerMinute =
        readNumber(settings, QStringLiteral("crashesPerMinute"), c.crashesPerMinute);
    c.crashStrengthDb = readNumber(settings, QStringLiteral("crashStrengthDb"), c.crashStrengthDb);
    c.stationCount = settings.value(QStringLiteral("stationCount"), 0).toInt();
    const int kept = settings.beginReadArray(QStringLiteral("stations"));
    for (int i = 0; i < std::min(kept, audio::BandConditions::kMaxStations); ++i) {
        settings.setArrayIndex(i);
        audio::OtherStation& s = c.stations[static_cast<std::size_t>(i)];
        s.offsetHz = readNumber(settings, QStringLiteral("offsetHz"), s.offsetHz);
        s.wpm = readNumber(settings, QStringLiteral("wpm"), s.wpm);
        s.strengthDb = readNumber(settings, QStringLiteral("strengthDb"), s.strengthDb);
    }
    settings.endArray();
    bool seedRead = false;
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
    settings.setValue(QStringLiteral("filterWidthHz"), c.filterWidthHz);
    settings.setValue(QStringLiteral("noise"), c.noise);
    settings.setValue(QStringLiteral("snrDb"), c.snrDb);
    settings.setValue(QStringLiteral("fading"), c.fading);
    settings.setValue(QStringLiteral("fadingDepthDb"), c.fadingDepthDb);
    settings.setValue(QStringLiteral("fadingPeriodS"), c.fadingPeriodS);
    settings.setValue(QStringLiteral("fadingShape"), c.fadingShape == audio::FadingShape::Sine
                                                         ? QStringLiteral("sine")
                                                         : QStringLiteral("random"));
    settings.setValue(QStringLiteral("flutter"), c.flutter);
    settings.setValue(QStringLiteral("flutterHz"), c.flutterHz);
    settings.setValue(QStringLiteral("static"), c.statics);
    settings.setValue(QStringLiteral("crashesPerMinute"), c.crashesPerMinute);
    settings.setValue(QStringLiteral("crashStrengthDb"), c.crashStrengthDb);
    settings.setValue(QStringLiteral("stationCount"), c.stationCount);
    settings.beginWriteArray(QStringLiteral("stations"), audio::BandConditions::kMaxStations);
    for (int i = 0; i < audio::BandConditions::kMaxStations; ++i) {
        settings.setArrayIndex(i);
        const audio::OtherStation& s = c.stations[static_cast<std::size_t>(i)];
        settings.setValue(QStringLiteral("offsetHz"), s.offsetHz);
        settings.setValue(QStringLiteral("wpm"), s.wpm);
        settings.setValue(QStringLiteral("strengthDb"), s.strengthDb);
    }
    settings.endArray();
    // As text: the settings file keeps 64-bit numbers whole that way.
    settings.setValue(QStringLiteral("seed"), QString::number(c.seed));
}

}  // namespace ui
