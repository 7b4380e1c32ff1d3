/*
 * Sends beeps to the tone device, timed by the wrapped output's holdForDevice, and falls back to
 * the wrapped output's beep when there is no device.
 */
#include "audio/output/PcSpeakerOutput.h"

#include "audio/output/PcSpeaker.h"

namespace audio {

PcSpeakerOutput::PcSpeakerOutput(SoundOutput& inner, std::unique_ptr<ToneDevice> speaker)
    : m_inner(inner), m_speaker(std::move(speaker)) {}

std::unique_ptr<PcSpeakerOutput> PcSpeakerOutput::withFoundSpeaker(SoundOutput& inner) {
    return std::make_unique<PcSpeakerOutput>(inner, PcSpeaker::find());
}

void PcSpeakerOutput::beep(std::int32_t frequencyHz, std::int32_t durationMs) {
    if (!m_speaker) {
        m_inner.beep(frequencyHz, durationMs);
        return;
    }
    // On the device path, a zero or negative duration produces nothing.
    if (durationMs <= 0) return;
    // The wrapped output runs start to begin the tone on its own clock; the speaker is set to 0
    // after holdForDevice returns.
    m_inner.holdForDevice(durationMs, [&] { m_speaker->tone(frequencyHz); });
    m_speaker->tone(0);
}

}  // namespace audio
