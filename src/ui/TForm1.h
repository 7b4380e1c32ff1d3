#pragma once

#include <QMainWindow>
#include <cstdint>
#include <string>

#include "Generators.h"
#include "KeyingHost.h"
#include "MainWindowLink.h"
#include "SenderState.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;

namespace audio {
class SoundOutput;
class Speech;
}  // namespace audio

namespace toolkit {
class Label;
class LineEdit;
class Panel;
class TextArea;
class Timer;
class TrackBar;
}  // namespace toolkit

namespace ui {

/// The main window: practice text, playback buttons, settings, monitor, device and volume.
/// Owns the process's SenderState. Sounds through sound and speaks through speech, both
/// owned by the caller and outliving the window. UI thread only.
class TForm1 : public QMainWindow, public engine::KeyingHost, public net::PracticeTextLink {
    Q_OBJECT
public:
    TForm1(audio::SoundOutput& sound, audio::Speech& speech, QWidget* parent = nullptr);
    ~TForm1() override;

    /// The keying state of the process.
    engine::SenderState& senderState() { return State; }

    /// The network window that "Network" shows, and the options its receiver sets for a
    /// changed practice text. Both are owned by the caller; nullptr detaches.
    void attachNetworkWindow(QWidget* window, const net::ReceivedTextOptions* options);

    /// Appends text (UTF-16, "\n" line breaks) to the practice text: one change notification.
    void appendPracticeText(const QString& text);

    // net::PracticeTextLink
    void clearPracticeText() override;
    void appendPracticeLine(const std::string& line) override;
    void dropFinalLineBreak() override;
    void setPracticeTextColour(const QColor& colour) override;

    // engine::KeyingHost
    void lowercasePracticeText() override;
    std::int32_t practiceTextLength() const override;
    std::uint8_t practiceCharAt(std::int32_t position) const override;
    void setPracticeTextHidden(bool hidden) override;
    std::string fieldText(engine::SettingsField field) const override;
    engine::OutputDevice outputDevice() const override;
    bool isTicked(engine::SendOption option) const override;
    void setSettingsEnabled(bool enabled) override;
    void setCountText(const std::string& text) override;
    void setPositionText(const std::string& text) override;
    void showCharacter(std::uint8_t code) override;
    void setTimerEnabled(engine::StepTimer timer, bool enabled) override;
    void setStepInterval(std::int32_t intervalMs) override;
    void SoundDot() override;
    void SoundDash() override;
    void SpeakText(std::string_view text) override;
    void wait(std::int32_t durationMs) override;

private:
    void createControls();
    void setTabOrder();
    void wireHandlers();

    void FormCreate();
    void Memo1Change();
    void Edit1Change();
    void Edit2Change();
    void Edit8Exit();
    void CheckBox2Click();
    void AboutDravelkine1Click();
    void ools1Click();
    void Print1Click();

    void Button2Click();
    void Button3Click();
    void Button5Click();
    void Button7Click();
    void azwith1Click();
    void Mixofall1Click();
    void Button8Click();
    void Edit4Change();
    void Edit7Exit();
    /// Replaces the practice text with groups from generator, GroupSize characters each.
    void generate(practice::Generator generator);

    void Button1Click();
    void Button4Click();
    void Button9Click();
    void Button6Click();
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void Timer4Timer();

    void TrackBar1Change();
    void RadioButton1Click();
    void RadioButton2Click();
    /// Sounds frequency [Hz] for duration [ms] on the sound card at amplitude (0 to 127),
    /// at the sampling rate typed in "Tone Quality ".
    void PlayTone(std::int32_t frequency, std::int32_t duration, std::uint8_t amplitude);
    void soundElement(std::int32_t durationMs);
    /// Paints what the step has changed so far before it blocks the event loop.
    void showBeforeBlocking();

    engine::SenderState State;
    audio::SoundOutput& m_sound;
    audio::Speech& m_speech;
    QWidget* m_networkWindow = nullptr;
    const net::ReceivedTextOptions* m_receivedTextOptions = nullptr;

