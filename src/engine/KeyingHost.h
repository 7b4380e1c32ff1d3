#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Timing.h"

namespace engine {

/// The window's timers that the keying routines arm.
enum class StepTimer {
    Next,     ///< Timer1: sends the next character
    Restore,  ///< Timer2: restores the displays after the end
    Repeat,   ///< Timer3: restarts the text for "Repeat "
};

/// The settings fields read before every character.
enum class SettingsField { Tone, Speed, Spacing };

/// The check boxes that shape a playback.
enum class SendOption {
    HideText,    ///< "Hide text when running"
    Repeat,      ///< "Repeat "
    VoiceFirst,  ///< "Voice (read first)"
    VoiceAfter,  ///< "Voice "
};

/// What the keying routines need of the main window: its practice text, fields, monitor,
/// timers, sound and speech. Implemented by the window; tests implement it to record.
/// UI thread only; the sound, speech and wait calls block until they have ended.
class KeyingHost {
public:
    virtual ~KeyingHost() = default;

    /// Lowercases the practice text by the Windows-1252 mapping and assigns it back (no
    /// change notification when it was lowercase already).
    virtual void lowercasePracticeText() = 0;
    /// Characters in the practice text now, a line break counting two.
    virtual std::int32_t practiceTextLength() const = 0;
    /// The Windows-1252 code of the character at position (from 1); 0 outside the text.
    virtual std::uint8_t practiceCharAt(std::int32_t position) const = 0;
    /// Draws the practice text barely visible (cream) or normally (black).
    virtual void setPracticeTextHidden(bool hidden) = 0;

    /// The text of a settings field (UTF-8).
    virtual std::string fieldText(SettingsField field) const = 0;
    /// The device whose button is selected.
    virtual OutputDevice outputDevice() const = 0;
    virtual bool isTicked(SendOption option) const = 0;
    /// Enables or disables the tone, speed and spacing fields.
    virtual void setSettingsEnabled(bool enabled) = 0;

    /// The character-count display (Edit5).
    virtual void setCountText(const std::string& text) = 0;
    /// The reading-position display (Edit6); visible before the next blocking call.
    virtual void setPositionText(const std::string& text) = 0;
    /// The character display (Panel2); visible before the next blocking call.
    virtual void showCharacter(std::uint8_t code) = 0;

    virtual void setTimerEnabled(StepTimer timer, bool enabled) = 0;
    /// Sets the interval [ms] of the next-character and the restore timer.
    virtual void setStepInterval(std::int32_t intervalMs) = 0;

    /// One dot or dash of the current element lengths on the selected device.
    virtual void SoundDot() = 0;
    virtual void SoundDash() = 0;
    /// Speaks text (Windows-1252); throws UserError when the speech engine fails.
    virtual void SpeakText(std::string_view text) = 0;
    /// Silence of durationMs [ms].
    virtual void wait(std::int32_t durationMs) = 0;
};

}  // namespace engine
