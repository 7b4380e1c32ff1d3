#pragma once

#include <cstdint>
#include <string>

#include "audio/ElementSounder.h"
#include "engine/KeyingPorts.h"

class QCheckBox;
class QRadioButton;
class QWidget;

namespace toolkit {
class FramePacer;
class LineEdit;
class Panel;
class TextArea;
class Timer;
class TrackBar;
}  // namespace toolkit

namespace ui {

/// The main window's controls as a playback's ports: its fields, check boxes, device buttons
/// and volume slider as the settings of each step, its monitor, its timers, and its message
/// box. The controls belong to the window, which outlives this. UI thread only.
class MainWindowPorts : public engine::SendSettings,
                        public engine::Monitor,
                        public engine::StepTimers,
                        public audio::SounderUi {
public:
    /// The window's controls, each by its role.
    struct Controls {
        QWidget* window;
        toolkit::FramePacer* framePacer;
        toolkit::TextArea* practiceText;  ///< Memo1
        toolkit::LineEdit* tone;          ///< Edit1
        toolkit::LineEdit* speed;         ///< Edit2
        toolkit::LineEdit* spacing;       ///< Edit3
        toolkit::LineEdit* sampleRate;    ///< Edit8
        QRadioButton* soundCard;          ///< RadioButton1
        QRadioButton* pcSpeaker;          ///< RadioButton2
        toolkit::TrackBar* volume;        ///< TrackBar1
        QCheckBox* hideText;              ///< CheckBox1
        QCheckBox* repeat;                ///< CheckBox3
        QCheckBox* voiceFirst;            ///< CheckBox4
        QCheckBox* voiceAfter;            ///< CheckBox5
        toolkit::LineEdit* count;         ///< Edit5
        toolkit::LineEdit* position;      ///< Edit6
        toolkit::Panel* character;        ///< Panel2
        toolkit::Timer* next;             ///< Timer1
        toolkit::Timer* restore;          ///< Timer2
        toolkit::Timer* repeatStart;      ///< Timer3
    };

    explicit MainWindowPorts(const Controls& controls) : m_c(controls) {}

    /// The selected device button.
    engine::OutputDevice outputDevice() const;
    /// The amplitude of the volume slider: 127 - its position.
    std::int32_t amplitude() const;

    // engine::SendSettings: the tone, speed and spacing fields converted by the integer rules,
    // in that order; "Tone Quality " only at each tone.
    engine::KeyingSettings stepSettings() const override;
    std::int32_t toneSampleRate(const engine::KeyingSettings& step) const override;

    // engine::Monitor
    void setCountText(const std::string& text) override;
    void setPositionText(const std::string& text) override;
    void showCharacter(std::uint8_t code) override;
    void setPracticeTextHidden(bool hidden) override;
    void setSettingsEnabled(bool enabled) override;

    // engine::StepTimers
    void setTimerEnabled(engine::StepTimer timer, bool enabled) override;
    bool isTimerEnabled(engine::StepTimer timer) const override;
    void setStepInterval(std::int32_t intervalMs) override;

    // audio::SounderUi
    void showMessage(const std::string& text) override;
    /// Paints what the step has changed so far before it blocks the event loop.
    void beforeBlocking() override;

private:
    toolkit::Timer* timer(engine::StepTimer which) const;

    Controls m_c;
};

}  // namespace ui
