/*
 * Wires a job's file writer, the optional band and the virtual-clock output together, runs the
 * rendering, and commits the file only when the rendering was not cancelled.
 */
#include "audio/render/RenderJob.h"

#include "audio/render/BandSink.h"
#include "audio/render/FileOutput.h"

namespace audio {

RenderResult runRenderJob(const RenderJob& job, const RenderProgressFn& progress) {
    const std::int32_t rate = job.settings.sampleRate;
    SoundFileWriter writer(job.path, job.format, rate);
    std::optional<BandSink> onBand;
    if (job.band) {
        onBand.emplace(writer, *job.band, rate, job.settings.toneHz, job.settings.amplitude);
    }
    // The output writes into the band when there is one, and the band writes on into the writer;
    // declared last, the output is destroyed first, while both still exist.
    FileOutput output(onBand ? static_cast<SampleSink&>(*onBand) : writer, rate, job.softEdgesMs);
    const RenderResult result = renderText(job.text, job.settings, output, job.speech, progress);
    // Cancelled: the writer removes its temporary file when it goes.
    if (!result.cancelled) writer.commit();
    return result;
}

}  // namespace audio
