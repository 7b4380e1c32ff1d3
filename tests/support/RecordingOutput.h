#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "audio/output/SoundOutput.h"
#include "audio/output/Speech.h"

namespace testsupport {

/// One thing a playback made heard, or one wait, in the order it happened.
struct TimelineEvent {
    enum class Kind { Wait, Tone, Beep, Speech };
    Kind kind = Kind::Wait;
    std::int32_t durationMs = 0;      ///< Wait, Beep
    std::int32_t frequencyHz = 0;     ///< Beep
    std::vector<std::uint8_t> image;  ///< Tone: the complete wave image played
    std::string text;                 ///< Speech (Windows-1252)

    static TimelineEvent wait(std::int32_t ms);
    /// The tone PlayTone would play: compared by its whole wave image.
    static TimelineEvent tone(std::int32_t frequencyHz, std::int32_t durationMs,
                              std::int32_t amplitude, std::int32_t sampleRate);
    static TimelineEvent beep(std::int32_t frequencyHz, std::int32_t durationMs);
    static TimelineEvent speech(std::string text);

    bool operator==(const TimelineEvent&) const = default;
};
void PrintTo(const TimelineEvent& event, std::ostream* out);

/// Sound output and speech engine that record a timeline instead of sounding; nothing
/// blocks. Speech can be told to fail, and a hook sees every call before it is recorded.
/// With placesAhead, a step (beginStep to endStep) lasts on the steady clock as long as what
/// it recorded, from its start or from the end of the step before, whichever is later.
class RecordingOutput : public audio::SoundOutput, public audio::Speech {
public:
    void playImage(std::span<const std::uint8_t> image) override;
    void beep(std::int32_t frequencyHz, std::int32_t durationMs) override;
    void wait(std::int32_t durationMs) override;
    void speak(std::string_view text) override;
    void setLiveSound(const audio::LiveSound& sound) override { liveSounds.push_back(sound); }
    /// Records the station and takes it, as a live output would.
    bool addStation(std::shared_ptr<audio::StationKeyer> station) override {
        stations.push_back(std::move(station));
        return true;
    }
    void stepTimerStarted(std::int32_t intervalMs) override;
    bool beginStep() override;
    std::optional<std::int64_t> endStep() override;
    std::optional<std::int64_t> stepTimerDueNs() const override;
    /// With audioClock on: the end of the last tone or beep on a virtual clock that starts at
    /// clockOriginNs and runs through every tone, beep and wait, plus latencyNs.
    std::optional<std::int64_t> lastToneHeardEndNs() const override;

    /// From now on every speak throws engine::UserError(message); empty: speak again.
    void failSpeechWith(std::string message) { m_speechFailure = std::move(message); }
    /// Called at the start of every output call, before it is recorded.
    void onCall(std::function<void()> hook) { m_hook = std::move(hook); }

    std::vector<TimelineEvent> timeline;
    std::vector<audio::LiveSound> liveSounds;                    ///< every setLiveSound, in order
    std::vector<std::shared_ptr<audio::StationKeyer>> stations;  ///< every addStation, in order
    bool audioClock = false;         ///< off: no heard end, as an output without an audio clock
    std::int64_t clockOriginNs = 0;  ///< [ns] where the virtual clock starts
    std::int64_t latencyNs = 0;      ///< [ns] from a tone's end on the clock to its end heard
    bool placesAhead = false;        ///< steps last their length in real time

private:
    void record(TimelineEvent event);

    std::string m_speechFailure;
    std::function<void()> m_hook;
    std::int64_t m_elapsedNs = 0;
    std::optional<std::int64_t> m_toneEndNs;
    std::int64_t m_stepStartNs = 0;         // steady clock
    std::int64_t m_stepElapsedStartNs = 0;  // m_elapsedNs when the step began
    std::int64_t m_stepEndNs = 0;           // steady clock
    std::optional<std::int64_t> m_dueNs;    // steady clock
};

}  // namespace testsupport
