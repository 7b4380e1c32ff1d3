#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "audio/output/SpeechSamples.h"
#include "audio/render/FileOutput.h"
#include "engine/KeyingSettings.h"

namespace audio {

/// The amplitude of a volume of 0 to 100 [%] by the volume slider's rule (amplitude = 127 -
/// position): the position is that share of the slider from its silent end, rounded.
std::uint8_t amplitudeForVolume(std::int32_t volumePercent);

/// A text made ready for a rendering: lowercased as a playback does, every line break (CR LF,
/// CR, LF) and tab keyed as a space, and the characters the code table does not list left out
/// (a playback would jump back to the start at them and never end).
struct SendableText {
    std::string text;          ///< Windows-1252
    std::int32_t skipped = 0;  ///< characters left out
    /// Whether anything in it is keyed as a pattern.
    bool hasPattern() const;
};
SendableText sendableText(std::string_view cp1252);

/// How far a rendering has come.
struct RenderProgress {
    std::int32_t sent = 0;   ///< characters sent
    std::int32_t total = 0;  ///< characters in the text
    std::int64_t samples = 0;
};

/// Called every few characters; returning false cancels the rendering.
using RenderProgressFn = std::function<bool(const RenderProgress&)>;

struct RenderResult {
    std::int64_t samples = 0;  ///< written to the sink
    bool cancelled = false;
};

/// Keys text (a sendableText()) from its first character to its end with settings, as one
/// playback of the window would: a Player on output's virtual clock keys each tone into it;
/// then a word gap of silence, and output is flushed. speech may be null when settings speak
/// nothing. The soft edges are output's. Throws
/// engine::UserError for a speed of 0, a tone too high for
/// the rate (the sample-rate message: a file of silent tones is no use) and a failing speech
/// engine.
RenderResult renderText(const std::string& text, const engine::KeyingSettings& settings,
                        FileOutput& output, SpeechSamples* speech,
                        const RenderProgressFn& progress = {});

}  // namespace audio
