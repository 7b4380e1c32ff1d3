#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace audio {

/// How one station keys: its speed, its place beside the learner's tone, its strength and its
/// hand. A plain value; any thread.
struct StationFist {
    /// Character speed [words per minute]; the unit (a dot) is 1000 / wpm ms, counted in whole
    /// samples, so a dash is exactly three units and the gaps one, three and seven.
    double wpm = 25.0;
    /// The gaps between characters and words at this speed instead [words per minute]
    /// (Farnsworth spacing); 0: at wpm.
    double spacingWpm = 0.0;
    double pitchOffsetHz = 0.0;  ///< from the tone the receiver is centred on [Hz]
    double strengthDb = 0.0;     ///< peak amplitude over the learner's tone's [dB]
    /// Each mark and gap is off its length by up to this share of the unit, either way,
    /// drawn from seed; 0 keys evenly. 0 to 0.5.
    double jitter = 0.0;
    std::uint64_t seed = 1;

    friend bool operator==(const StationFist&, const StationFist&) = default;
};

/// A station's carrier as one output hears it: frequency, peak amplitude and phase, with the
/// receiver's response at that frequency already in the last two. Made where the station is
/// placed; used by the rendering thread only.
class StationCarrier {
public:
    /// Samples of the blocks the carrier's phase is taken at; rendering cut anywhere gives the
    /// same samples.
    static constexpr std::size_t kBlock = 512;

    StationCarrier(double frequencyHz, std::int32_t sampleRate, float amplitude, double phase);

    /// The carrier at stream sample at, at full key-down.
    float at(std::int64_t sample);

private:
    friend class StationKeyer;
    void seekBlock(std::int64_t block);

    std::uint32_t m_phase = 0;      // at sample 0; a full turn is 2^32
    std::uint32_t m_increment = 0;  // per sample
    float m_amplitude = 0.0f;
    std::int64_t m_block = -1;  // the block m_cos and m_sin are for
    float m_blockCos = 0.0f;    // amplitude x cos and sin of the phase at its start
    float m_blockSin = 0.0f;
    std::array<float, kBlock> m_cos{};  // cos k w, w the step per sample
    std::array<float, kBlock> m_sin{};
};

/// Keys texts one after another as one station: each queued with the sample it starts at, in
/// the Morse table's code, at the fist's speed and hand, with 4 ms linear key edges. Knows at
/// once the sample where a queued text's keying ends: the sample after the last one heard of
/// its falling edge.
///
/// Threads: one producer queues texts (queue(), its own thread, typically the UI thread) while
/// one consumer renders (addTo(), the output's thread). They meet in a ring of
/// kQueueCapacity texts, each published with a release store of the write count and given
/// back with one of the read count, so neither waits for the other; a slot's text is written
/// only by the producer, after the consumer has given it back. endSample(), finished() and
/// renderedTo() may be read from any thread. Rendering allocates nothing and depends only on
/// the fist, the sample rate and the texts with their starts.
class StationKeyer {
public:
    static constexpr std::size_t kQueueCapacity = 32;
    static constexpr std::int32_t kEdgeMs = 4;

    /// Throws std::invalid_argument for a sampleRate below 1000, a speed at or below 0, a
    /// jitter outside 0..0.5 or a unit shorter than two key edges.
    StationKeyer(const StationFist& fist, std::int32_t sampleRate);
    StationKeyer(const StationKeyer&) = delete;
    StationKeyer& operator=(const StationKeyer&) = delete;

    const StationFist& fist() const { return m_fist; }
    std::int32_t sampleRate() const { return m_sampleRate; }
    std::int64_t unitSamples() const { return m_unit; }
    /// The unit of the gaps between characters and words.
    std::int64_t spacingUnitSamples() const { return m_spacingUnit; }
    std::int32_t edgeSamples() const { return m_edge; }

