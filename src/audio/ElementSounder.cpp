/*
 * Sounds Morse elements, pauses and speech through the device in the shared SenderState's keying
 * settings: tones on the sound card from cached wave images, beeps on the PC speaker, nothing for
 * None. Dot and dash lengths are read from the state at each call. Unless placing ahead, the UI's
 * beforeBlocking hook runs before each blocking output call; speech runs it always.
 */
#include "audio/ElementSounder.h"

#include <chrono>
#include <thread>

#include "audio/WaveImage.h"

namespace audio {

ElementSounder::ElementSounder(engine::SenderState& state, const engine::SendSettings& settings,
                               SoundOutput& output, Speech& speech, SounderUi& ui)
    : m_state(state), m_settings(settings), m_output(output), m_speech(speech), m_ui(ui) {}

void ElementSounder::SoundDot() {
    soundElement(m_state.DotMs);
}

void ElementSounder::SoundDash() {
    soundElement(m_state.DashMs);
}

void ElementSounder::soundElement(std::int32_t durationMs) {
    const engine::KeyingSettings& settings = m_state.Settings;
    switch (settings.device) {
        case engine::OutputDevice::SoundCard:
            PlayTone(settings.toneHz, durationMs, settings.amplitude);
            break;
        case engine::OutputDevice::PcSpeaker:
            if (!m_placingAhead) m_ui.beforeBlocking();
            m_output.beep(settings.toneHz, durationMs);
            break;
        case engine::OutputDevice::None:
            break;
    }
}

void ElementSounder::PlayTone(std::int32_t frequency, std::int32_t duration,
                              std::uint8_t amplitude) {
    // The rate is worked out again for each tone and stored in the state; a tone too high for it
    // shows a message and sounds nothing.
    m_state.SampleRate = m_settings.toneSampleRate(m_state.Settings);
    if (frequencyTooHigh(frequency, m_state.SampleRate)) {
        m_ui.showMessage(sampleRateMessage(m_state.SampleRate));
        return;
    }
    const auto& image = toneImage(frequency, duration, amplitude, m_state.SampleRate);
    if (!m_placingAhead) m_ui.beforeBlocking();
    m_output.playImage(image);
}

const std::vector<std::uint8_t>& ElementSounder::toneImage(std::int32_t frequency,
                                                           std::int32_t duration,
                                                           std::uint8_t amplitude,
                                                           std::int32_t sampleRate) {
    // The cache has two slots: a hit marks the other slot older, a miss overwrites the older one
    // and flips m_older. If a dot hits slot 0, m_older becomes 1, so a new tone lands in slot 1
    // and the dot stays cached.
    for (std::size_t i = 0; i < m_tones.size(); ++i) {
        const Tone& tone = m_tones[i];
        // An empty image marks a slot that was never filled.
        if (!tone.image.empty() && tone.frequency == frequency && tone.duration == duration &&
            tone.amplitude == amplitude && tone.sampleRate == sampleRate) {
            m_older = 1 - i;
            return tone.image;
        }
    }
    Tone& slot = m_tones[m_older];
    slot = {frequency, duration, amplitude, sampleRate,
            buildWaveImage(frequency, duration, amplitude, sampleRate)};
    m_older = 1 - m_older;
    return slot.image;
}

void ElementSounder::SpeakText(std::string_view text) {
    m_ui.beforeBlocking();
    if (!m_placingAhead) {
        m_speech.speak(text);
        return;
    }
    // Speech has a stream of its own: it starts once what was placed before it is heard.
    if (const auto endNs = m_output.endStep()) {
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::nanoseconds(*endNs))));
    }
    m_speech.speak(text);
    m_output.beginStep();
}

void ElementSounder::wait(std::int32_t durationMs) {
    if (!m_placingAhead) m_ui.beforeBlocking();
    m_output.wait(durationMs);
}

void ElementSounder::stepTimerStarted(std::int32_t intervalMs) {
    m_output.stepTimerStarted(intervalMs);
}

}  // namespace audio
