#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/Player.h"
#include "engine/PracticeSnapshot.h"
#include "support/RecordingOutput.h"
#include "support/RecordingTarget.h"
#include "ui/training/PracticeSession.h"

namespace uitest {

/// A practice session without a main window: its player keys text on a virtual clock into a
/// recording output, and its practice text is recorded. Tests override what they watch.
class VirtualSession : public ui::PracticeSession {
public:
    bool showSpeeds(std::int32_t, std::int32_t) override { return true; }
    bool showTone(std::int32_t toneHz) override {
        tones.push_back(toneHz);
        return true;
    }
    engine::OutputDevice outputDevice() const override { return engine::OutputDevice::SoundCard; }
    practice::PracticeTextTarget& practiceText() override { return target; }
    void hideTextWhilePlaying() override {}
    void playFromStart() override { m_player.playThrough(); }
    // Its playback runs through at once: nothing is ever mid-way.
    void stopThen(std::function<void()> next) override { next(); }
    void cancelAutoPlay() override {}
    audio::Player& player() override { return m_player; }
    std::optional<engine::KeyingSettings> currentSettings() override { return settings; }
    Outlets outlets() override { return {output, output, m_ui, &band}; }
    audio::BandSettings& bandSettings() override { return band; }

    engine::PracticeSnapshot text;  ///< what the player keys
    practice::test::RecordingTarget target{"old text"};
    /// What the main window's fields hold; nullopt: a bad field.
    std::optional<engine::KeyingSettings> settings = engine::KeyingSettings{};
    testsupport::RecordingOutput output;  ///< the main window's sound, shared with other players
    audio::BandSettings band;             ///< what every player of the session starts in
    std::vector<std::int32_t> tones;      ///< every showTone, in order

private:
    struct NoUi : audio::SounderUi {
        void showMessage(const std::string& message) override { ADD_FAILURE() << message; }
    };

    engine::FixedSettings m_settings{engine::KeyingSettings{}};
    audio::NoMonitor m_monitor;
    NoUi m_ui;
    audio::Player m_player{{text, m_settings, m_monitor, nullptr, output, output, m_ui, &band}};
};

}  // namespace uitest
