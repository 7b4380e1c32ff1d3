#include "Renderer.h"

#include <algorithm>

#include "MorseTable.h"
#include "Playback.h"
#include "PracticeText.h"
#include "UserError.h"
#include "WaveImage.h"

namespace audio {

std::uint8_t amplitudeForVolume(std::int32_t volumePercent) {
    const std::int32_t volume = std::clamp(volumePercent, 0, 100);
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
            if (c == '\r' && i + 1 < lower.size() && lower[i + 1] == '\n') ++i;
            out.text.push_back(' ');
        } else if (engine::MorseTable::Lookup(std::uint8_t(c)).kind ==
                   engine::MorseKind::NotListed) {
            ++out.skipped;
        } else {
            out.text.push_back(c);
        }
    }
    return out;
}

RenderHost::RenderHost(std::string text, const RenderSettings& settings, FileOutput& output,
                       SpeechSamples* speech)
    : m_text(std::move(text)), m_settings(settings), m_output(output), m_speech(speech) {}

void RenderHost::lowercasePracticeText() {
    // Once is enough: nothing else changes the text during a rendering.
    if (m_lowercase) return;
    m_text = engine::lowerCp1252(m_text);
    m_lowercase = true;
}

std::int32_t RenderHost::practiceTextLength() const {
    return std::int32_t(m_text.size());
}

std::uint8_t RenderHost::practiceCharAt(std::int32_t position) const {
    if (position < 1 || position > practiceTextLength()) return 0;
    return static_cast<std::uint8_t>(m_text[std::size_t(position - 1)]);
}

std::string RenderHost::fieldText(engine::SettingsField field) const {
    switch (field) {
        case engine::SettingsField::Tone:
            return std::to_string(m_settings.toneHz);
        case engine::SettingsField::Speed:
            return std::to_string(m_settings.wpm);
        case engine::SettingsField::Spacing:
            return std::to_string(m_settings.spacingWpm);
    }
    return {};
}

bool RenderHost::isTicked(engine::SendOption option) const {
    const VoicePlacement voice = m_settings.voice;
    switch (option) {
        case engine::SendOption::VoiceFirst:
            return voice == VoicePlacement::Before || voice == VoicePlacement::Both;
        case engine::SendOption::VoiceAfter:
            return voice == VoicePlacement::After || voice == VoicePlacement::Both;
        case engine::SendOption::HideText:
        case engine::SendOption::Repeat:
            return false;
    }
    return false;
}

void RenderHost::setTimerEnabled(engine::StepTimer timer, bool enabled) {
    if (timer != engine::StepTimer::Next) return;
    // Enabling an enabled timer does not restart it.
    if (enabled && !m_timerArmed) m_output.stepTimerStarted(m_intervalMs);
    m_timerArmed = enabled;
}

bool RenderHost::fireStepTimer() {
    if (!m_timerArmed) return false;
    m_timerArmed = false;
    m_output.stepTimerFired();
    return true;
}

void RenderHost::SoundDot() {
    soundElement(State.DotMs);
}

void RenderHost::SoundDash() {
    soundElement(State.DashMs);
}

void RenderHost::soundElement(std::int32_t durationMs) {
    if (m_settings.device == engine::OutputDevice::PcSpeaker) {
        m_output.beep(State.ToneHz, durationMs);
        return;
    }
    auto found = std::find_if(m_images.begin(), m_images.end(),
                              [&](const auto& entry) { return entry.first == durationMs; });
    if (found == m_images.end()) {
        m_images.emplace_back(
            durationMs,
            buildWaveImage(State.ToneHz, durationMs, m_settings.amplitude, m_settings.sampleRate));
        found = m_images.end() - 1;
    }
    m_output.playImage(found->second);
}

void RenderHost::SpeakText(std::string_view text) {
    if (m_speech == nullptr) throw engine::UserError("No speech engine for the voice");
    m_output.playSamples(m_speech->speak(text, m_settings.sampleRate));
}

RenderResult renderText(const std::string& text, const RenderSettings& settings, FileOutput& output,
                        SpeechSamples* speech, const RenderProgressFn& progress) {
    if (settings.device == engine::OutputDevice::SoundCard &&
        frequencyTooHigh(settings.toneHz, settings.sampleRate)) {
        throw engine::UserError(sampleRateMessage(settings.sampleRate));
    }
    RenderHost host(text, settings, output, speech);
    engine::SenderState& state = host.State;
    // As "Run" after a finished playback: from the first character.
    state.Running = true;
    state.Position = 1;
    state.Amplitude = settings.amplitude;
    state.SampleRate = settings.sampleRate;
    const auto total = std::int32_t(text.size());
    constexpr std::int32_t kProgressEvery = 256;
    RenderResult result;
    std::int32_t sent = 0;
    while (state.Running) {
        engine::PlayNext(state, host);
        ++sent;
        if (progress && sent % kProgressEvery == 0 &&
            !progress({sent, total, output.positionSamples()})) {
            result.cancelled = true;
            break;
        }
        if (!host.fireStepTimer()) break;
    }
    // A word gap of silence at the end, so that no player or decoder cuts the last tone short.
    if (!result.cancelled) output.wait(state.WordGapMs);
    output.flush();
    result.samples = output.positionSamples();
    if (progress && !result.cancelled) progress({sent, total, result.samples});
    return result;
}

}  // namespace audio
