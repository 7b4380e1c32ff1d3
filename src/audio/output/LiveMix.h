#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "audio/band/BandModel.h"
#include "audio/output/SoundOutput.h"

namespace audio {

/// A sound placed on an output stream: its unsigned 8-bit samples (127 is the centre) at their
/// own rate, sample 0 at stream sample first.
struct PlacedSound {
    std::int64_t first = 0;
    std::int32_t sampleRate = 0;
    std::span<const std::uint8_t> samples;
};

/// The samples of a stream without a live sound: unsigned 8-bit silence (0x80) with each sound
/// of the stream's rate copied over it unchanged. Writes samples [begin, end) to bytes.
void writeCleanSamples(std::int64_t begin, std::int64_t end, std::int32_t sampleRate,
                       std::span<const PlacedSound> sounds, std::vector<std::uint8_t>& bytes);

/// The samples of a stream while a live sound is set: signed 16-bit little-endian at
/// sampleRate(). The band's background (BandModel::generate) runs from bandOn() on, in the gaps
/// as under the tones, and each sound is resampled to the stream's rate if need be, shaped by
/// the soft edges and mixed onto it at its place. Samples are asked for in order, each range
/// starting at or after keptFrom(); a range asked for again (a tone that arrived after its
/// place was filled) gets the same background. Any number of stations (addStation) key beside
/// the tones: through the band's receiver filter with its noise, or as clean tones without a
/// band; they do not fade with the band. Construction allocates; rendering allocates only as
/// the kept background grows. One thread at a time; the stations' texts may be queued from
/// another (see StationKeyer).
class LiveMix {
public:
    /// The rate of a stream that carries sound [samples/s]: the images' own without a band; with
    /// one, the smallest multiple of it that the band model takes (8000 and up, and more than
    /// 2.5 times the tone).
    static std::int32_t streamRate(const LiveSound& sound);

    /// How long the band takes to fade in and out [ms].
    static constexpr std::int32_t kFadeMs = 5;

    /// Throws engine::UserError or std::invalid_argument when its band
    /// cannot be had (see BandModel).
    explicit LiveMix(const LiveSound& sound);
    ~LiveMix();
    LiveMix(const LiveMix&) = delete;
    LiveMix& operator=(const LiveMix&) = delete;

    std::int32_t sampleRate() const { return m_sampleRate; }
    static constexpr std::int32_t kBytesPerSample = 2;

    /// The band fades in from stream sample at (earlier samples are silent but for the tones).
    void bandOn(std::int64_t at);
    /// The band fades out from stream sample at; silence after the fade.
    void bandOff(std::int64_t at);

    /// The stream samples a sound reaches, its resampling filter's reach included.
    std::int64_t firstReached(const PlacedSound& sound) const;
    std::int64_t endReached(const PlacedSound& sound) const;

    /// Writes samples [begin, end) with the sounds on them to bytes. begin >= keptFrom().
    void render(std::int64_t begin, std::int64_t end, std::span<const PlacedSound> sounds,
                std::vector<std::uint8_t>& bytes);
    /// Keys station into the stream from the next samples generated on; its samples count from
    /// the stream's first. Allocates. Throws std::invalid_argument for a station keyed at
    /// another rate than sampleRate().
    void addStation(std::shared_ptr<StationKeyer> station);

    /// The stream will not ask again for samples before `before`.
    void forget(std::int64_t before);
    std::int64_t keptFrom() const { return m_keptFrom; }

private:
    void generateTo(std::int64_t end);
    void keyStationsTo(std::int64_t end);
    float bandLevel(std::int64_t at) const;
    float toneSample(const PlacedSound& sound, std::int64_t i) const;
    /// Adds the sound's samples over [begin, end) into m_wanted, index 0 at begin.
    void addSound(const PlacedSound& sound, std::int64_t begin, std::int64_t end);

    std::int32_t m_sampleRate;
    std::int32_t m_softEdgesMs;
    std::unique_ptr<BandModel> m_band;  // nullptr: soft edges only
    std::int64_t m_bandOn = INT64_MAX;
    std::int64_t m_bandOff = INT64_MAX;
    std::int32_t m_fadeSamples;
    // The background from m_keptFrom on, as far as it has been generated.
    std::int64_t m_keptFrom = 0;
    std::vector<float> m_background;
    std::vector<BandModel::WantedGain> m_gains;
    std::vector<float> m_wanted;

    struct Station {
        std::shared_ptr<StationKeyer> keyer;
        StationCarrier carrier;
    };
    std::int32_t m_toneHz;
    float m_toneAmplitude;
    std::vector<Station> m_stations;
    // The stations' samples from m_stationsFrom on, as far as they have been keyed.
    std::int64_t m_stationsFrom = 0;
    std::vector<float> m_stationSamples;
};

}  // namespace audio
