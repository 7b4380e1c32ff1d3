#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "audio/band/BandConditions.h"
#include "audio/output/SpeechSamples.h"
#include "audio/render/Renderer.h"
#include "audio/render/SoundFileWriter.h"
#include "engine/KeyingSettings.h"

namespace audio {

/// One text to key into one audio file: what "Save as audio..." and the render command both
/// hand over once they have read their fields or arguments.
struct RenderJob {
    std::string text;                 ///< a sendableText(): Windows-1252, keyed as it stands
    engine::KeyingSettings settings;  ///< keyed at settings.sampleRate, the file's rate
    /// The band the rendering is put on (it must carry the rate and tone, BandSink::canCarry);
    /// nullopt: the clean rendering.
    std::optional<BandConditions> band;
    std::int32_t softEdgesMs = 0;  ///< rise and fall of every tone [ms]
    AudioFormat format = AudioFormat::Wav;
    std::string path;                 ///< the file to write
    SpeechSamples* speech = nullptr;  ///< may be null when settings speak nothing
};

/// Writes job's file: the format's writer, the band on the way to it, the virtual-clock
/// output and renderText. The file appears under its name only when complete; a cancelled
/// rendering leaves the target as it was. Throws engine::UserError for a format the rate does
/// not allow (SoundFileWriter), a file that cannot be written and what renderText throws.
RenderResult runRenderJob(const RenderJob& job, const RenderProgressFn& progress = {});

}  // namespace audio
