#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "audio/band/BandModel.h"
#include "audio/render/FileOutput.h"

namespace audio {

/// Puts a rendering on a simulated band on its way to the file: every block written passes
/// through a BandModel, so the noise runs through the gaps as well. The tone's level is the
/// rendering's (amplitude of 0 to 127 on the 8-bit images' scale). The inner sink outlives
/// this; one thread at a time.
class BandSink : public SampleSink {
public:
    /// Throws engine::UserError for conditions out of range, std::invalid_argument for a
    /// sampleRate below 8000 or a tone the rate cannot carry (see BandModel).
    BandSink(SampleSink& inner, const BandConditions& conditions, std::int32_t sampleRate,
             std::int32_t toneHz, std::uint8_t amplitude);

    void write(std::span<const std::int16_t> samples) override;
    /// The station goes on the band, through its receiver filter (see BandModel::addStation).
    bool addStation(std::shared_ptr<StationKeyer> station) override;

    /// Whether a rendering at sampleRate [samples/s] with a tone of toneHz can go on the band:
    /// a rate of 8000 or more and a tone below 0.4 x the rate. Any thread.
    static bool canCarry(std::int32_t sampleRate, std::int32_t toneHz) {
        return sampleRate >= 8000 && toneHz > 0 &&
               std::int64_t(toneHz) * 5 < std::int64_t(sampleRate) * 2;
    }

private:
    SampleSink& m_inner;
    BandModel m_model;
    std::vector<float> m_wanted;
    std::vector<std::int16_t> m_out;
};

}  // namespace audio
