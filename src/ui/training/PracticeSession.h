#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "engine/KeyingSettings.h"

namespace audio {
struct BandSettings;
class Player;
class SoundOutput;
class Speech;
class SounderUi;
}  // namespace audio

namespace practice {
class PracticeTextTarget;
}

namespace ui {

/// What a training window may ask of the practice the main window shows: its speeds, its
/// text, its hidden text and its playback. The main window's adapter implements it; tests
/// record. UI thread only.
class PracticeSession {
public:
    virtual ~PracticeSession() = default;

    /// Puts wpm and spacingWpm [words per minute] into "Speed  (wpm) :" and "Spacing (wpm) :"
    /// as if the learner had typed them, so their change handlers and checks run. False when a
    /// check failed; its error box has then shown why.
    virtual bool showSpeeds(std::int32_t wpm, std::int32_t spacingWpm) = 0;

    /// Puts toneHz into the tone field as if the learner had typed it; false, after its error
    /// box, when the check refused it.
    virtual bool showTone(std::int32_t toneHz) = 0;

    /// The device the playback sounds on, whose timing a lesson's length is measured in.
    virtual engine::OutputDevice outputDevice() const = 0;

    /// The practice text, as the generators write it.
    virtual practice::PracticeTextTarget& practiceText() = 0;

    /// Ticks "Hide text when running".
    virtual void hideTextWhilePlaying() = 0;

    /// Shows what "Run" shows and plays the practice text from its first character.
    virtual void playFromStart() = 0;

    /// Stops a playback in progress as "Stop" does, at the end of the character being sent,
    /// and then calls next; with nothing playing, calls next at once.
    virtual void stopThen(std::function<void()> next) = 0;

    /// A practice text that changes with "AutoPlay:" ticked starts playing a second later on
    /// its own; a window that starts the playback itself drops that start.
    virtual void cancelAutoPlay() = 0;

    /// The playback of the practice text, for record listeners.
    virtual audio::Player& player() = 0;

    /// What the main window's fields hold now, converted as a step converts them (the tone's
    /// sampling rate included); nullopt when a field is bad, after its error box said why.
    virtual std::optional<engine::KeyingSettings> currentSettings() = 0;

    /// Where the main window's playback sounds, speaks and shows its messages: for another
    /// Player that must sound on the same output. Owned by the main window.
    struct Outlets {
        audio::SoundOutput& output;
        audio::Speech& speech;
        audio::SounderUi& ui;
        const audio::BandSettings* band = nullptr;  ///< the band every playback starts in
    };
    virtual Outlets outlets() = 0;

    /// The band conditions and soft edges that every player reads as its playback starts;
    /// owned by the main window, kept across restarts by "Band conditions".
    virtual audio::BandSettings& bandSettings() = 0;
};

}  // namespace ui
