#pragma once

#include <QElapsedTimer>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/output/SoundOutput.h"
#include "audio/output/Speech.h"

namespace tour {

/// Sound and speech that sound nothing and take no time, keeping the lengths of the tones and
/// waits since the last forget(), so the tour can read back what a window keyed. UI thread.
class TourOutput : public audio::SoundOutput, public audio::Speech {
public:
    void playImage(std::span<const std::uint8_t> image) override;
    void beep(std::int32_t, std::int32_t) override {}
    void wait(std::int32_t durationMs) override;
    void speak(std::string_view) override {}

    /// Drops what was kept.
    void forget() { m_events.clear(); }
    /// Whether anything was keyed since forget() and nothing more for quietMs [ms].
    bool quietAfterKeying(std::int64_t quietMs) const;
    /// The characters the kept tones spell, keyed at wpm [words per minute].
    std::string decode(std::int32_t wpm) const;

private:
    struct Event {
        bool tone;
        std::int32_t durationMs;
    };
    void note(Event event);

    std::vector<Event> m_events;
    QElapsedTimer m_sinceLast;
};

}  // namespace tour