    toolkit::TextArea* Memo1;  ///< the practice text

    QGroupBox* GroupBox2;    ///< "Control"
    QPushButton* Button1;    ///< "Run": starts or resumes the playback
    QPushButton* Button4;    ///< "Pause": halts after the current character
    QPushButton* Button6;    ///< "Reset": clears the text and rewinds
    QCheckBox* CheckBox1;    ///< "Hide text when running"
    QCheckBox* CheckBox3;    ///< "Repeat ": restarts the text at its end
    QCheckBox* CheckBox2;    ///< "Hide character feedback": greys the character display
    toolkit::Panel* Panel1;  ///< strip under "Run": red while a playback runs
    QPushButton* Button9;    ///< "Stop": halts and rewinds to the first character
    QCheckBox* CheckBox4;    ///< "Voice (read first)": speaks each character before keying it
    QCheckBox* CheckBox5;    ///< "Voice ": speaks each character after keying it

    QGroupBox* GroupBox3;      ///< "Monitor"
    toolkit::Panel* Panel2;    ///< the character being sent
    toolkit::LineEdit* Edit5;  ///< character count
    toolkit::LineEdit* Edit6;  ///< reading position

    QGroupBox* GroupBox4;      ///< "Speed and Tone"
    toolkit::Label* Label1;    ///< "Tone  HZ :"
    toolkit::Label* Label2;    ///< "Speed  (wpm) :"
    toolkit::Label* Label3;    ///< "Spacing (wpm) :"
    toolkit::LineEdit* Edit1;  ///< tone frequency [Hz], at most 5000
    toolkit::LineEdit* Edit2;  ///< speed [words per minute]; copied into Edit3 on change
    toolkit::LineEdit* Edit3;  ///< spacing [words per minute]

    QGroupBox* GroupBox1;      ///< "Random"
    QPushButton* Button2;      ///< "a - z": random letter groups
    QPushButton* Button3;      ///< "1 - 9": random digit groups
    QPushButton* Button5;      ///< "a - z and 1-9": random letter and digit groups
    QPushButton* Button7;      ///< "Mix": random groups of every character
    toolkit::Label* Label5;    ///< "Block :"
    toolkit::LineEdit* Edit7;  ///< characters per random group

    QGroupBox* GroupBox5;      ///< "Fill in with char"
    toolkit::LineEdit* Edit4;  ///< the fill-in character set
    QPushButton* Button8;      ///< "Fill in": groups drawn from Edit4
    toolkit::Label* Label4;    ///< characters in the fill-in set

    QGroupBox* GroupBox6;        ///< "Device"
    QRadioButton* RadioButton1;  ///< "SoundCard": elements are synthesised tones
    QRadioButton* RadioButton2;  ///< "PCspeaker": elements are beeps

    QGroupBox* GroupBox7;  ///< "Volume"
    toolkit::TrackBar*
        TrackBar1;  ///< volume, upside down: top loudest (Amplitude = 127 - position)

    QGroupBox* GroupBox8;      ///< "Tone Quality "
    toolkit::LineEdit* Edit8;  ///< sampling rate of the tones [samples/s], at least 3000

    QMenuBar* MainMenu1;
    QMenu* help1;               ///< "File"
    QAction* Print1;            ///< "Print"
    QMenu* R1;                  ///< "Random"
    QAction* azwith1;           ///< "a-z with aoa"
    QAction* Mixofall1;         ///< "Mix of all + aoa"
    QAction* ools1;             ///< "Network": shows the network window
    QMenu* Help2;               ///< "Help"
    QAction* AboutDravelkine1;  ///< "About Dravelkine"

    toolkit::Timer* Timer1;  ///< sends the next character
    toolkit::Timer* Timer2;  ///< restores the displays after the end
    toolkit::Timer* Timer3;  ///< restarts the text for "Repeat "
    toolkit::Timer* Timer4;  ///< starts a received text (auto-play)
};

}  // namespace ui
