#pragma once

#include <memory>
#include <span>

#include "audio/band/BandConditions.h"
#include "audio/band/StationKeyer.h"

namespace audio {

/// Puts a wanted Morse signal on a simulated band: band noise, fading (QSB), flutter, static
/// crashes (QRN) and other stations keying their own traffic (QRM), each a StationKeyer with
/// calls from practice::generateCall. The noise, the static and
/// the other stations pass through the receiver's band-pass centred on the wanted tone; the
/// wanted signal itself is faded but not filtered, so its element starts stay on its timeline.
/// A fixed headroom gain, chosen from the settings, and a soft limiter above 0.8 keep every
/// output sample inside (-1, 1).
///
/// With every part off the output is the input, bit for bit. Otherwise the output depends only
/// on the conditions (seed included), the constructor's arguments and the input, so the same
/// inputs give the same samples. Construction allocates; process(), generate() and mix() do
/// not. One thread at a time.
///
/// A live output that learns the wanted signal only as it is keyed runs the model in two
/// halves: generate() gives what does not depend on the wanted signal ahead of time, mix()
/// puts the wanted signal on it later. process() is the two at once.
class BandModel {
public:
    /// The fading (QSB) and flutter gains of the wanted signal at one sample; 1 where off.
    struct WantedGain {
        float fading = 1.0f;
        float flutter = 1.0f;
    };

    /// conditions: checked with validate() (throws engine::UserError). sampleRate
    /// [samples/s], at least 8000. toneHz: the wanted tone [Hz], below 0.4 x sampleRate.
    /// toneAmplitude: the wanted tone's peak amplitude during key-down, in (0, 1]; the noise,
    /// static and station levels are set against it. Throws std::invalid_argument on a bad
    /// sampleRate, toneHz or toneAmplitude.
    BandModel(const BandConditions& conditions, int sampleRate, double toneHz, float toneAmplitude);
    ~BandModel();
    BandModel(const BandModel&) = delete;
    BandModel& operator=(const BandModel&) = delete;

    /// Mixes the next wanted.size() samples of the wanted signal (in -1..1) into out, which
    /// has the same size and may be the same memory. Continues where the last call ended.
    void process(std::span<const float> wanted, std::span<float> out);

    /// The next background.size() samples of everything but the wanted signal (noise, static
    /// and other stations through the receiver filter) and the gains the wanted signal takes
    /// there; wantedGain has the same size. Continues where the last call ended; with every
    /// part off it gives silence and gains of 1.
    void generate(std::span<float> background, std::span<WantedGain> wantedGain);

    /// One output sample: the wanted sample (in -1..1) put on the generated background with
    /// its gains, the headroom gain and the limiter. With every part off, wanted itself.
    float mix(float wanted, float background, WantedGain gain) const {
        if (m_bypass) return wanted;
        return softLimit(m_gain * (wanted * gain.fading * gain.flutter + background));
    }

    /// The limiter: the identity up to 0.8, then bending towards 0.99, never reaching it.
    static float softLimit(float x);

    /// The gain applied to the whole mix for headroom (1 while every part is off).
    float outputGain() const;

    /// The carrier a station keyed by keyer has on this band: the tone plus its pitch offset,
    /// its strength against the tone's amplitude, and the receiver filter's gain and phase
    /// there (none while every part is off).
    StationCarrier carrierFor(const StationKeyer& keyer) const;

    /// Puts a station on the band from the next sample generated on, through the receiver
    /// filter with the noise; its keying counts samples from the model's first. Not counted in
    /// the headroom: its peaks over it go to the limiter. Returns false, taking nothing, while
    /// every part is off (the band is the input then). Allocates: not while generate() or
    /// process() run. Throws std::invalid_argument for a keyer at another sample rate.
    bool addStation(std::shared_ptr<StationKeyer> keyer);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    bool m_bypass = true;
    float m_gain = 1.0f;
};

}  // namespace audio
