// Prints what each speed setting means, measured on the rendering's timeline: for both devices,
// the dot as keyed, the PARIS speed of the unit, and the words a minute of "PARIS " over and
// over, from how much one more word lengthens a rendering (a Player on the virtual clock, as
// render and "Save as audio..." key), next to engine::speedFigures' figure.
// Usage: speed_table [WPM...]   (default: the manual's rows, spacing at the speed)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/render/FileOutput.h"
#include "audio/render/Renderer.h"
#include "engine/SpeedFigures.h"
#include "engine/Timing.h"

namespace {

struct CountingSink : audio::SampleSink {
    void write(std::span<const std::int16_t> samples) override { count += samples.size(); }
    std::size_t count = 0;
};

constexpr std::int32_t kRate = 8000;

std::int64_t renderedSamples(const std::string& text, engine::OutputDevice device,
                             std::int32_t wpm) {
    engine::KeyingSettings settings;
    settings.device = device;
    settings.wpm = settings.spacingWpm = wpm;
    settings.sampleRate = kRate;
    CountingSink sink;
    audio::FileOutput output(sink, kRate);
    return audio::renderText(text, settings, output, nullptr).samples;
}

// Words a minute of "paris " as keyed: the length one more word adds.
double measuredWpm(engine::OutputDevice device, std::int32_t wpm) {
    const std::int64_t word =
        renderedSamples("paris paris ", device, wpm) - renderedSamples("paris ", device, wpm);
    return 60.0 * kRate / double(word);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::int32_t> speeds;
    for (int i = 1; i < argc; ++i) speeds.push_back(std::atoi(argv[i]));
    if (speeds.empty()) speeds = {5, 8, 10, 12, 15, 18, 20, 25, 30, 35, 40, 50};
    std::printf("%-5s | %-34s | %-34s\n", "", "SoundCard", "PCspeaker");
    std::printf("%-5s | %6s %6s %10s %9s | %6s %6s %10s %9s\n", "wpm", "dot ms", "PARIS",
                "measured", "computed", "dot ms", "PARIS", "measured", "computed");
    for (const std::int32_t wpm : speeds) {
        if (wpm < 1 || wpm > 99) continue;
        std::printf("%5d", wpm);
        for (const engine::OutputDevice device :
             {engine::OutputDevice::SoundCard, engine::OutputDevice::PcSpeaker}) {
            const engine::SpeedFigures figures = engine::speedFigures(device, wpm, wpm);
            std::printf(" | %6d %6.1f %10.2f %9.2f", engine::elementTiming(device, wpm, wpm).dotMs,
                        figures.parisWpm, measuredWpm(device, wpm), figures.effectiveWpm);
        }
        std::printf("\n");
    }
    return 0;
}
