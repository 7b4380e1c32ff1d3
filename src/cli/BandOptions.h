#pragma once

#include <QString>
#include <span>

#include "audio/band/BandConditions.h"

namespace cli {

/// One option of "render" that puts the rendering on a simulated band.
struct BandOption {
    const char* name;       ///< the long name, without dashes
    const char* valueName;  ///< as the help shows it; nullptr: a flag without a value
};

/// The band options: conditions, snr, bandwidth, qsb, qsb-sine, flutter, qrn, qrm, seed.
std::span<const BandOption> bandOptions();

/// The other stations "--qrm N" puts on the band: the first N of this fixed table, nearest
/// the wanted tone first, so that every station differs in offset, speed and strength.
std::span<const audio::OtherStation> qrmStations();

/// Applies one band option, as it comes in the order of the command line, to conditions:
/// "conditions" replaces every part with a preset's (the seed stays), any other sets its part
/// and switches it on ("qrm 0" switches the stations off; "bandwidth" and "seed" switch
/// nothing on). value is empty for a flag. Throws engine::UserError with a one-line message
/// naming the option for a value that is not a number, out of its range or no preset's name.
/// Any thread.
void applyBandOption(audio::BandConditions& conditions, const QString& name, const QString& value);

}  // namespace cli
