#pragma once

#include "audio/band/BandSettings.h"

namespace ui {

/// The band settings kept in group "band" of the program's settings file (QSettings,
/// organisation and application "dravelkine"); the defaults (everything off) where nothing
/// is kept, and for conditions out of their ranges. UI thread only.
audio::BandSettings loadBandSettings();

/// Keeps band in group "band" of the program's settings file. UI thread only.
void saveBandSettings(const audio::BandSettings& band);

}  // namespace ui