    /// Queues text (Windows-1252; capitals key as small letters, characters the table does not
    /// list are left out) to start at stream sample start, or seven spacing units after the
    /// last text's final key-up if that is later. Returns the sample its keying ends at; a
    /// text with nothing to key is not queued and returns endSample(). Returns -1, queueing
    /// nothing, while kQueueCapacity texts wait. Keying that falls before what the consumer has
    /// rendered is not heard. Producer thread.
    std::int64_t queue(std::string_view text, std::int64_t start);

    /// Texts queued and not yet wholly rendered. Producer thread.
    std::size_t waiting() const;

    /// Where the keying of everything queued so far ends (0 before the first text).
    std::int64_t endSample() const { return m_end.load(std::memory_order_acquire); }
    /// The stream samples rendered so far.
    std::int64_t renderedTo() const { return m_rendered.load(std::memory_order_acquire); }
    /// Rendered through endSample(): every queued text has been keyed to its end.
    bool finished() const { return renderedTo() >= endSample(); }

    /// A carrier for an output without a receiver: toneHz plus the pitch offset, the tone's
    /// amplitude times the strength, the phase drawn from the seed.
    StationCarrier cleanCarrier(double toneHz, float toneAmplitude) const;
    /// The peak amplitude over the learner's tone's, as a factor.
    double strength() const;
    /// The carrier's starting phase [rad], drawn from the seed.
    double phase() const;

    /// Adds stream samples [first, first + out.size()) of the keying on carrier into out.
    /// first may jump ahead of renderedTo() (the samples between are passed over); samples
    /// before it were given already and are left out. Consumer thread.
    void addTo(std::span<float> out, std::int64_t first, StationCarrier& carrier);

private:
    struct Slot {
        std::int64_t start = 0;
        std::int64_t keyUp = 0;  // the final key-up
        std::uint64_t serial = 0;
        std::string text;
    };

    // Walks a text's marks and gaps in order; the same walk for the producer's end and the
    // consumer's samples.
    class Walk {
    public:
        Walk() = default;
        Walk(const StationKeyer& keyer, const Slot& slot);
        /// The next mark or gap; false after the last mark.
        bool next(bool& keyDown, std::int64_t& length);

    private:
        const StationKeyer* m_keyer = nullptr;
        const Slot* m_slot = nullptr;
        std::size_t m_char = 0;       // the character being keyed
        std::size_t m_element = 0;    // its next element
        std::uint64_t m_count = 0;    // marks and gaps given so far
        bool m_gapNext = false;       // a gap is owed after the last mark
        std::int64_t m_gapUnits = 0;  // of the owed gap, in the unit it is counted in
        bool m_gapSpaced = false;     // counted in the spacing unit
    };

    std::int64_t jittered(std::uint64_t serial, std::uint64_t count, std::int64_t nominal) const;
    void render(float* out, std::int64_t from, std::int64_t to, StationCarrier& carrier);
    bool startNext();

    StationFist m_fist;
    std::int32_t m_sampleRate;
    std::int64_t m_unit;
    std::int64_t m_spacingUnit;
    std::int32_t m_edge;
    float m_edgeStep;

    std::array<Slot, kQueueCapacity> m_slots;
    std::atomic<std::uint64_t> m_written{0};  // texts published
    std::atomic<std::uint64_t> m_read{0};     // texts wholly rendered and given back
    std::atomic<std::int64_t> m_end{0};
    std::atomic<std::int64_t> m_rendered{0};
    // Producer only.
    std::uint64_t m_serial = 0;
    std::int64_t m_lastKeyUp = INT64_MIN / 2;

    // Consumer only.
    bool m_active = false;  // m_slots[m_read % capacity] is being keyed
    Walk m_walk;
    std::int64_t m_segmentEnd = 0;  // end of the current mark or gap
    bool m_keyDown = false;
    bool m_lastMarkDone = false;  // the current text has given its final mark
    std::int32_t m_edgeAt = 0;    // 0: key up, m_edge: fully down
};

}  // namespace audio
