#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "audio/output/SoundOutput.h"
#include "audio/output/ToneDevice.h"

namespace audio {

/// A sound output that sends beeps to a tone device (the PC speaker), held on the wrapped
/// output's clock, and everything else to the wrapped output. Without a device every call goes
/// to the wrapped output. Owns the device, not the wrapped output; UI thread only, as any
/// SoundOutput.
class PcSpeakerOutput : public SoundOutput {
public:
    PcSpeakerOutput(SoundOutput& inner, std::unique_ptr<ToneDevice> speaker);

    /// The PC speaker the user may write (PcSpeaker::find) in front of inner, if there is one.
    static std::unique_ptr<PcSpeakerOutput> withFoundSpeaker(SoundOutput& inner);

    void playImage(std::span<const std::uint8_t> image) override { m_inner.playImage(image); }
    void beep(std::int32_t frequencyHz, std::int32_t durationMs) override;
    void wait(std::int32_t durationMs) override { m_inner.wait(durationMs); }
    void holdForDevice(std::int32_t durationMs, const std::function<void()>& start) override {
        m_inner.holdForDevice(durationMs, start);
    }
    void stepTimerStarted(std::int32_t intervalMs) override {
        m_inner.stepTimerStarted(intervalMs);
    }
    bool beginStep() override { return m_inner.beginStep(); }
    std::optional<std::int64_t> endStep() override { return m_inner.endStep(); }
    std::optional<std::int64_t> stepTimerDueNs() const override { return m_inner.stepTimerDueNs(); }
    void stepTimerFired() override { m_inner.stepTimerFired(); }
    void setLiveSound(const LiveSound& sound) override { m_inner.setLiveSound(sound); }
    bool addStation(std::shared_ptr<StationKeyer> station) override {
        return m_inner.addStation(std::move(station));
    }
    std::optional<std::int64_t> lastToneHeardEndNs() const override {
        return m_inner.lastToneHeardEndNs();
    }
    void setLiveTone(std::int32_t frequencyHz, float volume) override {
        m_inner.setLiveTone(frequencyHz, volume);
    }
    void setLiveToneActive(bool active) override { m_inner.setLiveToneActive(active); }
    void toneOn(std::optional<std::int64_t> atNs) override { m_inner.toneOn(atNs); }
    void toneOff(std::optional<std::int64_t> atNs) override { m_inner.toneOff(atNs); }

    /// Path of the device that beeps go to; empty when they go to the wrapped output.
    std::string beepDevice() const { return m_speaker ? m_speaker->path() : std::string(); }

private:
    SoundOutput& m_inner;
    std::unique_ptr<ToneDevice> m_speaker;
};

}  // namespace audio
