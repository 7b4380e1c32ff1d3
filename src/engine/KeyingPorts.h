#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/KeyingSettings.h"
#include "engine/SenderState.h"
#include "engine/Timing.h"

namespace engine {

/// The timers whose handlers carry a playback on between steps.
enum class StepTimer {
    Next,     ///< Timer1: sends the next character
    Restore,  ///< Timer2: restores the displays after the end
    Repeat,   ///< Timer3: restarts the text for "Repeat "
};

/// Where a playback takes its settings from, afresh at every step. UI thread only.
class SendSettings {
public:
    virtual ~SendSettings() = default;
    /// The settings of one step, taken once as it starts. Throws UserError when one cannot be
    /// had (a window's field that is not an integer), before the step has changed anything
    /// that this read does not.
    virtual KeyingSettings stepSettings() const = 0;
    /// The sampling rate [samples/s] of a tone about to sound in a step that took step. A window
    /// that converts its field only here fails the step at the tone, after the character gap.
    virtual std::int32_t toneSampleRate(const KeyingSettings& step) const {
        return step.sampleRate;
    }
};

/// Settings that are numbers already: the same for every step.
class FixedSettings : public SendSettings {
public:
    explicit FixedSettings(const KeyingSettings& settings) : m_settings(settings) {}
    KeyingSettings stepSettings() const override { return m_settings; }
    /// Changes the settings of the steps to come.
    void set(const KeyingSettings& settings) { m_settings = settings; }
    const KeyingSettings& settings() const { return m_settings; }

private:
    KeyingSettings m_settings;
};

/// The practice text as the keying routines read it: Windows-1252, a line break counting two
/// characters (CR LF), positions from 1. Reads take constant time. UI thread only.
class PracticeTextView {
public:
    virtual ~PracticeTextView() = default;
    /// Lowercases the text by the Windows-1252 mapping wherever it is shown too; nothing
    /// happens (and nothing is notified) when it is lowercase already.
    virtual void lowercase() = 0;
    /// Characters in the text now.
    virtual std::int32_t length() const = 0;
    /// The code of the character at position (from 1); 0 outside the text.
    virtual std::uint8_t charAt(std::int32_t position) const = 0;
};

/// What a playback shows: the monitor, the practice text drawn hidden, and the settings
/// fields locked while it sends. UI thread only.
class Monitor {
public:
    virtual ~Monitor() = default;
    /// The character count (Edit5).
    virtual void setCountText(const std::string& text) = 0;
    /// The reading position (Edit6).
    virtual void setPositionText(const std::string& text) = 0;
    /// The character being sent (Panel2).
    virtual void showCharacter(std::uint8_t code) = 0;
    /// Draws the practice text barely visible (cream) or normally (black).
    virtual void setPracticeTextHidden(bool hidden) = 0;
    /// Enables or disables the tone, speed and spacing fields.
    virtual void setSettingsEnabled(bool enabled) = 0;
};

/// The timers that carry a playback on; a timer's tick runs only after the step that armed
/// it has returned. UI thread only.
class StepTimers {
public:
    virtual ~StepTimers() = default;
    /// Enabling an enabled timer does not restart it.
    virtual void setTimerEnabled(StepTimer timer, bool enabled) = 0;
    virtual bool isTimerEnabled(StepTimer timer) const = 0;
    /// Sets the interval [ms] of the next-character and the restore timer.
    virtual void setStepInterval(std::int32_t intervalMs) = 0;
};

/// The sound a playback makes: elements, speech and the silences between them, on one
/// clock. Each call blocks the UI thread until what it makes heard has ended.
class KeyingSound {
public:
    virtual ~KeyingSound() = default;
    /// One dot (DotMs) or dash (DashMs) on the selected device.
    virtual void SoundDot() = 0;
    virtual void SoundDash() = 0;
    /// Speaks text (Windows-1252); throws UserError when the speech engine fails.
    virtual void SpeakText(std::string_view text) = 0;
    /// Silence of durationMs [ms].
    virtual void wait(std::int32_t durationMs) = 0;
    /// The next-character timer has just been started with intervalMs [ms]: the next
    /// character's first silence starts where its tick is due.
    virtual void stepTimerStarted(std::int32_t intervalMs) = 0;
};

/// Follows what a playback really keys, for a copy check. UI thread only.
class KeyingRecord {
public:
    virtual ~KeyingRecord() = default;
    /// A playback starts from the first character ("Run" after the end, "Stop" or "Reset",
    /// or auto-play); a "Repeat " wrap or "Run" after "Pause" goes on with the same one.
    virtual void playbackStarted() = 0;
    /// code was keyed, lowercased: a pattern or a word gap, with the settings of its step.
    virtual void characterKeyed(std::uint8_t code, const KeyingSettings& settings) = 0;
    /// The playback ended: the end of the text without a repeat, or "Stop".
    virtual void playbackEnded() = 0;
};

/// The ports of one playback, each implemented where its job lives.
struct KeyingPorts {
    PracticeTextView& text;
    const SendSettings& settings;
    Monitor& monitor;
    StepTimers& timers;
    KeyingSound& sound;
    KeyingRecord* record = nullptr;  ///< nullptr when nothing follows the playback
};

}  // namespace engine
