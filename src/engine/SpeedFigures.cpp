/*
 * Turns a speed setting into figures for display. parisWpm rescales wpm so the device's unit
 * numerator becomes 1200. speedFigures times the word "paris " with elementTiming's integer
 * durations plus the step timer's rest, giving its milliseconds and effective words a minute. Each
 * string helper rounds parisWpm for a label.
 */
#include "engine/SpeedFigures.h"

#include <algorithm>
#include <cmath>

#include "engine/MorseTable.h"
#include "engine/Timing.h"

namespace engine {

namespace {

constexpr std::string_view kParis = "paris ";

std::int32_t unitNumeratorMs(OutputDevice device) {
    return device == OutputDevice::PcSpeaker ? 1200 : 1000;
}

}  // namespace

double parisWpm(OutputDevice device, std::int32_t wpm) {
    // At 20 wpm the sound card gives 1.2 * 20 * 1000 / 1000 = 24, the PC speaker 1.2 * 20 * 1000 /
    // 1200 = 20.
    return 1.2 * wpm * 1000.0 / unitNumeratorMs(device);
}

SpeedFigures speedFigures(OutputDevice device, std::int32_t wpm, std::int32_t spacingWpm) {
    const ElementTiming timing = elementTiming(device, wpm, spacingWpm);
    const std::int32_t rest = StepInterval(timing);
    // The step timer is armed at the end of a character's gap and ticks no earlier than half a
    // character gap later, so a short character (or a space) waits for it.
    std::int32_t wordMs = 0;
    for (const char c : kParis) {
        const MorseCode code = MorseTable::Lookup(static_cast<std::uint8_t>(c));
        if (code.kind == MorseKind::WordSpace) {
            // A space always adds the whole rest on top of the word gap; it is not compared with
            // the rest as a character is.
            wordMs += timing.wordGapMs + rest;
            continue;
        }
        std::int32_t elementsMs = 0;
        for (const char element : code.pattern) {
            elementsMs += element == '-' ? timing.dashMs : timing.dotMs;
        }
        // A character of n elements has n - 1 gaps between them.
        elementsMs += static_cast<std::int32_t>(code.pattern.size() - 1) * timing.elementGapMs;
        // At 20/20 wpm on the sound card (dot 50 ms, char gap 150, rest 75) two dots take 50 + 50
        // + 50 = 150, above the rest, so the character adds 150 + 150 = 300.
        wordMs += timing.charGapMs + std::max(elementsMs, rest);
    }
    SpeedFigures figures;
    figures.unitMs = double(unitNumeratorMs(device)) / wpm;
    figures.parisWpm = parisWpm(device, wpm);
    figures.wordMs = wordMs;
    figures.effectiveWpm = 60000.0 / wordMs;
    return figures;
}

std::string parisText(OutputDevice device, std::int32_t wpm) {
    return std::to_string(std::lround(parisWpm(device, wpm))) + " PARIS";
}

std::string speedText(OutputDevice device, std::int32_t wpm) {
    return std::to_string(wpm) + " wpm, " + parisText(device, wpm);
}

std::string speedAside(OutputDevice device, std::int32_t wpm) {
    return std::to_string(wpm) + " wpm (" + parisText(device, wpm) + ")";
}

std::string parisPair(OutputDevice device, std::int32_t wpm, std::int32_t spacingWpm) {
    return std::to_string(std::lround(parisWpm(device, wpm))) + "/" + parisText(device, spacingWpm);
}

std::string speedCell(OutputDevice device, std::int32_t wpm) {
    // With no known device only the bare number is shown.
    if (device == OutputDevice::None) return std::to_string(wpm);
    return std::to_string(wpm) + " (" + parisText(device, wpm) + ")";
}

}  // namespace engine
