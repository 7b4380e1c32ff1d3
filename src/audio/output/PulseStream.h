#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "audio/output/ClockDrift.h"

struct pa_context;
struct pa_stream;

namespace audio {

/// One mono playback stream on a libpulse context, on the context's main-loop thread. Sample i
/// of the stream stands for the moment baseNs() + i / sampleRate on the owner's clock and is
/// taken by the server latencyNs after it. It starts corked, is uncorked once ready() (the
/// owner has queued its first samples by then), never waits for data, and every write says
/// where it goes, so a late write or an underrun loses samples but moves none. A few times a
/// second it reads the server's position: a stream that stays far off for several readings
/// has lost its place and failed(); a slow parting of the server's clock from the owner's is
/// reported as a drift, which the owner follows by moving its clock or moveBase().
class PulseStream {
public:
    struct Format {
        const char* name = "Morse";   ///< as the server lists it
        bool signed16 = false;        ///< signed 16-bit little-endian, else unsigned 8-bit
        std::int32_t sampleRate = 0;  ///< [samples/s]
        std::int64_t latencyNs = 0;   ///< from a sample's moment to the server taking it
        std::int64_t requestNs = 0;   ///< the server's request size [ns]
        /// Readings further off than this, several in a row, mean the place is lost; 0: the
        /// latency.
        std::int64_t placeLimitNs = 0;
    };
    struct Events {
        /// May be written from nowNs on (the clock's reading that set the base); it is
        /// uncorked right after.
        std::function<void(std::int64_t nowNs)> ready;
        std::function<void()> underflow;
        /// The server's clock has parted by appliedNs from the owner's (at most 1 ms at a
        /// time): the owner's clock is to be moved back by it, or the base forward.
        std::function<void(std::int64_t appliedNs)> drift;
    };
    using Clock = std::function<std::int64_t()>;

    /// Asks the server for the stream; failed() if it cannot.
    PulseStream(pa_context* context, const Format& format, Clock clock, Events events);
    /// Corks the stream (the server handles that before the disconnection) and releases it.
    ~PulseStream();
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    bool ready() const { return m_ready; }
    bool failed() const { return m_failed; }
    std::int32_t sampleRate() const { return m_format.sampleRate; }
    std::int32_t frameBytes() const { return m_format.signed16 ? 2 : 1; }

    std::int64_t baseNs() const { return m_baseNs; }
    void moveBase(std::int64_t byNs) { m_baseNs += byNs; }
    /// The stream sample of the moment ns (rounded), and the moment of sample index.
    std::int64_t indexAt(std::int64_t ns) const;
    std::int64_t momentOf(std::int64_t index) const;

    /// Puts bytes at stream sample first, over what was queued there.
    void write(std::span<const std::uint8_t> bytes, std::int64_t first);

    /// Asks for a reading of the server's position when one is due (about every 200 ms), or at
    /// once with now.
    void readPosition(std::int64_t nowNs, bool now = false);
    /// A sound is placed on the stream: from now on it keeps its samples' moments even when
    /// the server starts late.
    void holdsSound() { m_holdsSound = true; }
    /// When sample index is played by the server [ns on the owner's clock], by the last
    /// reading of its position; nullopt before one.
    std::optional<std::int64_t> playedAt(std::int64_t index) const;
    /// Readings of the server's position received so far.
    std::int64_t readingsReceived() const { return m_received; }

    /// Takes the server's stream out of this object, its callbacks cleared, for the owner to
    /// cork and release later (corkAndRelease); the object is then failed.
    pa_stream* detach();
    static void corkAndRelease(pa_stream* handle);

private:
    static void onState(pa_stream* handle, void* self);
    static void onTiming(pa_stream* handle, int success, void* self);
    static void onSuspended(pa_stream* handle, void* self);
    static void onUnderflow(pa_stream* handle, void* self);
    static void release(pa_stream* handle);

    Format m_format;
    Clock m_clock;
    Events m_events;
    pa_stream* m_handle = nullptr;
    bool m_ready = false;
    bool m_failed = false;
    bool m_playing = false;  // the server has taken samples
    bool m_holdsSound = false;
    std::int64_t m_baseNs = 0;
    ClockDrift m_drift{16, 3'000'000, 64};  // readings about 200 ms apart
    PlaceCheck m_place;
    std::int64_t m_nextReadingNs = 0;
    std::int64_t m_readings = 0;
    // The last reading: the server played sample m_readIndex at m_readAtNs.
    std::optional<std::int64_t> m_readAtNs;
    std::int64_t m_readIndex = 0;
    std::int64_t m_received = 0;
};

}  // namespace audio
