#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/KeyingSettings.h"

namespace training {

/// The settings a character was keyed with: its speeds, tone and device are what a check keeps.
using KeyingSettings = engine::KeyingSettings;

/// "SoundCard", "PCspeaker" or "" for no device: the captions of the device buttons.
const char* deviceName(engine::OutputDevice device);
/// The device of a deviceName; None for any other name.
engine::OutputDevice deviceNamed(std::string_view name);

/// What a playback really keyed, in order: Windows-1252 bytes after lowercasing, spaces
/// included. It is what the learner heard, so a jump back to the start or a repeat shows up
/// as the characters heard again, not as the practice text. UI thread only.
class CopyRecord {
public:
    /// Starts a new, empty record.
    void begin() { m_text.clear(); }

    /// Appends one keyed character (lowercased here too, so a caller cannot get it wrong).
    void keyed(std::uint8_t code);

    /// The settings of the last keyed character.
    void setSettings(const KeyingSettings& settings) { m_settings = settings; }
    const KeyingSettings& settings() const { return m_settings; }

    const std::string& text() const { return m_text; }
    bool empty() const { return m_text.empty(); }

private:
    std::string m_text;
    KeyingSettings m_settings;
};

}  // namespace training
