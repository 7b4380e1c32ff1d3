#pragma once

#include <functional>

#include "ui/training/PracticeSession.h"

class QCheckBox;

namespace toolkit {
class LineEdit;
class StepGate;
}  // namespace toolkit

namespace ui {

class MainWindowPorts;

/// The main window as the practice session of the training windows: its speed fields, its
/// practice text, "Hide text when running" and its playback. The controls, ports, text and
/// player belong to the window, which outlives this. UI thread only.
class MainWindowSession : public PracticeSession {
public:
    /// The window's parts a session uses, each by its role.
    struct Parts {
        toolkit::LineEdit* tone;             ///< Edit1
        toolkit::LineEdit* speed;            ///< Edit2
        toolkit::LineEdit* spacing;          ///< Edit3
        QCheckBox* hideText;                 ///< CheckBox1
        MainWindowPorts* ports;              ///< the fields as numbers, the message box
        audio::SoundOutput* output;          ///< what the window's player sounds on
        audio::Speech* speech;               ///< what it speaks with
        practice::PracticeTextTarget* text;  ///< Memo1 as the generators write it
        audio::Player* player;               ///< the window's playback
        std::function<void()> showRunning;   ///< what "Run" shows before it plays
        audio::BandSettings* band;           ///< read by every player as it starts
        /// Holds what the session writes to the window while a step runs; nullptr: at once.
        toolkit::StepGate* gate = nullptr;
    };

    explicit MainWindowSession(Parts parts) : m_p(std::move(parts)) {}

    bool showSpeeds(std::int32_t wpm, std::int32_t spacingWpm) override;
    bool showTone(std::int32_t toneHz) override { return type(*m_p.tone, toneHz); }
    engine::OutputDevice outputDevice() const override;
    practice::PracticeTextTarget& practiceText() override { return *m_p.text; }
    void hideTextWhilePlaying() override;
    void playFromStart() override;
    void stopThen(std::function<void()> next) override;
    void cancelAutoPlay() override;
    audio::Player& player() override { return *m_p.player; }
    std::optional<engine::KeyingSettings> currentSettings() override;
    Outlets outlets() override;
    audio::BandSettings& bandSettings() override { return *m_p.band; }

private:
    /// Types value into field; false when a check failed and its error box was shown.
    /// During a step the values are checked now and typed at its end.
    bool type(toolkit::LineEdit& field, std::int32_t value);
    /// Runs action now, or at the end of the window's running step.
    void afterStep(std::function<void()> action);

    Parts m_p;
};

}  // namespace ui
