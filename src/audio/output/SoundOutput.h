#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "audio/band/BandConditions.h"

namespace audio {

class StationKeyer;

/// How the live output sounds the tones of a playback beyond their images: the band around
/// them and their edges. The default sounds every image exactly as it is given.
struct LiveSound {
    std::optional<BandConditions> band;  ///< nullopt: a clean tone in silence
    std::int32_t softEdgesMs = 0;        ///< raised-cosine rise and fall of every tone [ms]
    std::int32_t toneHz = 0;             ///< the keyed tone [Hz], which the band centres on
    float toneAmplitude = 0.0f;          ///< the keyed tone's peak, in (0, 1]
    std::int32_t sampleRate = 0;         ///< of the tone images [samples/s]

    bool clean() const { return !band && softEdgesMs <= 0; }
    friend bool operator==(const LiveSound&, const LiveSound&) = default;
};

/// Everything a playback makes heard, and its waits, on one clock. The program uses the
/// sound server's implementation; tests record a timeline instead.
/// Called on the UI thread only; every call blocks until what it makes heard has ended,
/// except between beginStep() and endStep(); the live tone's calls never block.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    /// Plays a complete 8-bit mono PCM RIFF WAVE image at its own sampling rate and returns
    /// when it has been heard to its end. A failing output is silent but keeps the length.
    virtual void playImage(std::span<const std::uint8_t> image) = 0;

    /// Sounds a plain tone of frequencyHz for durationMs on the PC speaker (or its stand-in,
    /// at one fixed volume) and returns when it has ended. durationMs <= 0 sounds nothing.
    virtual void beep(std::int32_t frequencyHz, std::int32_t durationMs) = 0;

    /// Blocks the calling thread for durationMs of silence, on the same clock as the tones.
    /// durationMs <= 0 returns at once.
    virtual void wait(std::int32_t durationMs) = 0;

    /// Keeps durationMs on the clock for a sound that another device makes the moment it is
    /// told (the PC speaker): blocks until its place, never one in the past, calls start, and
    /// blocks until its end, which counts as the end of the last tone. durationMs <= 0 does
    /// nothing.
    virtual void holdForDevice(std::int32_t durationMs, const std::function<void()>& start) {
        if (durationMs <= 0) return;
        start();
        wait(durationMs);
    }

    /// The caller has just started its step timer of intervalMs, whose tick sends the next
    /// character: that character's first wait starts where the tick was due, so the timer's
    /// lateness and the work before the call are not heard. Outputs without a timeline ignore it.
    virtual void stepTimerStarted(std::int32_t intervalMs) { (void)intervalMs; }

    /// Until endStep(), tones, beeps and waits are placed one after the other without waiting
    /// for them, as if the caller had woken right at the end of each: the timeline is the one
    /// the blocking calls make. Outputs that cannot place ahead keep blocking and return false.
    virtual bool beginStep() { return false; }

    /// Ends what beginStep() began. Returns when the last segment placed will have ended [ns
    /// on std::chrono::steady_clock], the moment a blocking call would have returned; nullopt
    /// when nothing is left to wait for (an output that blocked, or one on a virtual clock).
    virtual std::optional<std::int64_t> endStep() { return std::nullopt; }

    /// When the step timer last announced by stepTimerStarted() falls due [ns on
    /// std::chrono::steady_clock], counted from where its step placed it; nullopt for an output
    /// without a real clock or before any announcement.
    virtual std::optional<std::int64_t> stepTimerDueNs() const { return std::nullopt; }

    /// A step timer on a virtual clock has ticked as the step returned: an output on the same
    /// clock moves on to where the tick was due. Outputs on a real clock ignore it.
    virtual void stepTimerFired() {}

    /// A playback starts (sound) or has halted (a clean LiveSound): at its end, "Pause",
    /// "Stop" or "Reset". Outputs that only sound images ignore it.
    virtual void setLiveSound(const LiveSound& sound) { (void)sound; }

    /// Puts a station on the air beside the playback's tone, for as long as the output lives:
    /// its texts are keyed at their starts, counted in samples of the output's stream from its
    /// first, at the playback's tone plus the station's pitch offset; on the band through its
    /// receiver filter with the noise, without it as a clean tone. The station's sample rate
    /// must be the stream's. Returns whether the output sounds it; outputs that sound only the
    /// playback take nothing. UI thread.
    virtual bool addStation(std::shared_ptr<StationKeyer> station) {
        (void)station;
        return false;
    }

    /// When the last tone given to the output ends in the listener's ear [ns on
    /// std::chrono::steady_clock], latency included; nullopt before the first tone or for an
    /// output without an audio clock.
    virtual std::optional<std::int64_t> lastToneHeardEndNs() const { return std::nullopt; }

    /// The live tone (a sidetone): a sine of frequencyHz at volume (0 to 1 of full scale) for
    /// the tones keyed on from now on.
    virtual void setLiveTone(std::int32_t frequencyHz, float volume) {
        (void)frequencyHz;
        (void)volume;
    }
    /// While active, the live tone is ready to sound at once; otherwise it is made ready at
    /// the first toneOn and let go once it has been quiet a while.
    virtual void setLiveToneActive(bool active) { (void)active; }
    /// Keys the live tone on or off at atNs [ns on std::chrono::steady_clock, the clock of
    /// lastToneHeardEndNs], heard a constant latency later, to the sample; nullopt: now.
    /// A moment already past is taken as now. Soft edges; returns at once.
    virtual void toneOn(std::optional<std::int64_t> atNs = std::nullopt) { (void)atNs; }
    virtual void toneOff(std::optional<std::int64_t> atNs = std::nullopt) { (void)atNs; }
};

}  // namespace audio
