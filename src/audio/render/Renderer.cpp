/*
 * Prepares text for rendering and drives a Player over it onto a FileOutput. sendableText() cleans
 * the text; renderText() builds the Player with fixed settings, a silent monitor, speech played
 * into the file and a UI whose messages throw. After playback it pads a word gap and flushes.
 */
#include "audio/render/Renderer.h"

#include <algorithm>

#include "audio/Player.h"
#include "engine/MorseTable.h"
#include "engine/PracticeSnapshot.h"
#include "engine/PracticeText.h"
#include "engine/UserError.h"

namespace audio {

std::uint8_t amplitudeForVolume(std::int32_t volumePercent) {
    const std::int32_t volume = std::clamp(volumePercent, 0, 100);
    // Rounded to the nearest step: a volume of 50 gives position (6350 + 50) / 100 = 64 and
    // amplitude 63, 0 % gives amplitude 0, and 100 % gives 127.
    const std::int32_t position = (127 * (100 - volume) + 50) / 100;
    return static_cast<std::uint8_t>(127 - position);
}

bool SendableText::hasPattern() const {
    return std::any_of(text.begin(), text.end(), [](char c) {
        return engine::MorseTable::Lookup(std::uint8_t(c)).kind == engine::MorseKind::Pattern;
    });
}

SendableText sendableText(std::string_view cp1252) {
    SendableText out;
    out.text.reserve(cp1252.size());
    const std::string lower = engine::lowerCp1252(cp1252);
    for (std::size_t i = 0; i < lower.size(); ++i) {
        const char c = lower[i];
        if (c == '\r' || c == '\n' || c == '\t') {
            // A CR LF pair yields a single space, not two, just as a lone CR, LF or tab does.
            if (c == '\r' && i + 1 < lower.size() && lower[i + 1] == '\n') ++i;
            out.text.push_back(' ');
        } else if (engine::MorseTable::Lookup(std::uint8_t(c)).kind ==
                   engine::MorseKind::NotListed) {
            // The character is left out and counted rather than replaced, so its neighbours close
            // up.
            ++out.skipped;
        } else {
            out.text.push_back(c);
        }
    }
    return out;
}

namespace {

/// The sample-rate message ends a rendering: a file of silent tones is no use.
class RenderUi : public SounderUi {
public:
    // Any message the Player shows aborts renderText as a UserError carrying that text.
    void showMessage(const std::string& text) override { throw engine::UserError(text); }
};

/// Speech placed into the file output at its rate.
class SpokenIntoFile : public Speech {
public:
    SpokenIntoFile(FileOutput& output, SpeechSamples* speech)
        : m_output(output), m_speech(speech) {}
    void speak(std::string_view text) override {
        // The check runs only when speech is actually asked for, so a null engine is fine for
        // settings that speak nothing.
        if (m_speech == nullptr) throw engine::UserError("No speech engine for the voice");
        m_output.playSamples(m_speech->speak(text, m_output.sampleRate()));
    }

private:
    FileOutput& m_output;
    SpeechSamples* m_speech;
};

}  // namespace

RenderResult renderText(const std::string& text, const engine::KeyingSettings& settings,
                        FileOutput& output, SpeechSamples* speech,
                        const RenderProgressFn& progress) {
    engine::PracticeSnapshot practice;
    practice.assign(text);
    const engine::FixedSettings fields(settings);
    NoMonitor monitor;
    RenderUi ui;
    SpokenIntoFile spoken(output, speech);
    Player player({practice, fields, monitor, nullptr, output, spoken, ui});
    const auto total = std::int32_t(text.size());
    constexpr std::int32_t kProgressEvery = 256;
    RenderResult result;
    std::int32_t sent = 0;
    // The callback runs once per character sent, and progress is asked only on every 256th, at 256
    // and 512, for example. A false return from it stops playThrough, which counts as a cancel.
    result.cancelled = !player.playThrough([&] {
        ++sent;
        return !progress || sent % kProgressEvery != 0 ||
               progress({sent, total, output.positionSamples()});
    });
    // A word gap of silence at the end, so that no player or decoder cuts the last tone short.
    if (!result.cancelled) output.wait(player.state().WordGapMs);
    // Flushed even when cancelled; the writer still discards the file afterwards.
    output.flush();
    result.samples = output.positionSamples();
    // A final report with the full sample count, since the last 256-character report may lie well
    // before the end.
    if (progress && !result.cancelled) progress({sent, total, result.samples});
    return result;
}

}  // namespace audio
